#!/usr/bin/env bash
# The pause dialogue in the window: the message on its own line, "Input
# pending in" and the title in the message field, typed commands run by the
# shell (Backspace, their output in the window, the 128-character limit),
# the message again, and an empty line that lets the run go on.
. "$(dirname "$0")/lib.sh"
start_display
start_app "$PAUSE_MODEL"
message="stepsize not significant in stiff"

wait_status message "Input pending in $TITLE" 30
text=$(window_text; printf x)
text=${text%x}
[ "$text" = $' before the pause\r\n second line\r\n'"$message"$'\r\n' ] ||
  fail "text window before the answer: $(printf %q "$text")"

# "touch madeX", Backspace, then Enter: only "made" may appear.
type_text "touch made"
keys X BackSpace Return
wait_for "the typed command to run" 10 test -e "$WORK/run/made"
[ ! -e "$WORK/run/madeX" ] || fail "Backspace did not remove the last character"
wait_status message "Input pending in $TITLE" 10

# What the command writes, to its standard output or error, is shown.
type_text "echo on standard output; echo on standard error >&2"
keys Return
shown() { window_text | grep -qx $'on standard error\r'; }
wait_for "the command's output in the text window" 10 shown
wait_status message "Input pending in $TITLE" 10

# A line longer than 128 characters keeps its first 128.
long="touch $(printf 'a%.0s' $(seq 1 140))"
type_text "$long"
keys Return
kept=${long:0:128}
wait_for "the shortened command to run" 10 test -e "$WORK/run/${kept#touch }"
wait_status message "Input pending in $TITLE" 10

# The empty line: the field clears and the run goes on to its end.
type_text ""
keys Return
wait_dialog 30
answer no
wait_status message "" 10
text=$(window_text; printf x)
text=${text%x}
expected=$' before the pause\r\n second line\r\n'"$message"$'\r\ntouch made\r\n'"$message"$'\r\n'
expected+=$'echo on standard output; echo on standard error >&2\r\non standard output\r\non standard error\r\n'
expected+="$message"$'\r\n'"$kept"$'\r\n'"$message"$'\r\n\r\n after the pause\r\n'
[ "$text" = "$expected" ] || fail "text window after the pause: $(printf %q "$text")"
close_window
wait_exit 20
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
note "pause dialogue: field, command, Backspace, limit, empty line"
