#!/usr/bin/env bash
# The command line of the Windows program:
#
#   command_line.sh RUNNABLE_FOLDER SHELL XDO WINE_RUN WINE_PREFIX
#
# --version, --help and a refused option give their text and exit status
# twice: printed, when the program is started with somewhere to print to (a
# console, a redirection), and in a message box when it is started as
# Explorer starts it, with nowhere to print (read and answered by the shell
# helper through the system's own calls). No main window opens.
set -euo pipefail

runnable=$1 shell=$2 XDO=$3 WINE_RUN=$4 WINE_PREFIX=$5
# shellcheck source=tests/wine/desktop.sh disable=SC2034 # the names desktop.sh reads
source "$(dirname "$0")/desktop.sh"

# argument | exit status | part of the text
cases=(
    "--version|0|quillet 2.0.0"
    "--help|0|-v, --version  Toont het versienummer."
    "--onzin|1|quillet: Onbekende optie: 'onzin'."
    "extra|1|quillet: Onverwacht argument: 'extra'."
)
for case in "${cases[@]}"; do
    IFS='|' read -r argument status text <<<"$case"

    printed=$(wine_run "$runnable/quillet.exe" "$argument" 2>&1) && got=0 || got=$?
    expect_equal "exit status of $argument, printed" "$got" "$status"
    expect_contains "text of $argument, printed" "$printed" "$text"

    # The shell reads the box's text through the system and answers OK.
    shown=$(wine_run "$shell" run "$runnable/quillet.exe" "$argument" | tr -d '\r') && got=0 || got=$?
    expect_equal "exit status of $argument, in a message box" "$got" "$status"
    expect_contains "text of $argument, in a message box" "$shown" "message box: "
    expect_contains "text of $argument, in a message box" "$shown" "$text"
    expect_equal "windows left after $argument" "$(xdo windows)" ""
done
