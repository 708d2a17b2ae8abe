#!/usr/bin/env bash
# Checks of what Quillet installs and of its Debian package. One step per
# CTest test:
#
#   desktop-entry  desktop-file-validate on the desktop entry: no error, warning or hint
#   metainfo       appstreamcli validate --no-net --pedantic on the metadata: no issue at all,
#                  and no address a software centre cannot reach
#   install-tree   `cmake --install` into a temporary root, then the tree check below
#   deb-build      cpack -G DEB from the build tree into a scratch folder
#   deb-depends    the package's control fields: every library the program links and
#                  Qt's X11 platform plug-in come from packages it depends on; the
#                  Wayland plug-in's package (as apt-cache describes it) is recommended
#   deb-contents   the package unpacked with dpkg -x, then the tree check below
#   deb-lintian    lintian on the package: no error and no warning
#   deb-start      the unpacked program started on an X server (scripts/with-xvfb) in an empty working folder:
#                  its main window must appear, also with a Qt option (-style)
#   command-line   the unpacked program's --help and --version, Qt's own options, its
#                  refusal of anything else and the launcher's check, all without a display
#   man-page       the installed manual page renders without a warning and describes
#                  every option the program's --help lists
#   launcher       the installed menu launcher with a stand-in program: which folder it
#                  makes and starts the program in, for a table of XDG settings, arguments
#                  and sessions, and where its errors go; then with the real program, the
#                  arguments it answers making no folder
#   deb-launcher   the unpacked launcher on an X server (scripts/with-xvfb), a fake home folder: the real
#                  program's window appears, working in ~/Documenten/Quillet
#   deb-launcher-box  the same where the notes folder cannot be made, started without a
#                  terminal: the real program shows the launcher's error in a box
#
# The tree check: the executable, the launcher and the desktop entry naming it,
# the metadata naming the entry and the program's id, every size of the
# artwork in resources/icons installed unchanged into the hicolor theme, the
# manual page, and the package's copyright and changelog.
#
# Settings come from the environment (set by tests/package/CMakeLists.txt):
# QUILLET_SOURCE_DIR, QUILLET_BUILD_DIR, QUILLET_APP_ID, QUILLET_VERSION,
# QUILLET_CMAKE, QUILLET_CPACK, QUILLET_DEB_DIR, QUILLET_QT_XCB_PLUGIN.
# Exit 77 (skipped) only when a tool the step needs is not installed.
# The user-dirs.dirs lines and the stand-in program hold a literal $HOME and $@.
# shellcheck disable=SC2016
set -uo pipefail

step=${1:?usage: package.sh STEP}
: "${QUILLET_SOURCE_DIR:?}" "${QUILLET_APP_ID:?}" "${QUILLET_VERSION:?}"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
}
finish() {
    if ((failures > 0)); then
        echo "$step: $failures failure(s)"
        exit 1
    fi
    echo "$step: ok"
    exit 0
}

# expect_output WHAT STREAM FILE EXPECTED: what a program printed on one
# stream. EXPECTED is =TEXT for exactly TEXT (%n a line break), a text the
# output holds, empty for nothing at all, or * for anything.
expect_output() {
    local what=$1 stream=$2 file=$3 expected=$4
    case $expected in
    '*') ;;
    '') [[ ! -s $file ]] || fail "$what printed on $stream: $(cat "$file")" ;;
    =*)
        expected=${expected#=}
        expected=${expected//%n/$'\n'}
        [[ $(cat "$file") == "$expected" ]] || fail "$what printed on $stream '$(cat "$file")', not '$expected'"
        ;;
    *) grep -qF -- "$expected" "$file" || fail "$what printed no '$expected' on $stream:"$'\n'"$(cat "$file")" ;;
    esac
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillet-package.XXXXXX")
pids=()
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Width and height of a PNG, from its header.
png_size() { od -An -tu4 --endian=big -j16 -N8 "$1" | xargs; }

# The value of a key in the desktop entry's main group.
desktop_key() { sed -n "/^\[Desktop Entry\]/,/^\[/s/^$2=//p" "$1" | head -n1; }

check_tree() {
    local usr=$1/usr
    local program=$usr/bin/quillet
    if [[ -f $program && -x $program ]]; then
        file -b "$program" | grep -q '^ELF' || fail "usr/bin/quillet is not an ELF executable"
    else
        fail "no executable usr/bin/quillet"
    fi

    local desktop=$usr/share/applications/$QUILLET_APP_ID.desktop
    local icon=$QUILLET_APP_ID
    if [[ -f $desktop ]]; then
        # The menu starts the launcher by its full path, which must be in the tree.
        local exec
        exec=$(desktop_key "$desktop" Exec)
        [[ $exec == /usr/* && -f $1${exec%% *} && -x $1${exec%% *} ]] \
            || fail "the desktop entry starts '$exec', which is not an executable installed under /usr"
        if command -v desktop-file-validate >/dev/null; then
            local report
            report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate exited with $?"
            [[ -z $report ]] || fail "desktop-file-validate on the installed entry reports:"$'\n'"$report"
        fi
        icon=$(desktop_key "$desktop" Icon)
        [[ $icon == "$QUILLET_APP_ID" ]] || fail "the desktop entry's icon '$icon' is not named after the id $QUILLET_APP_ID"
    else
        fail "no desktop entry usr/share/applications/$QUILLET_APP_ID.desktop"
    fi

    local sizes=0 artwork size installed
    for artwork in "$QUILLET_SOURCE_DIR"/resources/icons/quillet-*.png; do
        [[ -f $artwork ]] || continue
        size=${artwork##*-}
        size=${size%.png}
        sizes=$((sizes + 1))
        installed=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
        if [[ ! -f $installed ]]; then
            fail "icon size $size is not installed (${installed#"$1"/})"
        elif ! cmp -s "$artwork" "$installed"; then
            fail "${installed#"$1"/} differs from ${artwork#"$QUILLET_SOURCE_DIR"/}"
        elif [[ $(png_size "$installed") != "$size $size" ]]; then
            fail "${installed#"$1"/} is $(png_size "$installed"), not $size x $size"
        fi
    done
    ((sizes > 0)) || fail "no artwork found in resources/icons"
    [[ -f $usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon"

    local metainfo=$usr/share/metainfo/$QUILLET_APP_ID.metainfo.xml
    if [[ -f $metainfo ]]; then
        grep -q "<id>$QUILLET_APP_ID</id>" "$metainfo" || fail "the metadata does not carry the id $QUILLET_APP_ID"
        grep -q "<launchable type=\"desktop-id\">$QUILLET_APP_ID.desktop</launchable>" "$metainfo" \
            || fail "the metadata does not launch $QUILLET_APP_ID.desktop"
        grep -q "<release version=\"$QUILLET_VERSION\"" "$metainfo" \
            || fail "the metadata has no release $QUILLET_VERSION"
    else
        fail "no metadata usr/share/metainfo/$QUILLET_APP_ID.metainfo.xml"
    fi

    local manpage=$usr/share/man/man1/quillet.1.gz
    if [[ -f $manpage ]]; then
        gzip -dc "$manpage" | grep -q '^\.TH QUILLET 1 ' || fail "usr/share/man/man1/quillet.1.gz is not the manual page of quillet(1)"
    else
        fail "no manual page usr/share/man/man1/quillet.1.gz"
    fi

    # Debian's place for the licence and the history: the package's own name.
    local doc=$usr/share/doc/quillet
    if [[ -f $doc/copyright ]]; then
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" \
            || fail "usr/share/doc/quillet/copyright is not in the machine-readable (DEP-5) format"
        grep -qx 'License: GPL-3+' "$doc/copyright" || fail "usr/share/doc/quillet/copyright does not name the GPL-3+"
    else
        fail "no usr/share/doc/quillet/copyright"
    fi
    if [[ -f $doc/changelog.gz ]]; then
        local latest
        latest=$(gzip -dc "$doc/changelog.gz" | head -n1)
        [[ $latest == "quillet ($QUILLET_VERSION) "* ]] \
            || fail "the changelog's latest entry is '$latest', not version $QUILLET_VERSION"
    else
        fail "no usr/share/doc/quillet/changelog.gz"
    fi
}

the_deb() {
    local debs=("$QUILLET_DEB_DIR"/*.deb)
    if [[ ! -f ${debs[0]} ]] && ! command -v dpkg-shlibdeps >/dev/null; then
        echo "SKIP: no package was built (dpkg-shlibdeps is not installed)" >&2
        exit 77
    fi
    if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
        echo "FAIL: expected one .deb in $QUILLET_DEB_DIR (made by the deb-build test), found: ${debs[*]}" >&2
        exit 1
    fi
    echo "${debs[0]}"
}

unpack() {
    need dpkg-deb
    local deb
    deb=$(the_deb) || exit
    mkdir -p "$1"
    dpkg-deb -x "$deb" "$1" || { echo "FAIL: dpkg -x $deb"; exit 1; }
}

# The steps that show a window run under scripts/with-xvfb, which starts a
# virtual X server of their own and names it in DISPLAY.
need_display() {
    [[ -n ${DISPLAY:-} ]] || { echo "no X server (run the step under scripts/with-xvfb): skipped"; exit 77; }
}

# Waits up to 30 s for a window "Quillet" of the process $1 (or of its child)
# to be on show and sets window to its id; otherwise fails the step, showing
# the program's output ($scratch/quillet.log). $2 names the window in the
# failure (default: main window). Qt also makes hidden helper windows under
# the program's name: only a mapped one counts.
wait_for_main_window() {
    local process=$1 what=${2:-main window} id deadline=$((SECONDS + 30))
    window=
    while [[ -z $window ]] && ((SECONDS < deadline)) && kill -0 "$process" 2>/dev/null; do
        for id in $(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Quillet\":" { print $1 }'); do
            xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && { window=$id; break; }
        done
        [[ -n $window ]] || sleep 0.2
    done
    [[ -n $window ]] && return
    if kill -0 "$process" 2>/dev/null; then
        fail "no $what \"Quillet\" on show after 30 s"
    else
        fail "the program ended before its $what appeared"
    fi
    cat "$scratch/quillet.log"
    finish
}

case $step in
desktop-entry)
    need desktop-file-validate
    # The install fills in the launcher's full path, as it does here.
    file=$scratch/$QUILLET_APP_ID.desktop
    sed 's|@QUILLET_LAUNCHER@|/usr/libexec/quillet/quillet-launcher|' \
        "$QUILLET_SOURCE_DIR/resources/$QUILLET_APP_ID.desktop.in" >"$file"
    left=$(grep -n '@[A-Z_]*@' "$file") && fail "placeholders the install does not fill in:"$'\n'"$left"
    output=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate exited with $?"
    [[ -z $output ]] || fail "desktop-file-validate reports:"$'\n'"$output"
    ;;

metainfo)
    need appstreamcli
    file=$QUILLET_SOURCE_DIR/resources/$QUILLET_APP_ID.metainfo.xml
    output=$(appstreamcli validate --no-net --pedantic "$file" 2>&1) || fail "appstreamcli validate exited with $?"
    echo "$output"
    grep -qE '^[EWIP]: ' <<<"$output" && fail "appstreamcli reports issues"
    # .invalid is reserved never to resolve: a software centre would show a broken link.
    unreachable=$(grep -noE 'https?://[^<"]*\.invalid[^<"]*' "$file") \
        && fail "addresses that cannot be reached:"$'\n'"$unreachable"
    ;;

install-tree)
    : "${QUILLET_BUILD_DIR:?}" "${QUILLET_CMAKE:?}"
    DESTDIR=$scratch/root "$QUILLET_CMAKE" --install "$QUILLET_BUILD_DIR" --prefix /usr >"$scratch/install.log" 2>&1 \
        || { cat "$scratch/install.log"; fail "cmake --install failed"; finish; }
    check_tree "$scratch/root"
    ;;

deb-build)
    : "${QUILLET_BUILD_DIR:?}" "${QUILLET_CPACK:?}" "${QUILLET_DEB_DIR:?}"
    need dpkg-deb dpkg-shlibdeps
    rm -rf "$QUILLET_DEB_DIR"
    mkdir -p "$QUILLET_DEB_DIR"
    "$QUILLET_CPACK" -G DEB --config "$QUILLET_BUILD_DIR/CPackConfig.cmake" -B "$QUILLET_DEB_DIR" \
        || fail "cpack -G DEB failed"
    ((failures == 0)) && echo "built $(the_deb)"
    ;;

deb-depends)
    : "${QUILLET_DEB_DIR:?}" "${QUILLET_QT_XCB_PLUGIN:?}"
    need dpkg-deb dpkg readelf ldd apt-cache
    deb=$(the_deb) || exit
    dpkg-deb -f "$deb"
    [[ $(dpkg-deb -f "$deb" Package) == quillet ]] || fail "the package is not called quillet"
    [[ $(dpkg-deb -f "$deb" Version) == "$QUILLET_VERSION" ]] || fail "the package's version is not $QUILLET_VERSION"
    [[ $(dpkg-deb -f "$deb" Architecture) == "$(dpkg --print-architecture)" ]] || fail "wrong architecture"
    # The package names in Depends, alternatives and version constraints removed.
    depends=$(dpkg-deb -f "$deb" Depends | sed 's/[,|]/\n/g' | sed 's/(.*//; s/:.*//; s/[[:space:]]//g; /^$/d')

    # The package that owns a file, trying both sides of the merged /usr.
    owner() {
        local path=$1 found
        for candidate in "$path" "/usr$path" "${path#/usr}"; do
            found=$(dpkg -S "$candidate" 2>/dev/null | head -n1) && [[ -n $found ]] && { echo "${found%%:*}"; return; }
        done
        return 1
    }
    unpack "$scratch/root"
    program=$scratch/root/usr/bin/quillet
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [[ -n $needed ]] || fail "readelf found no linked libraries in usr/bin/quillet"
    for lib in $needed; do
        path=$(ldd "$program" | awk -v lib="$lib" '$1 == lib && $2 == "=>" { print $3 }')
        if [[ -z $path || $path == "not" ]]; then
            fail "$lib is not found on this machine"
            continue
        fi
        package=$(owner "$(realpath "$path")") || package=$(owner "$path") || { fail "no package owns $path"; continue; }
        grep -qx "$package" <<<"$depends" || fail "$lib comes from $package, which the package does not depend on"
    done
    package=$(owner "$QUILLET_QT_XCB_PLUGIN") || fail "no package owns $QUILLET_QT_XCB_PLUGIN"
    [[ -z ${package:-} ]] || grep -qx "$package" <<<"$depends" \
        || fail "Qt's X11 platform plug-in comes from $package, which the package does not depend on"

    # Qt's Wayland platform plug-in has a package of its own: one recommended
    # package must be that one, by the archive's own description.
    recommends=$(dpkg-deb -f "$deb" Recommends | sed 's/[,|]/\n/g' | sed 's/(.*//; s/[[:space:]]//g; /^$/d')
    wayland=
    for package in $recommends; do
        apt-cache show --no-all-versions "$package" 2>/dev/null \
            | grep -q '^Description[^:]*: .*Wayland platform plugin' && wayland=$package
    done
    [[ -n $wayland ]] || fail "no recommended package (${recommends//$'\n'/ }) is Qt's Wayland platform plug-in per apt-cache"
    ;;

deb-contents)
    : "${QUILLET_DEB_DIR:?}"
    deb=$(the_deb) || exit
    outside=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
    [[ -z $outside ]] || fail "the package installs outside /usr:"$'\n'"$outside"
    unpack "$scratch/root"
    check_tree "$scratch/root"
    ;;

deb-start)
    : "${QUILLET_DEB_DIR:?}"
    need xwininfo xprop
    unpack "$scratch/root"
    program=$scratch/root/usr/bin/quillet
    [[ -x $program ]] || { fail "no executable usr/bin/quillet in the package"; finish; }
    need_display

    # The program in an empty working folder apart from one note, as a user would start it.
    mkdir -p "$scratch/work/data"
    printf 'melk\r\nbrood\r\n' >"$scratch/work/data/Boodschappen.txt"
    (cd "$scratch/work" && exec env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH QT_QPA_PLATFORM=xcb "$program") \
        >"$scratch/quillet.log" 2>&1 &
    quillet=$!
    pids=("$quillet" "${pids[@]}")
    wait_for_main_window "$quillet"

    xwininfo -id "$window" | sed -n 's/^  \(Width\|Height\|Map State\)/\1/p'
    # The desktop entry's StartupWMClass must name the window's class, or the
    # desktop cannot tie the window to the entry and its icon.
    class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"/\2/p')
    wmclass=$(desktop_key "$scratch/root/usr/share/applications/$QUILLET_APP_ID.desktop" StartupWMClass)
    echo "WM_CLASS class: $class; StartupWMClass: $wmclass"
    [[ -z $wmclass || $class == "$wmclass" ]] || fail "the window's class '$class' is not the desktop entry's '$wmclass'"
    kill -0 "$quillet" 2>/dev/null || fail "the program ended while its window was on show"
    [[ $(ls "$scratch/work/data") == Boodschappen.txt ]] || fail "starting changed the data folder"

    # Qt's own options pass the program's reading of the command line: the window still comes.
    kill "$quillet" && wait "$quillet" 2>/dev/null
    (cd "$scratch/work" && exec env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH QT_QPA_PLATFORM=xcb "$program" -style Fusion) \
        >"$scratch/quillet.log" 2>&1 &
    quillet=$!
    pids=("$quillet" "${pids[@]}")
    wait_for_main_window "$quillet"
    echo "with -style Fusion: main window $window on show"
    ;;

deb-lintian)
    : "${QUILLET_DEB_DIR:?}"
    need lintian
    deb=$(the_deb) || exit
    # Every tag is shown (-I), but only errors and warnings fail.
    report=$(lintian -I "$deb" 2>&1)
    echo "$report"
    tags=$(grep -E '^[EW]: ' <<<"$report") && fail "lintian reports errors or warnings:"$'\n'"$tags"
    ;;

command-line)
    : "${QUILLET_DEB_DIR:?}"
    unpack "$scratch/root"
    program=$scratch/root/usr/bin/quillet
    # arguments | platform (none: no display at all) | exit status
    #   | standard output | standard error (both as expect_output reads them)
    # Every argument is read before Qt needs a display: without one, a refusal
    # must still be the program's own, not Qt's platform plug-in aborting.
    # A session's own runtime folder, as a desktop gives it: Qt complains without one.
    mkdir -m 700 "$scratch/runtime"
    while IFS='|' read -r arguments platform status out err; do
        [[ -z $arguments || $arguments == '#'* ]] && continue
        read -ra words <<<"$arguments"
        if [[ $platform == none ]]; then
            environment=(-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
        else
            environment=(-u DISPLAY -u WAYLAND_DISPLAY "QT_QPA_PLATFORM=$platform")
        fi
        environment+=("XDG_RUNTIME_DIR=$scratch/runtime")
        # A program that opened its window would wait for the user: the timeout ends it.
        env "${environment[@]}" timeout 30 "$program" "${words[@]}" >"$scratch/out" 2>"$scratch/err"
        got=$?
        what="quillet $arguments ($platform)"
        if ((got == 124)); then
            fail "$what did not end by itself: it started instead of answering"
            continue
        fi
        ((got == status)) || fail "$what exited with $got, not $status"
        expect_output "$what" "standard output" "$scratch/out" "$out"
        expect_output "$what" "standard error" "$scratch/err" "$err"
    done <<EOF
--version|none|0|=quillet $QUILLET_VERSION|
-v|none|0|=quillet $QUILLET_VERSION|
-version|none|0|=quillet $QUILLET_VERSION|
--help|none|0|Gebruik: |
--help|none|0|-v, --version  Toont het versienummer.|
-h|none|0|-h, --help     Toont deze hulptekst.|
-h|none|0|Documenten|
# Qt's own options, and the values that belong to them, still reach Qt: the
# program answers what is left, here --version.
-platform offscreen --version|none|0|=quillet $QUILLET_VERSION|
--platform offscreen -v|none|0|=quillet $QUILLET_VERSION|
-style Fusion -reverse --version|none|0|=quillet $QUILLET_VERSION|
-style=Fusion -widgetcount --version|none|0|=quillet $QUILLET_VERSION|
-qwindowtitle --onzin --version|none|0|=quillet $QUILLET_VERSION|
-session 1234_5 -stylesheet stijl.qss -plugin evdevtablet --version|none|0|=quillet $QUILLET_VERSION|
-display :99 -name quillet --version|none|0|=quillet $QUILLET_VERSION|
# Anything else is refused in Dutch with status 1, without a display too.
--onzin|none|1||=quillet: Onbekende optie: 'onzin'.%nZie 'quillet --help' voor de mogelijke opties.
--onzin|offscreen|1||=quillet: Onbekende optie: 'onzin'.%nZie 'quillet --help' voor de mogelijke opties.
-x|none|1||quillet: Onbekende optie: 'x'.
--help --onzin|none|1||quillet: Onbekende optie: 'onzin'.
-platform offscreen --onzin|none|1||quillet: Onbekende optie: 'onzin'.
notitie.txt|none|1||quillet: Onverwacht argument: 'notitie.txt'.
-style Fusion notitie.txt|none|1||quillet: Onverwacht argument: 'notitie.txt'.
# A Qt option whose value is missing.
--version -style|none|1||quillet: Ontbrekende waarde na '-style'.
-v --platform|none|1||quillet: Ontbrekende waarde na '--platform'.
# The menu launcher's question: 0 when the arguments start the windows, 1
# when they are answered on the command line; nothing printed either way.
--check-arguments|none|0||
--check-arguments -style Fusion -platform xcb|none|0||
--check-arguments --version|none|1||
--check-arguments --help|none|1||
--check-arguments --onzin|none|1||
--check-arguments notitie.txt|none|1||
EOF
    ;;

man-page)
    : "${QUILLET_DEB_DIR:?}"
    need groff
    unpack "$scratch/root"
    page=$scratch/root/usr/share/man/man1/quillet.1.gz
    [[ -f $page ]] || { fail "no manual page usr/share/man/man1/quillet.1.gz in the package"; finish; }
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || fail "groff warns about the manual page:"$'\n'"$warnings"
    if command -v man >/dev/null; then
        warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "man warns about the manual page:"$'\n'"$warnings"
    fi
    # Plain text, without bold or underlining, to look for the options in.
    text=$(gzip -dc "$page" | groff -man -Tascii -P-cbou 2>/dev/null)
    grep -q '^NAME' <<<"$text" || fail "the manual page has no NAME section"
    options=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$scratch/root/usr/bin/quillet" --help \
        | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]*//' | sort -u)
    [[ -n $options ]] || fail "quillet --help lists no options"
    described=$(sed -n '/^OPTIONS/,/^[A-Z]/p' <<<"$text")
    for option in $options; do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$described" \
            || fail "the manual page's OPTIONS do not describe $option"
    done
    echo "options in --help, all described: ${options//$'\n'/ }"
    ;;

launcher)
    : "${QUILLET_DEB_DIR:?}"
    unpack "$scratch/root"
    launcher=$scratch/root/usr/libexec/quillet/quillet-launcher
    [[ -x $launcher ]] || { fail "no executable usr/libexec/quillet/quillet-launcher in the package"; finish; }
    # The launcher unchanged, beside a stand-in program in the same places as
    # in the package. The stand-in writes down what it is asked: the
    # launcher's check (answered with $STAND_IN_CHECK), an error box's text,
    # or a start's folder and arguments.
    mkdir -p "$scratch/tree/usr/libexec/quillet" "$scratch/tree/usr/bin"
    cp "$launcher" "$scratch/tree/usr/libexec/quillet/"
    launcher=$scratch/tree/usr/libexec/quillet/quillet-launcher
    cat >"$scratch/tree/usr/bin/quillet" <<'STAND_IN'
#!/bin/sh
case ${1-} in
--check-arguments)
    shift
    for argument; do printf '%s\n' "$argument"; done >"$STAND_IN_RECORD.check"
    exit "$STAND_IN_CHECK"
    ;;
--show-error)
    printf '%s\n' "$2" >"$STAND_IN_RECORD.box"
    exit 0
    ;;
esac
{
    pwd
    for argument; do printf '%s\n' "$argument"; done
} >"$STAND_IN_RECORD"
STAND_IN
    chmod +x "$scratch/tree/usr/bin/quillet"

    # The only tools on the launcher's PATH: with and without xdg-user-dir.
    mkdir -p "$scratch/bin/own-reading"
    for tool in sed tail dirname readlink mkdir; do
        ln -s "$(command -v "$tool")" "$scratch/bin/own-reading/$tool"
    done
    readers=(own-reading)
    if command -v xdg-user-dir >/dev/null; then
        cp -a "$scratch/bin/own-reading" "$scratch/bin/xdg-user-dir"
        ln -s "$(command -v xdg-user-dir)" "$scratch/bin/xdg-user-dir/xdg-user-dir"
        readers+=(xdg-user-dir)
    else
        echo "NOTE: xdg-user-dir is not installed: only the launcher's own reading of user-dirs.dirs is checked"
    fi
    command -v script >/dev/null || echo "NOTE: script is not installed: the cases with a terminal are skipped"

    # case | the XDG_DOCUMENTS_DIR line (none: no settings file) | the file's folder
    #   (config: ~/.config, elsewhere: $XDG_CONFIG_HOME) | what is there before (nothing;
    #   notes; file: a file where the folder goes; no-home: HOME is not set)
    #   | the arguments, ;-separated (-: none) | the program's answer to the launcher's
    #   check (-: it must not be asked) | where it runs (desktop: no terminal, a display;
    #   terminal: standard error is a terminal; bare: neither)
    #   | the folder the program must run in (.: the folder the launcher was started in,
    #   with nothing made; empty: the launcher must fail instead) | the launcher's error
    # An error goes to standard error, and on a desktop into the program's error box too.
    # ~ is the fake home folder, @SCRATCH@ a folder outside it.
    cases=$(cat <<'EOF'
dutch|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|nothing|twee woorden;-style;Fusion|0|desktop|~/Documenten/Quillet|
spaces|XDG_DOCUMENTS_DIR="$HOME/Mijn documenten"|config|nothing|-|-|desktop|~/Mijn documenten/Quillet|
absolute|XDG_DOCUMENTS_DIR="@SCRATCH@/elders"|config|nothing|-|-|desktop|@SCRATCH@/elders/Quillet|
config-home|XDG_DOCUMENTS_DIR="$HOME/Papieren"|elsewhere|nothing|-|-|desktop|~/Papieren/Quillet|
no-settings|none|config|nothing|-|-|desktop|~/Documents/Quillet|
switched-off|XDG_DOCUMENTS_DIR="$HOME/"|config|nothing|-|-|desktop|~/Documents/Quillet|
existing-notes|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|notes|-|-|desktop|~/Documenten/Quillet|
answered|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|nothing|--version|1|desktop|.|
answered-terminal|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|nothing|twee woorden;--help|1|terminal|.|
check-failed|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|nothing|-style;Fusion|2|desktop|~/Documenten/Quillet|
blocked|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|file|-|-|desktop||Quillet kan de map ~/Documenten/Quillet niet maken: File exists.
blocked-terminal|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|file|-style;Fusion|0|terminal||Quillet kan de map ~/Documenten/Quillet niet maken: File exists.
blocked-bare|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|file|-|-|bare||Quillet kan de map ~/Documenten/Quillet niet maken: File exists.
no-home|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|no-home|-|-|desktop||Quillet kan uw map Documenten niet vinden: HOME is niet gezet.
no-home-terminal|XDG_DOCUMENTS_DIR="$HOME/Documenten"|config|no-home|-|-|terminal||Quillet kan uw map Documenten niet vinden: HOME is niet gezet.
EOF
)
    runs=0
    while IFS='|' read -r name line where before argument_list check session expected error; do
        arguments=()
        [[ $argument_list == - ]] || IFS=';' read -ra arguments <<<"$argument_list"
        if [[ $session == terminal ]] && ! command -v script >/dev/null; then
            continue
        fi
        for reader in "${readers[@]}"; do
            runs=$((runs + 1))
            what="launcher, $name, $reader"
            case_dir=$scratch/case-$runs
            home=$case_dir/home
            settings=$home/.config
            mkdir -p "$home" "$case_dir/start"
            record=$case_dir/record
            environment=(PATH="$scratch/bin/$reader" STAND_IN_RECORD="$record" STAND_IN_CHECK="${check/#-/0}")
            [[ $before == no-home ]] || environment+=(HOME="$home")
            [[ $session == bare ]] || environment+=(DISPLAY=:97) # never opened by the stand-in
            if [[ $where == elsewhere ]]; then
                settings=$case_dir/settings
                environment+=(XDG_CONFIG_HOME="$settings")
                # A decoy where the settings would be without XDG_CONFIG_HOME.
                mkdir -p "$home/.config"
                echo 'XDG_DOCUMENTS_DIR="$HOME/Verkeerd"' >"$home/.config/user-dirs.dirs"
            fi
            if [[ $line != none ]]; then
                mkdir -p "$settings"
                {
                    echo '# This file is written by xdg-user-dirs-update'
                    echo 'XDG_DESKTOP_DIR="$HOME/Bureaublad"'
                    echo "${line//@SCRATCH@/$case_dir}"
                    echo 'XDG_MUSIC_DIR="$HOME/Muziek"'
                } >"$settings/user-dirs.dirs"
            fi
            folder=${expected/#\~/$home}
            folder=${folder//@SCRATCH@/$case_dir}
            [[ $folder == . ]] && folder=$case_dir/start
            message=${error//\~/$home}
            case $before in
            notes)
                mkdir -p "$folder/data"
                printf 'melk\r\n' >"$folder/data/Boodschappen.txt"
                ;;
            file)
                mkdir -p "$home/Documenten"
                echo 'geen map' >"$home/Documenten/Quillet"
                ;;
            esac
            tree_before=$(cd "$case_dir" && find . | LC_ALL=C sort)

            command=(timeout 30 env -i "${environment[@]}" "$launcher" "${arguments[@]}")
            if [[ $session == terminal ]]; then
                # Standard output and error on a terminal of their own.
                (cd "$case_dir/start" && SHELL=/bin/bash script -qec "$(printf '%q ' "${command[@]}")" /dev/null) \
                    </dev/null 2>&1 | tr -d '\r' >"$case_dir/err"
                status=${PIPESTATUS[0]}
            else
                (cd "$case_dir/start" && "${command[@]}") </dev/null >"$case_dir/out" 2>"$case_dir/err"
                status=$?
                expect_output "$what" "standard output" "$case_dir/out" ""
            fi

            # The check: asked with the very arguments, or not at all.
            if [[ $check == - ]]; then
                [[ ! -e $record.check ]] || fail "$what: the program was asked to check '$(paste -sd' ' "$record.check")'"
            elif [[ ! -e $record.check ]]; then
                fail "$what: the program was not asked to check the arguments"
            else
                mapfile -t asked <"$record.check"
                [[ ${asked[*]} == "${arguments[*]}" && ${#asked[@]} -eq ${#arguments[@]} ]] \
                    || fail "$what: the program was asked to check '${asked[*]}', not '${arguments[*]}'"
            fi

            # The error: on standard error, and in a box only on a desktop.
            if [[ -z $message ]]; then
                expect_output "$what" "standard error" "$case_dir/err" ""
                [[ ! -e $record.box ]] || fail "$what: showed a box: $(cat "$record.box")"
            else
                expect_output "$what" "standard error" "$case_dir/err" "quillet: $message"
                if [[ $session == desktop ]]; then
                    if [[ ! -e $record.box ]]; then
                        fail "$what: no error box, with no terminal to print to"
                    else
                        [[ $(cat "$record.box") == "$message" ]] || fail "$what: the box showed '$(cat "$record.box")', not '$message'"
                    fi
                else
                    [[ ! -e $record.box ]] || fail "$what: showed a box on the $session session: $(cat "$record.box")"
                fi
            fi

            if [[ -z $expected ]]; then
                ((status == 1)) || fail "$what: exited with $status where the folder cannot be found or made, not 1"
                [[ ! -e $record ]] || fail "$what: started the program without its folder"
            else
                ((status == 0)) || { fail "$what: exited with $status: $(cat "$case_dir/err")"; continue; }
                [[ -d $folder ]] || fail "$what: did not make $folder"
                [[ -f $record ]] || { fail "$what: the program was not started"; continue; }
                mapfile -t started <"$record"
                [[ ${started[0]} == "$folder" ]] || fail "$what: the program ran in '${started[0]}', not '$folder'"
                [[ ${started[*]:1} == "${arguments[*]}" && ${#started[@]} -eq $((${#arguments[@]} + 1)) ]] \
                    || fail "$what: the program's arguments were '${started[*]:1}', not '${arguments[*]}'"
            fi
            # Nothing made where the program does not start in its notes folder.
            if [[ -z $expected || $expected == . ]]; then
                tree_after=$(cd "$case_dir" && find . ! -path './record*' ! -name out ! -name err | LC_ALL=C sort)
                [[ $tree_after == "$tree_before" ]] \
                    || fail "$what: made something:"$'\n'"$(diff <(echo "$tree_before") <(echo "$tree_after"))"
            fi
            if [[ $before == notes ]]; then
                [[ $(cat "$folder/data/Boodschappen.txt") == $'melk\r' ]] || fail "$what: an existing note changed"
            fi
        done
    done <<<"$cases"
    echo "launcher runs: $runs"

    # The package's own launcher and program, without a display: what the
    # program answers on the command line makes no notes folder.
    home=$scratch/real-home
    mkdir -p "$home/.config" "$scratch/real-start"
    echo 'XDG_DOCUMENTS_DIR="$HOME/Documenten"' >"$home/.config/user-dirs.dirs"
    launcher=$scratch/root/usr/libexec/quillet/quillet-launcher
    while IFS='|' read -r arguments status out err; do
        read -ra words <<<"$arguments"
        what="the package's launcher $arguments"
        (cd "$scratch/real-start" &&
            exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME HOME="$home" \
                timeout 30 "$launcher" "${words[@]}") >"$scratch/out" 2>"$scratch/err"
        got=$?
        ((got == status)) || fail "$what exited with $got, not $status"
        expect_output "$what" "standard output" "$scratch/out" "$out"
        expect_output "$what" "standard error" "$scratch/err" "$err"
        [[ ! -e $home/Documenten ]] || fail "$what: made $home/Documenten"
        [[ -z $(ls -A "$scratch/real-start") ]] || fail "$what: wrote into the folder it was started in"
    done <<EOF
--version|0|=quillet $QUILLET_VERSION|
-h|0|Gebruik: |
-style Fusion --version|0|=quillet $QUILLET_VERSION|
--onzin|1||=quillet: Onbekende optie: 'onzin'.%nZie 'quillet --help' voor de mogelijke opties.
notitie.txt|1||quillet: Onverwacht argument: 'notitie.txt'.
EOF
    ;;

deb-launcher)
    : "${QUILLET_DEB_DIR:?}"
    need xwininfo
    unpack "$scratch/root"
    launcher=$scratch/root/usr/libexec/quillet/quillet-launcher
    [[ -x $launcher ]] || { fail "no executable usr/libexec/quillet/quillet-launcher in the package"; finish; }
    need_display

    # A Dutch desktop's settings in a fake home folder that has no Documenten yet.
    home=$scratch/home
    mkdir -p "$home/.config"
    echo 'XDG_DOCUMENTS_DIR="$HOME/Documenten"' >"$home/.config/user-dirs.dirs"
    env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=xcb "$launcher" \
        >"$scratch/quillet.log" 2>&1 &
    quillet=$!
    pids=("$quillet" "${pids[@]}")
    wait_for_main_window "$quillet"

    # The launcher hands its process over to the program (exec).
    cwd=$(readlink "/proc/$quillet/cwd")
    echo "the program works in $cwd"
    [[ $cwd == "$home/Documenten/Quillet" ]] || fail "the program works in '$cwd', not in ~/Documenten/Quillet"
    [[ $(readlink "/proc/$quillet/exe") == "$scratch/root/usr/bin/quillet" ]] \
        || fail "the process is $(readlink "/proc/$quillet/exe"), not the package's program"
    ;;

deb-launcher-box)
    : "${QUILLET_DEB_DIR:?}"
    need xwininfo xprop
    unpack "$scratch/root"
    launcher=$scratch/root/usr/libexec/quillet/quillet-launcher
    [[ -x $launcher ]] || { fail "no executable usr/libexec/quillet/quillet-launcher in the package"; finish; }
    need_display

    # A fake home folder where the notes folder cannot be made: a file has its name.
    home=$scratch/home
    mkdir -p "$home/.config" "$home/Documenten"
    echo 'XDG_DOCUMENTS_DIR="$HOME/Documenten"' >"$home/.config/user-dirs.dirs"
    echo 'geen map' >"$home/Documenten/Quillet"
    # Started as the desktop's menu starts it, with no terminal anywhere.
    env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=xcb "$launcher" \
        </dev/null >"$scratch/quillet.log" 2>&1 &
    launched=$!
    pids=("$launched" "${pids[@]}")
    wait_for_main_window "$launched" "error box"

    # The box belongs to the package's program, asked by the launcher to show its error.
    shown_by=$(xprop -id "$window" _NET_WM_PID | sed -n 's/^_NET_WM_PID(CARDINAL) = //p')
    [[ -n $shown_by ]] || { fail "the box $window names no process"; finish; }
    mapfile -d '' -t command <"/proc/$shown_by/cmdline"
    echo "the box is shown by: ${command[*]}"
    [[ $(readlink "/proc/$shown_by/exe") == "$scratch/root/usr/bin/quillet" ]] \
        || fail "the box is shown by $(readlink "/proc/$shown_by/exe"), not the package's program"
    [[ ${#command[@]} -eq 3 && ${command[1]} == --show-error \
        && ${command[2]} == "Quillet kan de map $home/Documenten/Quillet niet maken: "*. ]] \
        || fail "the box was asked for with '${command[*]:1}'"
    xprop -id "$window" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' \
        || fail "window $window is not a dialog: $(xprop -id "$window" _NET_WM_WINDOW_TYPE)"
    kill -0 "$launched" 2>/dev/null || fail "the launcher did not wait for its box"

    # Closing the box ends the launcher, with its failure.
    kill "$shown_by"
    for ((tenths = 0; tenths < 300; tenths++)); do
        kill -0 "$launched" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$launched" 2>/dev/null; then
        fail "the launcher still runs 30 s after its box was closed"
    else
        wait "$launched"
        status=$?
        ((status == 1)) || fail "the launcher exited with $status, not 1"
    fi
    grep -qF "quillet: Quillet kan de map $home/Documenten/Quillet niet maken: " "$scratch/quillet.log" \
        || fail "no error on standard error: $(cat "$scratch/quillet.log")"
    [[ -f $home/Documenten/Quillet ]] || fail "the file in the folder's place changed"
    ;;

*)
    echo "unknown step: $step"
    exit 2
    ;;
esac
finish
