#!/usr/bin/env bash
# The command line of the Windows program, and of its Start-menu launcher:
#
#   command_line.sh RUNNABLE_FOLDER SHELL XDO WINE_RUN WINE_PREFIX LAUNCHER
#
# --version, --help, Qt's own options and refused arguments give their text
# and exit status twice: printed, when the program is started with somewhere
# to print to (a console, a redirection), and in a message box when it is
# started as Explorer starts it, with nowhere to print (read and answered by
# the shell helper through the system's own calls). The launcher's check
# prints nothing at all. No main window opens.
#
# Then the launcher, beside a copy of the runnable folder as the installer
# lays them out, started as Explorer starts it: arguments quillet.exe answers
# on the command line make no notes folder in Documents; a start with one of
# Qt's options makes it, and the main window opens there.
set -euo pipefail

runnable=$1 shell=$2 XDO=$3 WINE_RUN=$4 WINE_PREFIX=$5 launcher=$6
# shellcheck source=tests/wine/desktop.sh disable=SC2034 # the names desktop.sh reads
source "$(dirname "$0")/desktop.sh"

# arguments | exit status | part of the text (empty: nothing printed and no box)
cases=(
    "--version|0|quillet 2.0.0"
    "--help|0|-v, --version  Toont het versienummer."
    "-style windows -reverse --version|0|quillet 2.0.0"
    "--onzin|1|quillet: Onbekende optie: 'onzin'."
    "extra|1|quillet: Onverwacht argument: 'extra'."
    "--version -style|1|quillet: Ontbrekende waarde na '-style'."
    "--check-arguments -style windows|0|"
    "--check-arguments --version|1|"
)
for case in "${cases[@]}"; do
    IFS='|' read -r arguments status text <<<"$case"
    read -ra words <<<"$arguments"

    printed=$(wine_run "$runnable/quillet.exe" "${words[@]}" 2>&1) && got=0 || got=$?
    expect_equal "exit status of $arguments, printed" "$got" "$status"

    # The shell reads the box's text through the system and answers OK.
    shown=$(wine_run "$shell" run "$runnable/quillet.exe" "${words[@]}" | tr -d '\r') && got=0 || got=$?
    expect_equal "exit status of $arguments, in a message box" "$got" "$status"
    if [[ -z $text ]]; then
        expect_equal "text of $arguments, printed" "$printed" ""
        expect_equal "message boxes of $arguments" "$shown" ""
    else
        expect_contains "text of $arguments, printed" "$printed" "$text"
        expect_contains "text of $arguments, in a message box" "$shown" "message box: "
        expect_contains "text of $arguments, in a message box" "$shown" "$text"
    fi
    expect_equal "windows left after $arguments" "$(xdo windows)" ""
done

installed=$(mktemp -d "${TMPDIR:-/tmp}/quillet-launcher.XXXXXX")
trap 'stop_wine; rm -rf "$installed"' EXIT
cp -r "$runnable/." "$installed/"
cp "$launcher" "$installed/quillet-launcher.exe"
mkdir "$installed/start"
documents=$(host_path "$(wine_run "$shell" documents | tr -d '\r')")
notes=$documents/Quillet
[[ -d $documents ]] || fail "no Documents folder: $documents"

# Answered by quillet.exe, which has no console either: in its own message box.
for arguments in --version --help --onzin; do
    rm -rf "$notes"
    (cd "$installed/start" && wine_run "$shell" run "$installed/quillet-launcher.exe" "$arguments" >/dev/null) \
        && got=0 || got=$?
    expect_equal "exit status of the launcher with $arguments" "$got" 0
    box=$(xdo wait Quillet 30)
    xdo keys "$box" Return
    xdo gone "$box" 20
    [[ ! -e $notes ]] || fail "the launcher made $notes for $arguments"
    echo "ok: no notes folder for $arguments"
    expect_equal "what the launcher with $arguments left where it started" "$(ls -A "$installed/start")" ""
done

# A start, with one of Qt's options: the notes folder is made.
rm -rf "$notes"
(cd "$installed/start" && wine_run "$shell" run "$installed/quillet-launcher.exe" -style windows >/dev/null) \
    && got=0 || got=$?
expect_equal "exit status of the launcher with -style windows" "$got" 0
main=$(xdo wait Quillet 60)
[[ -d $notes ]] || fail "the launcher with -style windows did not make $notes"
echo "ok: the launcher with -style windows made $notes"
xdo close "$main"
xdo gone "$main" 20
