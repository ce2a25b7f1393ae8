#!/bin/sh
# The program away from the source tree. Argument: the build folder.
#  1. Installed with `cmake --install --prefix`, started from an empty folder: it says where
#     its data came from, and after 60 frames of the chain scene every box stands on the
#     terrain (centre above y 0; without the terrain they fall without end).
#  2. The build's own program started from an empty folder, with no data beside it: the run
#     goes on (status 0) and names the terrain file it could not find. Skipped where the
#     installed data folder it was built for (second argument) exists, as it does with the
#     Debian package installed: the program rightly finds its data there.
set -u
build=$1
installed_data=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; [ -f "$work/err.txt" ] && cat "$work/err.txt"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.txt" 2>&1 || fail "cmake --install: $(cat "$work/install.txt")"
[ -x "$work/prefix/bin/stakovin" ] || fail "no bin/stakovin in the prefix"
[ -f "$work/prefix/share/stakovin/test_map0.x" ] || fail "no share/stakovin/test_map0.x in the prefix"

mkdir "$work/elsewhere" && cd "$work/elsewhere" || exit 1
"$work/prefix/bin/stakovin" --headless --frames 60 --layout 0 --seed 1 --state state.json 2>"$work/err.txt" ||
    fail "the installed program ended with status $?"
grep -q "data from $work/prefix/bin/../share/stakovin/" "$work/err.txt" || fail "stderr does not say where the data was found"
# One line per box in the state file: "centre": [x, y, z].
lowest=$(sed -n 's/.*"in_use": 1, "centre": \[\([^]]*\)\].*/\1/p' state.json |
         awk -F', *' 'BEGIN { n = 0; low = 1e30 } { n++; if ($2 + 0 < low) low = $2 + 0 }
                      END { if (n == 0) print "none"; else print low }')
[ "$lowest" != "none" ] || fail "no box in use in the state file"
awk -v y="$lowest" 'BEGIN { exit !(y > 0) }' || fail "a box sank to y $lowest: no terrain under it"

rm -f state.json "$work/err.txt"
program="$build/app/stakovin"
if [ -d "$(dirname "$program")/data" ] || [ -d "$(dirname "$program")/../share/stakovin" ]; then
    echo "data beside the build's program; the missing-terrain case is skipped"
    exit 0
fi
if [ -n "$installed_data" ] && [ -d "$installed_data" ]; then
    echo "data installed in $installed_data; the missing-terrain case is skipped"
    exit 0
fi
"$program" --headless --frames 5 --layout 0 --seed 1 2>"$work/err.txt" || fail "a run without its terrain ended with status $?"
grep -q "test_map0.x" "$work/err.txt" || fail "the missing terrain file is not named"
exit 0
