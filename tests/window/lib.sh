# Shared steps of the window tests: a private X display, the program under
# test started and stopped by its process id, and what a person does with it
# (keys, clicks, the clipboard). Sourced by each test script.
#
# Environment (set by CTest): KINSIM, XKINSIM, PAUSE_MODEL, STREAM_MODEL, BURST_MODEL,
# WM_CLOSE, ARTIFACT_DIR; KEEP_APP_ERR=FILE keeps the standard error of the
# program under test (e.g. a sanitizer's report) after the test.
set -Eeuo pipefail
# A step that fails outright (an xdotool call over its time limit, say)
# names itself.
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND (status $?)" >&2' ERR

skip() { echo "SKIPPED: $*" >&2; exit 77; }
fail() {
  echo "FAIL: $*" >&2
  [ -n "${APP_PID:-}" ] && echo "program $APP_PID: $(ps -o stat=,wchan= -p "$APP_PID" || echo gone)" >&2
  [ -f "${WORK:-}/app.err" ] && sed 's/^/app stderr: /' "$WORK/app.err" >&2
  exit 1
}
note() { echo "-- $*"; }
# Every wait names itself on standard error as it starts, with the time: a
# test that hangs under load shows where (CTest prints it on a time-out).
step() { echo "[$(date +%T.%N | cut -c1-12)] $*" >&2; }

for tool in Xvfb xdotool xclip import; do
  command -v "$tool" >/dev/null ||
    skip "$tool is missing: install scripts/packages/window.txt (scripts/install-deps window, as root)"
done

[ -x "${WM_CLOSE:-}" ] || skip "wm_close was not built (libx11-dev missing)"

# Every xdotool call has a time limit: a hung one would leave the display
# and the program behind the test.
xdo() { timeout 10 xdotool "$@"; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/window-test.XXXXXX")
export HOME="$WORK/home"  # the file chooser keeps its settings there
mkdir -p "$HOME" "$WORK/run"
APP_PID=
XVFB_PID=

cleanup() {
  # Every step here runs, whatever the one before it found: a program that
  # has already gone must not keep its display alive.
  set +e
  trap - ERR
  [ -n "${KEEP_APP_ERR:-}" ] && cp "$WORK/app.err" "$KEEP_APP_ERR" 2>/dev/null
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  step "cleanup: wait for every child ($(jobs -p | tr '\n' ' '))"
  wait 2>/dev/null
  step "cleanup: done"
  rm -rf "$WORK"
}
trap cleanup EXIT

# wait_for WHAT SECONDS COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local what=$1
  shift
  step "wait ${1}s for $what"
  wait_for_quietly "$@" || fail "timed out after ${1}s of the program standing still waiting for $what"
}
# wait_for_quietly SECONDS COMMAND...: the same, false on time-out.
wait_for_quietly() {
  local seconds=$1
  shift
  clock_start "$seconds"
  until "$@" >/dev/null 2>&1; do
    clock_running || return 1
  done
}
# A wait is bounded by the clock, not by a count of tries: on a loaded
# machine one try (a copy through the clipboard, say) can take seconds.
# deadline SECONDS: that much from now, in microseconds; before END: not yet.
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }
deadline() { echo $(($(now_us) + $1 * 1000000)); }
before() { [ "$(now_us)" -lt "$1" ]; }

# The clock of a wait counts the time the program stood still: a wait of S
# seconds fails after S seconds in which neither the program under test nor
# the display server ran or waited for a CPU (their /proc/PID/schedstat, in
# nanoseconds, stands still), and in any case after WAIT_STRETCH times S.
# A program that is really stuck fails as fast as before; one that is
# slowed by a loaded machine (tests side by side, sanitizers) is waited for.
WAIT_STRETCH=${WAIT_STRETCH:-6}
# busy_us: microseconds the program and the server (every thread of each)
# have run or waited to run.
busy_us() {
  local pid task run wait total=0
  for pid in ${APP_PID:-} ${XVFB_PID:-}; do
    for task in /proc/"$pid"/task/*/schedstat; do
      if { read -r run wait _ <"$task"; } 2>/dev/null; then
        total=$((total + (run + wait) / 1000))
      fi
    done
  done
  echo "$total"
}
# clock_start SECONDS; then clock_running after each try: sleeps a little,
# false once the time is up.
clock_start() {
  CLOCK_LIMIT=$(($1 * 1000000))
  CLOCK_CAP=$(deadline $(($1 * WAIT_STRETCH)))
  CLOCK_STILL=0
  CLOCK_BUSY=$(busy_us)
}
clock_running() {
  local start busy still
  start=$(now_us)
  sleep 0.1
  busy=$(busy_us)
  # the pause's wall time, less what the program and the server were busy
  # (a try's own time, the test's own work, is not counted against it)
  still=$(($(now_us) - start - (busy - CLOCK_BUSY)))
  # (less than before: a process ended, which is no standing still either)
  [ "$still" -gt 0 ] && [ "$busy" -ge "$CLOCK_BUSY" ] && CLOCK_STILL=$((CLOCK_STILL + still))
  CLOCK_BUSY=$busy
  [ "$CLOCK_STILL" -lt "$CLOCK_LIMIT" ] && before "$CLOCK_CAP"
}

# A display of our own: a number picked at random from a wide range (one
# that tests running side by side, and those just ended, are unlikely to
# share), and only once our server answers there is it taken.
xvfb_running() { local s; s=$(ps -o stat= -p "$XVFB_PID" 2>/dev/null) && [ "${s:0:1}" != Z ]; }
display_is_ours() { xvfb_running && xdo getdisplaygeometry && sleep 0.2 && xvfb_running; }
start_display() {
  local attempt number
  for attempt in 1 2 3 4 5; do
    number=$((100 + RANDOM % 800))
    [ -e "/tmp/.X$number-lock" ] && continue
    # -noreset: a server that resets when its last client leaves refuses
    # connections meanwhile (the check below is such a client).
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$number"
    step "Xvfb $XVFB_PID on $DISPLAY: wait for it to answer"
    wait_for_quietly 10 display_is_ours && return 0
    echo "display :$number could not be had: $(xvfb_running && echo 'server up' || echo 'server gone')" >&2
    sed 's/^/Xvfb: /' "$WORK/xvfb.log" >&2
    kill "$XVFB_PID" 2>/dev/null || true
    step "wait for Xvfb $XVFB_PID to end"
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  done
  fail "no X display could be started (Xvfb: $(tail -n 1 "$WORK/xvfb.log"))"
}

# start_app PROGRAM: runs PROGRAM in $WORK/run and waits for its window;
# sets APP_PID, TITLE and MAIN_WIN.
start_app() {
  (cd "$WORK/run" && exec "$1" >"$WORK/app.out" 2>"$WORK/app.err") &
  APP_PID=$!
  TITLE=$(basename "$1")
  TITLE=${TITLE%.*}
  step "$TITLE $APP_PID: wait 20s for its window"
  if ! wait_for_quietly 20 xdo search --name "^$TITLE\$"; then
    echo "display $DISPLAY; program: $(ps -o stat=,etime= -p "$APP_PID" || echo gone)" >&2
    echo "windows: $(xdo search --name . getwindowname %@ 2>&1 | tr '\n' ' ')" >&2
    sed 's/^/Xvfb: /' "$WORK/xvfb.log" >&2
    fail "no window titled $TITLE"
  fi
  MAIN_WIN=
  local win height tallest=0
  # The frame window is the tallest one of that title (a message box may
  # already be up).
  for win in $(xdo search --name "^$TITLE\$"); do
    height=$(window_height "$win")
    if [ "$height" -gt "$tallest" ]; then tallest=$height; MAIN_WIN=$win; fi
  done
}

window_height() { xdo getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p'; }

# A process that has ended but not been waited for is a zombie ("Z").
app_running() { local s; s=$(ps -o stat= -p "$APP_PID" 2>/dev/null) && [ "${s:0:1}" != Z ]; }
app_ended() { ! app_running; }

# wait_exit SECONDS: waits for the program to end; sets EXIT_STATUS.
wait_exit() {
  wait_for "the program to end" "$1" app_ended
  EXIT_STATUS=0
  step "wait for the status of $APP_PID"
  wait "$APP_PID" || EXIT_STATUS=$?
  APP_PID=
}

focus() { xdo windowfocus --sync "$1"; }
keys() { xdo key --delay 40 "$@"; }
# (no --sync: it waits for good when the pointer is already there)
click() { xdo mousemove --window "$1" "$2" "$3" click 1; }

SENTINEL="(clipboard not replaced)"

# copy_with WINDOW X Y KEYS...: clicks at X,Y in WINDOW (none if X is -),
# presses KEYS and prints what reached the clipboard ("" if nothing did).
copy_with() {
  local win=$1 x=$2 y=$3
  shift 3
  printf %s "$SENTINEL" | timeout 10 xclip -selection clipboard -i >/dev/null 2>&1
  focus "$win"
  [ "$x" = - ] || click "$win" "$x" "$y"
  keys "$@"
  local end text
  end=$(deadline 3)
  while :; do
    text=$(timeout 5 xclip -selection clipboard -o 2>/dev/null; printf x)
    text=${text%x}
    [ "$text" != "$SENTINEL" ] && break
    before "$end" || { text=; break; }
    sleep 0.1
  done
  printf %s "$text"
}

# The text window: Select All and Copy, as from the Edit menu's shortcuts.
window_text() { copy_with "$MAIN_WIN" 100 100 ctrl+a ctrl+c; }

# The status bar, a row of read-only fields at the foot of the window: the
# state field at its left, the message field right of it. A person reads
# them; a test selects and copies them.
status_field() {
  local y=$(($(window_height "$MAIN_WIN") - 12))
  case $1 in
    state) copy_with "$MAIN_WIN" 40 "$y" ctrl+a ctrl+c ;;
    message) copy_with "$MAIN_WIN" 200 "$y" ctrl+a ctrl+c ;;
  esac
}

# wait_status FIELD TEXT SECONDS (on the clock of the waits above)
wait_status() {
  local now
  step "wait ${3}s for the $1 field to read '$2'"
  clock_start "$3"
  until now=$(status_field "$1") && [ "$now" = "$2" ]; do
    clock_running || fail "status $1 field reads '$now', not '$2', after ${3}s of the program standing still"
  done
}

# wait_dialog SECONDS: waits for a message box over the frame window; sets
# DIALOG_WIN.
other_window() {
  local win
  for win in $(xdo search --name "^$TITLE\$"); do
    [ "$win" != "$MAIN_WIN" ] && { echo "$win"; return 0; }
  done
  return 1
}
no_other_window() { ! other_window; }
wait_dialog() {
  wait_for "a message box titled $TITLE" "$1" other_window
  DIALOG_WIN=$(other_window)
}
# wait_next_dialog SECONDS: the message box that follows the one answered.
other_than_dialog() { local win; win=$(other_window) && [ "$win" != "$DIALOG_WIN" ]; }
wait_next_dialog() {
  wait_for "the next message box titled $TITLE" "$1" other_than_dialog
  DIALOG_WIN=$(other_window)
}

# The message box's text, copied with Ctrl+C as desktop message boxes allow.
dialog_text() { copy_with "$DIALOG_WIN" - - ctrl+c; }

answer() {
  focus "$DIALOG_WIN"
  case $1 in
    yes) keys y ;;
    no | ok) keys Return ;;  # the default button
  esac
}

# Closes the frame window as a window manager's close button does.
close_window() { "$WM_CLOSE" "$MAIN_WIN"; }

# type_text TEXT: types TEXT (without Enter) into the window, where the
# pause's line takes it whichever field was clicked last.
type_text() {
  focus "$MAIN_WIN"
  xdo type --delay 20 -- "$1"
}

# console_reference: the console front end's standard output and data file
# in $WORK/console.
console_reference() {
  mkdir -p "$WORK/console"
  (cd "$WORK/console" && "$KINSIM" >stdout.txt)
}

expect_equal_files() {
  cmp "$1" "$2" || { diff <(od -c "$1") <(od -c "$2") | head -20 >&2; fail "$1 differs from $2"; }
}

# ink_box WINDOW [GEOMETRY]: the bounding box of what is drawn darker than
# the background in WINDOW, or in its part GEOMETRY ("WxH+X+Y"; the box is
# then relative to that part), and the window's width and height:
# "w h x y width height".
ink_box() {
  local shot="$WORK/shot.png" size box
  import -window "$1" "$shot"
  size=$(identify -format "%w %h" "$shot")
  box=$(convert "$shot" ${2:+-crop "$2"} +repage -colorspace gray -threshold 50% -format "%@" info:)
  echo "${box//[x+]/ } $size"
}

# text_margins WINDOW: the message box's text, above its buttons (their row
# and margin are the box's last 50 pixels): "left right" margins in pixels.
text_margins() {
  local h w x y width height
  height=$(window_height "$1")
  read -r w h x y width _ < <(ink_box "$1" "2000x$((height - 50))+0+0")
  echo "$x $((width - x - w))"
}
