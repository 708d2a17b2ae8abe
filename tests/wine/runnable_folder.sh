#!/usr/bin/env bash
# The runnable folder holds exactly what the program loads:
#
#   runnable_folder.sh RUNNABLE_FOLDER XDO WINE_RUN WINE_PREFIX SCRATCH
#
# Quillet is started from the folder alone, in an empty working folder, with
# Wine listing every module it loads (WINEDEBUG=+loaddll). Its main window
# appears; closing it ends the program with status 0 and nothing written.
# Every file of the folder was loaded from there, and no DLL of our own kind
# (a "native" one, not part of Wine's Windows) came from anywhere else.
set -euo pipefail

runnable=$1 XDO=$2 WINE_RUN=$3 WINE_PREFIX=$4 scratch=$5
# shellcheck source=tests/wine/desktop.sh disable=SC2034 # the names desktop.sh reads
source "$(dirname "$0")/desktop.sh"

rm -rf "$scratch"
mkdir -p "$scratch/work"
QUILLET_WINEDEBUG=+loaddll start_in "$scratch/work" "$runnable/quillet.exe" 2>"$scratch/loaded.log"
main=$(xdo wait Quillet 90)
xdo close "$main"
wait_for_end 20
expect_equal "the exit status after closing the main window" "$PROGRAM_STATUS" 0
expect_equal "what the program wrote in its working folder" "$(find "$scratch/work" -mindepth 1)" ""

# Lines such as: trace:loaddll:build_module Loaded L"Z:\\...\\Qt6Core.dll" at 0000...: native
mapfile -t loaded < <(sed -n 's/.*Loaded L"\(.*\)" at [0-9A-Fa-f]*: native$/\1/p' "$scratch/loaded.log" |
                      sed 's/\\\\/\\/g' | LC_ALL=C sort -u)
[[ ${#loaded[@]} -gt 0 ]] || fail "Wine listed no loaded module (WINEDEBUG=+loaddll)"
# The folder's files as Wine names them: drive Z: is the host's root.
mapfile -t shipped < <(cd "$runnable" && find . -type f | sed "s|^\./|Z:$runnable/|; s|/|\\\\|g" | LC_ALL=C sort)
printf 'loaded: %s\n' "${loaded[@]}"
expect_equal "the modules loaded from outside Wine" "${loaded[*]}" "${shipped[*]}"
