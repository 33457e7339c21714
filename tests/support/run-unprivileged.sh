#!/bin/sh
# Runs a test program under Wine as a user without root's power over file
# permissions. Root under Wine opens read-only files for writing (Wine keeps
# the read-only mark as missing Unix write bits, which root ignores), so the
# code paths that a refused write-open leads to are reached only this way.
#
#   run-unprivileged.sh WINE_RUN PROGRAM [ARGUMENTS...]
#
# Not root: WINE_RUN (the build tree's wrapper) runs the program as it is.
# Root: the program is copied into a new folder of the user "nobody", which
# gets a Wine prefix of its own (a few seconds to make), runs there, and the
# folder is removed afterwards. A run in which no test passed, or one
# skipped (what the programs do when they find themselves privileged after
# all), fails.
set -u
wine_run=$1
program=$2
shift 2

if [ "$(id -u)" != 0 ]; then
  exec "$wine_run" "$program" "$@"
fi

user=nobody
uid=$(id -u "$user") || exit 1
gid=$(id -g "$user") || exit 1
home=$(mktemp -d /tmp/vove-unprivileged-XXXXXX) || exit 1
trap 'rm -rf "$home"' EXIT
trap 'exit 1' INT TERM
chown "$uid:$gid" "$home" || exit 1
copy="$home/$(basename "$program")"
cp "$program" "$copy" && chown "$uid:$gid" "$copy" || exit 1

# The user may not write GoogleTest's report into the build tree (the program
# would abort), and the report is not needed: a skip fails this run anyway.
as_user() {
  setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    env -u GTEST_OUTPUT HOME="$home" WINEPREFIX="$home/prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

# Wine's helper processes outlive the program; they get the output file, not
# the caller's pipe, and the user's wineserver is ended before returning.
output="$home/output.txt"
as_user wine "$copy" "$@" >"$output" 2>&1 </dev/null
status=$?
as_user wineserver -k >/dev/null 2>&1
as_user wineserver -w >/dev/null 2>&1
cat "$output"
if grep -q '^\[  SKIPPED \]' "$output"; then
  echo "run-unprivileged.sh: a test skipped although the program ran as $user"
  exit 1
fi
if ! grep -q '^\[       OK \]' "$output"; then
  echo "run-unprivileged.sh: no test ran"
  exit 1
fi
exit $status
