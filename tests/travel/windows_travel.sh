#!/usr/bin/env bash
# A run carried from Linux to Windows: the Linux program records tests/travel/travel.input
# (throws, a grab, time control, steering) with its state at the end and at frames part way;
# the Windows program under Wine replays the recording to the same state file, byte for byte,
# and from each part-way state it loads goes on to the end, with the rest of the recording, to
# the same bytes as the Linux program doing the same.
#   tests/travel/windows_travel.sh LINUX_PROGRAM WINDOWS_PROGRAM OUT_DIR
# Run from the repository root (both programs read ./data) with Wine's prefix and an X display
# set up (scripts/test-windows does both). Closes on 'N passed, N failed'.
set -uo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 LINUX_PROGRAM WINDOWS_PROGRAM OUT_DIR" >&2
  exit 2
fi
linux=$1
windows=$2
out=$3
script=tests/travel/travel.input
frames=300
# Part-way states: inside the grab while time runs at half speed, and paused after two steps.
partway=(120 150)

for program in "$linux" "$windows"; do
  if [ ! -x "$program" ]; then
    echo "windows_travel: no program at $program" >&2
    echo "0 passed, 1 failed"
    exit 1
  fi
done
rm -rf "$out"
mkdir -p "$out"

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok - $1"; }
fail() { failed=$((failed + 1)); echo "not ok - $1"; }

# run NAME PROGRAM ARGS...: one headless run, its standard error kept in OUT_DIR/NAME.log.
# Status 0 when the run ended normally.
run() {
  local name=$1 program=$2
  shift 2
  local status=0
  if [ "$program" = "$windows" ]; then
    wine "$program" --headless "$@" </dev/null >"$out/$name.log" 2>&1 || status=$?
  else
    "$program" --headless "$@" </dev/null >"$out/$name.log" 2>&1 || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    fail "$name: the run ended with status $status: $(tr '\n' ' ' <"$out/$name.log")"
    return 1
  fi
  return 0
}

# same WHAT EXPECTED GOT: the two files hold the same bytes; else where they first differ, with
# both lines from a little before that column.
same() {
  local what=$1 expected=$2 got=$3
  if [ ! -f "$got" ]; then fail "$what: $got was not written"; return; fi
  if cmp -s "$expected" "$got"; then pass "$what"; return; fi
  local line
  line=$(cmp "$expected" "$got" 2>&1 | sed -n 's/.*line \([0-9]*\).*/\1/p')
  if [ -z "$line" ]; then
    fail "$what: $(cmp "$expected" "$got" 2>&1 | head -1)"  # one file is the start of the other
    return
  fi
  local a b column=0
  a=$(sed -n "${line}p" "$expected")
  b=$(sed -n "${line}p" "$got")
  while [ "$column" -lt "${#a}" ] && [ "${a:column:1}" = "${b:column:1}" ]; do column=$((column + 1)); done
  local from=$((column > 40 ? column - 40 : 0))
  fail "$what: $got differs from $expected from line $line, column $((column + 1)):
    expected: ...${a:from:120}
    got:      ...${b:from:120}"
}

# The recording, made on Linux from the script, and its end state.
if run linux-record "$linux" --frames "$frames" --layout 0 --seed 11 --input "$script" \
    --record "$out/travel.rec" --state "$out/linux-$frames.json"; then
  missing=""
  for event in "rbutton down" "mbutton down" "lbracket down" "rbracket down" " p down" " n down" "up down" "cursor"; do
    grep -q -- "$event" "$out/travel.rec" || missing="$missing '$event'"
  done
  if grep -q '^# setup: layout 0 seed 11 ' "$out/travel.rec" && [ -z "$missing" ]; then
    pass "the Linux recording has its setup line, throws, the grab, time control and steering"
  else
    fail "the Linux recording $out/travel.rec lacks its setup line or events:$missing"
  fi
fi
for k in "${partway[@]}"; do
  run "linux-$k" "$linux" --frames "$k" --input "$out/travel.rec" --state "$out/linux-$k.json" &&
    run "linux-$k-$frames" "$linux" --load-state "$out/linux-$k.json" --input "$out/travel.rec" \
      --frames "$frames" --state "$out/linux-$k-$frames.json"
done

# The same on Windows.
if run windows-replay "$windows" --input "$out/travel.rec" --frames "$frames" --state "$out/windows-$frames.json"; then
  same "Windows replays the Linux recording to the same state" "$out/linux-$frames.json" "$out/windows-$frames.json"
fi
for k in "${partway[@]}"; do
  if run "windows-$k-$frames" "$windows" --load-state "$out/linux-$k.json" --input "$out/travel.rec" \
      --frames "$frames" --state "$out/windows-$k-$frames.json"; then
    same "Windows loads the Linux state of frame $k and goes on to frame $frames as Linux does" \
      "$out/linux-$k-$frames.json" "$out/windows-$k-$frames.json"
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
