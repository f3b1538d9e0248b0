#!/usr/bin/env bash
# The clock of the waits: a program that keeps running (a loaded machine's,
# slowed many times over) is waited for beyond the seconds a wait names;
# one that stands still is not, and the wait fails.
source "$(dirname "$0")/lib.sh"

# A program busy for 4 s of its own CPU time, then done: a wait of 1 s for
# it to be done sees it running throughout and keeps waiting.
bash -c 'end=$((SECONDS + 4)); while [ "$SECONDS" -lt "$end" ]; do :; done; touch "$1"' busy "$WORK/done" &
APP_PID=$!
wait_for "the busy program to be done" 1 test -e "$WORK/done"
wait "$APP_PID"

# A program that sleeps and never is done: a wait of 1 s gives up on it
# without the bound (which is here too far off to end the wait: a clock
# that never saw it still would leave the test to its time-out).
sleep 600 &
APP_PID=$!
WAIT_STRETCH=100000
if wait_for_quietly 1 test -e "$WORK/never"; then fail "a wait for what never comes succeeded"; fi
note "the busy program waited for, the still one given up"
