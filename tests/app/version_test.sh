#!/bin/sh
# `stakovin --version` names the release that VERSION holds (read from the file when the test
# runs, not from the build's configuration), prints nothing else on either stream, status 0.
# Arguments: the program, the VERSION file.
set -u
program=$1
version_file=$2
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$version_file" ] || fail "no $version_file"
version=$(tr -d '[:space:]' <"$version_file")
echo "$version" | grep -Eq '^[0-9]+\.[0-9]+\.[0-9]+$' || fail "$version_file holds '$version', not MAJOR.MINOR.PATCH"

out=$("$program" --version 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "--version ended with status $status: $out"
[ "$out" = "stakovin $version" ] || fail "--version printed '$out', VERSION holds $version"
echo "stakovin --version: $out"
exit 0
