#!/usr/bin/env bash
# The Windows program under Wine on a private X server, driven through real
# input (X events that Wine turns into Windows input):
#
#   real_window.sh RUNNABLE_FOLDER XDO WINE_RUN WINE_PREFIX SCRATCH
#
# Started from its runnable folder alone (no other DLLs on the path) in a
# working folder whose data\ holds Unicode titles, a subfolder and a name
# Windows refuses (CON), Quillet shows those notes, read back through the
# clipboard (Ctrl+C on each entry). Opening CON reports the refused name in
# Dutch and opens nothing. A click opens the note in the subfolder; typed
# text is saved when its window closes, with CR LF line breaks, and the saved
# message appears. The other notes keep their bytes. Closing the main window
# ends the program with status 0.
set -euo pipefail

runnable=$1 XDO=$2 WINE_RUN=$3 WINE_PREFIX=$4 scratch=$5
# shellcheck source=tests/wine/desktop.sh disable=SC2034 # the names desktop.sh reads
source "$(dirname "$0")/desktop.sh"

rm -rf "$scratch"
mkdir -p "$scratch/data/sub"
cd "$scratch"
printf 'Melk\r\nBrood\r\n' >data/Boodschappen.txt
printf 'Rue de Rivoli 1\r\n' >'data/Café de Paris.txt'
printf '今日\r\n' >'data/日記 📝.txt'
printf 'apparaat\r\n' >data/CON.txt
printf 'Appels\r\nPeren\r\n' >data/sub/Lijst.txt

start_in "$scratch" "$runnable/quillet.exe"
main=$(xdo wait Quillet 90)
echo "main window $main"

# The list, entry by entry: files before subfolders, reversed, so the
# subfolder's note comes first; the others in the order Windows lists them.
entries=()
first=$(xdo copy "$main" Home ctrl+c)
entries+=("$first")
for _ in 1 2 3 4 5; do
    entries+=("$(xdo copy "$main" Down ctrl+c)")
done
printf 'listed: %s\n' "${entries[@]}"
expect_equal "the first entry" "$first" 'sub\Lijst'
expect_equal "the last entry stays under the cursor" "${entries[4]}" "${entries[5]}"
mapfile -t sorted < <(printf '%s\n' "${entries[@]:0:5}" | LC_ALL=C sort)
expect_equal "the entries" "${sorted[*]}" "$(printf '%s\n' Boodschappen CON 'Café de Paris' 'sub\Lijst' '日記 📝' | LC_ALL=C sort | paste -sd' ')"

# CON is a device on Windows: opening it is refused, and nothing opens.
for ((row = 0; row < 5; row++)); do
    [[ ${entries[row]} == CON ]] && break
done
keys=(Home)
for ((down = 0; down < row; down++)); do keys+=(Down); done
xdo keys "$main" "${keys[@]}" Return
box=$(box_beside "$main")
expect_contains "the report on CON" "$(xdo copy "$box" ctrl+c)" 'Er ging iets mis met "data\CON.txt": deze naam is niet toegestaan.'
xdo keys "$box" Return
xdo gone "$box"
expect_equal "the windows after the report" "$(xdo windows | cut -f2 | paste -sd,)" Quillet

# A click on the first entry opens sub\Lijst.
xdo click "$main" 40 35
note=$(xdo wait 'sub\Lijst' 10)
# (Without its last line break, which the shell drops.)
expect_equal "the note's text" "$(xdo copy "$note" ctrl+a ctrl+c | tr -d '\r')" $'Appels\nPeren'
xdo keys "$note" ctrl+End
xdo type "$note" 'Bananen, 6 stuks!'
xdo close "$note"
box=$(box_beside "$main")
expect_contains "the message after saving" "$(xdo copy "$box" ctrl+c)" 'De notitie is opgeslagen!'
xdo keys "$box" Return
xdo gone "$box"
xdo gone "$note"

expect_bytes data/sub/Lijst.txt 'Appels\r\nPeren\r\nBananen, 6 stuks!\r\n'
expect_bytes data/Boodschappen.txt 'Melk\r\nBrood\r\n'
expect_bytes 'data/Café de Paris.txt' 'Rue de Rivoli 1\r\n'
expect_bytes 'data/日記 📝.txt' '今日\r\n'
expect_bytes data/CON.txt 'apparaat\r\n'
expect_equal "the files under data" "$(cd data && find . -type f | LC_ALL=C sort | paste -sd,)" \
    "$(printf '%s\n' ./Boodschappen.txt ./CON.txt './Café de Paris.txt' ./sub/Lijst.txt './日記 📝.txt' | LC_ALL=C sort | paste -sd,)"

xdo close "$main"
wait_for_end 20
expect_equal "the exit status after closing the main window" "$PROGRAM_STATUS" 0
