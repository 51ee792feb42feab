#!/usr/bin/env bash
# scripts/retried-tests against a run log written the way CTest writes
# Testing/Temporary/LastTest.log: a test that failed and passed when run
# again is named, one that passed at once or failed both times is not, and
# a test whose output holds lines that look like CTest's own is read by its
# outcome, not by those lines.
set -euo pipefail
root=${1:?"the source folder"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Testing/Temporary"
attempt() {  # name, outcome, output line
  cat <<LOG
3/4 Testing: $1
3/4 Test: $1
Command: "/build/tests/app_tests" "--gtest_filter=$1.*"
Directory: /build/tests
"$1" start time: Dec 30 09:24 UTC
Output:
----------------------------------------------------------
$3
<end of output>
Test time = 435.50 sec
----------------------------------------------------------
Test $2.
"$1" end time: Dec 30 09:32 UTC
"$1" time elapsed: 00:07:15
----------------------------------------------------------

LOG
}
{
  echo "Start testing: Dec 30 09:00 UTC"
  echo "----------------------------------------------------------"
  attempt app.Steady Passed "[  PASSED  ] 3 tests."
  attempt app.Flaky Failed "[  FAILED  ] 1 test, listed below:"
  attempt app.Broken Failed "Test time = 1 sec"
  attempt app.Flaky Passed "Test Failed. (a line the test printed)"
  attempt app.Broken Failed "[  FAILED  ] 2 tests, listed below:"
  echo "End testing: Dec 30 09:40 UTC"
} >"$work/Testing/Temporary/LastTest.log"
got=$(bash "$root/scripts/retried-tests" "$work")
want="passed only on retry: app.Flaky"
if [ "$got" != "$want" ]; then
  echo "retried-tests printed:"
  echo "${got:-<nothing>}"
  echo "expected:"
  echo "$want"
  exit 1
fi
# No log (a run that started no test): nothing to say.
rm "$work/Testing/Temporary/LastTest.log"
[ -z "$(bash "$root/scripts/retried-tests" "$work")" ]
echo "retried-tests: ok"
