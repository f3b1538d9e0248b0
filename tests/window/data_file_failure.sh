#!/usr/bin/env bash
# A fatal data-file failure in the window: a message box with the
# operating system's reason, unit 4 and the full path; the end-of-run
# question with exit code 1; status 1 when the window closes after it.
#   data_file_failure.sh create yes   difdat.txt is a directory; answer Yes
#   data_file_failure.sh write no     difdat.txt leads to a full device;
#                                     answer No, see "Finished", close
. "$(dirname "$0")/lib.sh"
case $1 in
  create) mkdir "$WORK/run/difdat.txt"; action="cannot create or empty"; reason="Is a directory" ;;
  write) ln -s /dev/full "$WORK/run/difdat.txt"; action="cannot write a record to"; reason="No space left on device" ;;
  *) fail "unknown case $1" ;;
esac
start_display
start_app "$XKINSIM"

wait_dialog 30
report=$(dialog_text)
expected="I/O error on unit 4: $action $WORK/run/difdat.txt: $reason"
[ "$report" = "xkinsim"$'\n\n'"$expected" ] || fail "failure report reads: $report"
answer ok

wait_next_dialog 10
question=$(dialog_text)
[ "$question" = $'xkinsim\n\nProgram Terminated with exit code 1\nExit Window?' ] ||
  fail "end-of-run question reads: $question"
answer "$2"
if [ "$2" = no ]; then
  wait_for "the question to go" 10 no_other_window
  wait_status state Finished 10
  [ -z "$(window_text)" ] || fail "the failed run wrote to the text window"
  close_window
fi
wait_exit 20
[ "$EXIT_STATUS" -eq 1 ] || fail "exit status $EXIT_STATUS, not 1"
note "$1 failure: report, question with code 1, answer $2, status 1"
