#!/usr/bin/env bash
# Builds what is missing (scripts/build.sh), then runs the whole test suite
# of both architectures under Wine and prints one closing line. Idempotent.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/build.sh" || exit 1

build_root=${BUILD_ROOT:-$repo/build}
total_pass=0; total_fail=0; status=0
for arch in ${ARCHS:-x86_64 i686}; do
  dir="$build_root/$arch"
  export WINEPREFIX="$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A persistent, warmed wineserver: otherwise Wine's service processes
  # inherit CTest's output pipe (CTest then waits for them forever), and
  # every test pays the server's start-up.
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
  echo "== tests for $arch"
  log="$dir/ctest.log"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300 ${CTEST_ARGS:-}) 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  wineserver -k
  wineserver -w 2>/dev/null || true
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  failed=$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/p' <<<"$line")
  outof=$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/p' <<<"$line")
  if [ -z "$outof" ] || [ "$outof" = 0 ] || [ "$rc" != 0 ]; then status=1; fi
  total_fail=$((total_fail + ${failed:-0})); total_pass=$((total_pass + ${outof:-0} - ${failed:-0}))
done
echo "tests: $total_pass passed, $total_fail failed"
exit $status
