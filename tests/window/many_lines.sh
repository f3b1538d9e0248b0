#!/usr/bin/env bash
# 100,000 lines written as fast as the program can: every one reaches the
# text window, in order, each once.
. "$(dirname "$0")/lib.sh"
start_display
start_app "$BURST_MODEL"
wait_dialog 60
answer no
wait_for "the question to go" 10 no_other_window
window_text >"$WORK/copied.txt"
seq 1 100000 | sed 's/^/ line /; s/$/\r/' >"$WORK/expected.txt"
expect_equal_files "$WORK/copied.txt" "$WORK/expected.txt"
close_window
wait_exit 20
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS"
note "100,000 lines in order"
