#!/usr/bin/env bash
# File > Print... through the toolkit's print dialog to a PostScript file:
# the pages hold the text window's lines. (Needs Ghostscript to read the
# file back; on a machine with printers configured the dialog would not
# start on "Print To File", so the test skips there rather than print.)
. "$(dirname "$0")/lib.sh"
command -v gs >/dev/null || skip "gs (ghostscript) is missing: install scripts/packages/window.txt"
if command -v lpstat >/dev/null && [ -n "$(lpstat -a 2>/dev/null)" ]; then
  skip "printers are configured here; this test only prints to a file"
fi
start_display
console_reference
start_app "$XKINSIM"
wait_dialog 60
answer no
wait_for "the question to go" 10 no_other_window

focus "$MAIN_WIN"
keys ctrl+p
wait_for "the print dialog" 10 xdo search --name '^Print$'
focus "$(xdo search --name '^Print$' | head -n 1)"
keys Return  # Print, to the printer shown: Print To File
wait_for "the PostScript file chooser" 10 xdo search --name '\.ps file'
chooser=$(xdo search --name '\.ps file' | head -n 1)
printf %s "$WORK/printed.ps" | xclip -selection clipboard -i >/dev/null 2>&1
focus "$chooser"
keys ctrl+a ctrl+v Return
printed() { grep -q '%%EOF' "$WORK/printed.ps"; }
wait_for "the printed file" 20 printed

# The text of the pages, without the page heads, against the console's
# lines; Ghostscript gives back the characters and their spacing, not the
# blanks at either end of a line.
trim() { sed 's/\r$//; s/^ *//; s/ *$//' | grep -v '^$' || true; }
gs -q -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=- "$WORK/printed.ps" >"$WORK/pages.txt"
grep -q 'xkinsim *page 1 of 2' "$WORK/pages.txt" || fail "no head on page 1"
grep -q 'xkinsim *page 2 of 2' "$WORK/pages.txt" || fail "no head on page 2"
grep -v 'xkinsim *page [0-9]* of 2' "$WORK/pages.txt" | trim >"$WORK/printed.txt"
trim <"$WORK/console/stdout.txt" >"$WORK/expected.txt"
expect_equal_files "$WORK/printed.txt" "$WORK/expected.txt"
close_window
wait_exit 20
note "printed to a PostScript file: two pages holding every line"
