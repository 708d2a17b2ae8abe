# shellcheck shell=bash
# Shared by the tests that run Windows programs under Wine on a private X
# server (each test runs inside scripts/with-xvfb): starting a program,
# waiting for its end, ending Wine with the test, checks that stop the test
# at the first failure. Sourced, with these set before:
#
#   WINE_RUN     scripts/wine-run
#   WINE_PREFIX  the Wine prefix of the tests with windows on show
#   XDO          the quillet-xdo helper (keys, clicks, the clipboard, windows)
#
# The prefix's Wine server ends with the test: Wine's desktop process holds
# the X connection (and the clipboard), and the next test brings its own X
# server. Tests sharing the prefix run one at a time (CTest RESOURCE_LOCK).

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

stop_wine() {
    WINEPREFIX=$WINE_PREFIX timeout -k 5 30 wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$WINE_PREFIX timeout -k 5 30 wineserver -w >/dev/null 2>&1 || true
}
trap stop_wine EXIT

xdo() {
    "$XDO" "$@"
}

# Runs a Windows program to its end, with its windows on this X server.
wine_run() {
    QUILLET_WINE_DISPLAY=1 "$WINE_RUN" "$WINE_PREFIX" "$@"
}

# The host's path for a Windows path in the prefix.
host_path() {
    wine_run winepath -u "$1" 2>/dev/null
}

# Starts a Windows program in FOLDER, in the background, with its windows
# on this X server: start_in FOLDER PROGRAM [ARGUMENTS...]. Sets PROGRAM_PID.
start_in() {
    local folder=$1
    shift
    (cd "$folder" && QUILLET_WINE_DISPLAY=1 exec "$WINE_RUN" "$WINE_PREFIX" "$@") &
    PROGRAM_PID=$!
}

# Waits at most SECONDS for the program started last to end; sets PROGRAM_STATUS.
# shellcheck disable=SC2034  # PROGRAM_STATUS is read by the test
wait_for_end() {
    local seconds=$1 tenths
    for ((tenths = 0; tenths < seconds * 10; tenths++)); do
        kill -0 "$PROGRAM_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$PROGRAM_PID" 2>/dev/null && fail "the program still runs $seconds s after it was asked to end"
    PROGRAM_STATUS=0
    wait "$PROGRAM_PID" || PROGRAM_STATUS=$?
}

expect_equal() {
    local what=$1 actual=$2 expected=$3
    [[ $actual == "$expected" ]] || fail "$what: expected \"$expected\", found \"$actual\""
    echo "ok: $what"
}

expect_contains() {
    local what=$1 actual=$2 part=$3
    [[ $actual == *"$part"* ]] || fail "$what: \"$part\" is not in \"$actual\""
    echo "ok: $what"
}

# expect_bytes FILE FORMAT: the file holds exactly what printf FORMAT gives.
expect_bytes() {
    local file=$1 format=$2
    [[ -f $file ]] || fail "$file is missing"
    # shellcheck disable=SC2059  # the format is the expected bytes, escapes and all
    if ! cmp -s "$file" <(printf "$format"); then
        echo "expected:" >&2
        # shellcheck disable=SC2059
        printf "$format" | od -c >&2
        echo "found:" >&2
        od -c "$file" >&2
        fail "$file does not hold the expected bytes"
    fi
    echo "ok: the bytes of $file"
}

# The question box or message the program shows (its caption is the
# program's name, as the main window's): box_beside MAIN_WINDOW.
box_beside() {
    xdo wait --not "$1" Quillet 10
}
