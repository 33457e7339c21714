#!/usr/bin/env bash
# Builds what is missing (scripts/build.sh), then runs the whole test suite
# of both architectures under Wine, lists each architecture's skipped test
# cases with their reasons and prints one closing line. Idempotent.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/build.sh" || exit 1

# One line per skipped case of GoogleTest's reports in folder $1 (one per
# CTest entry, named after it): "ENTRY: Suite.Case: reason".
skipped_cases() {
  local report
  for report in "$1"/*.xml; do
    [ -f "$report" ] || continue
    awk -v entry="$(basename "$report" .xml)" '
      function attr(line, key) {
        if (!match(line, " " key "=\"[^\"]*\"")) return ""
        return substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
      }
      function text(s) {
        gsub(/&#x0[9AD];/, " ", s); gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s)
        gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
        return s
      }
      function emit(reason) { print entry ": " text(suite "." name) ": " reason; open = 0 }
      /<testcase / {
        if (open) emit("(no reason given)")
        open = index($0, " result=\"skipped\"") > 0
        name = attr($0, "name"); suite = attr($0, "classname")
        next
      }
      open && /<skipped / {
        # The message is "file:line", a line break, then the reason.
        reason = attr($0, "message"); sub(/^[^&]*&#x0A;/, "", reason)
        emit(reason == "" ? "(no reason given)" : text(reason))
      }
      END { if (open) emit("(no reason given)") }
    ' "$report"
  done
}

build_root=${BUILD_ROOT:-$repo/build}
total_pass=0; total_fail=0; total_skip=0; status=0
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
  # The entries' GoogleTest reports (tests/CMakeLists.txt); one left by an
  # earlier run must not be counted.
  reports="$dir/gtest-xml"
  rm -rf "$reports"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300 ${CTEST_ARGS:-}) 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  wineserver -k
  wineserver -w 2>/dev/null || true
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  failed=$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/p' <<<"$line")
  outof=$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/p' <<<"$line")
  if [ -z "$outof" ] || [ "$outof" = 0 ] || [ "$rc" != 0 ]; then status=1; fi
  total_fail=$((total_fail + ${failed:-0})); total_pass=$((total_pass + ${outof:-0} - ${failed:-0}))
  skips=$(skipped_cases "$reports")
  skipped=$(grep -c . <<<"$skips")
  total_skip=$((total_skip + skipped))
  echo "== $skipped test cases skipped on $arch"
  if [ -n "$skips" ]; then sed 's/^/  /' <<<"$skips"; fi
done
# Passed and failed count CTest's entries (one program run each, a run whose
# cases all passed or skipped passes); skipped counts GoogleTest's cases
# that skipped, in any entry.
echo "tests: $total_pass passed, $total_fail failed, $total_skip skipped"
exit $status
