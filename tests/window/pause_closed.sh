#!/usr/bin/env bash
# Closing the window while a pause waits ends the process at once with
# status 0, and the data file holds every record written before the pause.
. "$(dirname "$0")/lib.sh"
start_display
start_app "$PAUSE_MODEL"
wait_status message "Input pending in $TITLE" 30
close_window
wait_exit 20
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS after closing during the pause"
printf 'record 1\r\nrecord 2\r\nrecord 3\r\n' >"$WORK/expected.txt"
expect_equal_files "$WORK/run/difdat.txt" "$WORK/expected.txt"
note "closed during a pause: status 0, the three records complete"
