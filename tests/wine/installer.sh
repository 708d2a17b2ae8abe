#!/usr/bin/env bash
# The installer under Wine, as a user would meet it:
#
#   installer.sh SETUP VERSION PUBLISHER RUNNABLE_FOLDER SHELL XDO WINE_RUN WINE_PREFIX
#
# SETUP /S installs for every user into Program Files\Quillet: the runnable
# folder's files, the launcher, the licences and the uninstaller; a Start-menu
# shortcut to the launcher, with quillet.exe's icon; an entry for Apps with
# version, publisher and icon. Opened as the Start menu opens it, the shortcut
# starts Quillet in Documents\Quillet, made at that first start. A note that
# another program writes meanwhile shows up in the list. The uninstaller
# (/S) removes the program, the shortcut and the entry, and keeps the notes.
set -euo pipefail

setup=$1 version=$2 publisher=$3 runnable=$4 shell=$5 XDO=$6 WINE_RUN=$7 WINE_PREFIX=$8
# shellcheck source=tests/wine/desktop.sh disable=SC2034 # the names desktop.sh reads
source "$(dirname "$0")/desktop.sh"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillet'
program_files=$(host_path 'C:\Program Files')
installed=$program_files/Quillet
link='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Quillet.lnk'
documents=$(host_path "$(wine_run "$shell" documents | tr -d '\r')")
notes=$documents/Quillet
[[ -d $documents ]] || fail "no Documents folder: $documents"

# What an earlier run may have left.
rm -rf "$installed" "$notes" "$(host_path "$link")"
wine_run reg delete "$key" /f >/dev/null 2>&1 || true

wine_run "$setup" /S
echo "installed into $installed"
expect_equal "the installed files" "$(cd "$installed" && find . -type f | LC_ALL=C sort | paste -sd' ')" \
    "$( (cd "$runnable" && find . -type f; printf './%s\n' quillet-launcher.exe LICENSE.txt THIRD-PARTY.txt uninstall.exe) |
        LC_ALL=C sort | paste -sd' ')"

entry=$(wine_run reg query "$key" | tr -d '\r')
echo "$entry"
expect_contains "the Apps entry's name" "$entry" 'DisplayName    REG_SZ    Quillet'
expect_contains "the Apps entry's version" "$entry" "DisplayVersion    REG_SZ    $version"
expect_contains "the Apps entry's publisher" "$entry" "Publisher    REG_SZ    $publisher"
expect_contains "the Apps entry's icon" "$entry" 'DisplayIcon    REG_SZ    "C:\Program Files\Quillet\quillet.exe",0'
expect_contains "the Apps entry's uninstaller" "$entry" 'UninstallString    REG_SZ    "C:\Program Files\Quillet\uninstall.exe"'

mapfile -t fields < <(wine_run "$shell" show "$link" | tr -d '\r')
expect_equal "the shortcut's target" "${fields[0]}" 'C:\Program Files\Quillet\quillet-launcher.exe'
expect_equal "the shortcut's start folder" "${fields[2]}" 'C:\Program Files\Quillet'
expect_equal "the shortcut's icon" "${fields[3]}" 'C:\Program Files\Quillet\quillet.exe,0'
[[ ! -e $notes ]] || fail "$notes exists before the first start"

# The first start, from the Start menu: the notes folder is made.
wine_run "$shell" open "$link"
main=$(xdo wait Quillet 60)
[[ -d $notes ]] || fail "the first start did not make $notes"
echo "ok: the first start made $notes"
mkdir -p "$notes/data"
printf 'Geschreven terwijl Quillet geinstalleerd was\r\n' >"$notes/data/Bewaren.txt"
for _ in $(seq 50); do
    [[ $(xdo copy "$main" Home ctrl+c) == Bewaren ]] && break
    sleep 0.2
done
expect_equal "the list in Documents\\Quillet" "$(xdo copy "$main" Home ctrl+c)" Bewaren
xdo close "$main"
xdo gone "$main" 20

wine_run "$installed/uninstall.exe" /S
# The uninstaller goes on from a copy of itself, so the folder goes later.
for _ in $(seq 300); do
    [[ -e $installed ]] || break
    sleep 0.2
done
[[ ! -e $installed ]] || fail "$installed is still there after uninstalling: $(find "$installed")"
[[ ! -e $(host_path "$link") ]] || fail "the Start-menu shortcut is still there"
if wine_run reg query "$key" >/dev/null 2>&1; then
    fail "the Apps entry is still there"
fi
echo "ok: program, shortcut and Apps entry removed"
expect_bytes "$notes/data/Bewaren.txt" 'Geschreven terwijl Quillet geinstalleerd was\r\n'
