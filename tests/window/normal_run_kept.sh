#!/usr/bin/env bash
# A whole run kept open by answering No: "Finished", the whole text window
# equal to the console's output, Save As to the same bytes, Escape ignored,
# a screenshot, and status 0 when the window is closed.
. "$(dirname "$0")/lib.sh"
start_display
console_reference

start_app "$XKINSIM"
wait_dialog 60
answer no
wait_for "the message box to go" 10 no_other_window
wait_status state Finished 10
if [ -n "${ARTIFACT_DIR:-}" ]; then
  click "$MAIN_WIN" 100 100  # focus back in the text, nothing selected
  import -window "$MAIN_WIN" "$ARTIFACT_DIR/window-finished.png"
  note "screenshot: $ARTIFACT_DIR/window-finished.png"
fi

window_text >"$WORK/copied.txt"
expect_equal_files "$WORK/copied.txt" "$WORK/console/stdout.txt"
expect_equal_files "$WORK/run/difdat.txt" "$WORK/console/difdat.txt"
note "Finished; Select All + Copy equals the console's standard output"

# Save As, to a file that exists: No keeps it, Yes replaces it. The path
# goes into the file chooser's name field by paste.
saved="$WORK/saved as.txt"
echo "older text" >"$saved"
save_as() {
  focus "$MAIN_WIN"
  keys ctrl+s
  wait_for "the Save As dialog" 10 xdo search --name '^Save As$'
  local chooser
  chooser=$(xdo search --name '^Save As$' | head -n 1)
  printf %s "$saved" | xclip -selection clipboard -i >/dev/null 2>&1
  focus "$chooser"
  keys ctrl+a ctrl+v Return
  wait_dialog 10
  [ "$(dialog_text)" = "xkinsim"$'\n\n'"$saved already exists."$'\nReplace it?' ] ||
    fail "no question before replacing $saved"
  answer "$1"
  wait_for "the question to go" 10 no_other_window
}
save_as no
[ "$(cat "$saved")" = "older text" ] || fail "No replaced the file"
save_as yes
wait_for "the whole saved file" 10 cmp -s "$saved" "$WORK/console/stdout.txt"
note "Save As writes the text window's bytes"

focus "$MAIN_WIN"
keys Escape
sleep 0.5
app_running || fail "Escape closed the window"

close_window
wait_exit 20
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after closing the kept window"
note "No keeps the window; closing it later gives status 0"
