#!/usr/bin/env bash
# A whole run in the window, ended by answering Yes to the end-of-run
# question: the title, the question's text, status 0, the data file.
. "$(dirname "$0")/lib.sh"
start_display
console_reference

start_app "$XKINSIM"
[ "$(xdo getwindowname "$MAIN_WIN")" = xkinsim ] || fail "window title is not xkinsim"
wait_dialog 60
question=$(dialog_text)
[ "$question" = $'xkinsim\n\nProgram Terminated with exit code 0\nExit Window?' ] ||
  fail "end-of-run question reads: $question"
answer yes
wait_exit 20
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after Yes"
expect_equal_files "$WORK/run/difdat.txt" "$WORK/console/difdat.txt"
note "title, question, Yes -> status 0, difdat.txt as the console's"
