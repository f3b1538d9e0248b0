#!/usr/bin/env bash
# State > Pause holds the run at its next screen line ("Paused"), State >
# Resume lets it go on ("Running"); both chosen from the menu by keyboard.
. "$(dirname "$0")/lib.sh"
start_display
start_app "$STREAM_MODEL"
wait_status state Running 10
lines() { window_text | grep -c '^ line ' || true; }
some_lines() { [ "$(lines)" -gt 0 ]; }
wait_for "the first lines" 20 some_lines

focus "$MAIN_WIN"
keys alt+s p
wait_status state Paused 10
held=$(lines)
sleep 1
[ "$(lines)" -eq "$held" ] || fail "the run went on writing while held"
note "Paused: held at $held lines"

focus "$MAIN_WIN"
keys alt+s r
wait_status state Running 10
grows() { [ "$(lines)" -gt "$held" ]; }
wait_for "the run to write again" 10 grows
note "Resume: the run writes again"

close_window
wait_exit 20
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
