#!/usr/bin/env bash
# check_junit.sh SCHEMA HOSTSIM...
# Plays a small suite (a session that passes, one that differs with texts XML
# must escape, a new one whose transcript holds a control character) with
# --junit, then reads the report with libxml2's xmllint: valid against the
# JUnit structure that CI servers read, one testcase a session with its time,
# and a failure whose text is the diff hostsim printed.
set -euo pipefail
schema=$1; shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
suite=$work/suite
mkdir -p "$suite"
printf 'vba run M\n' > "$suite/a.session"
printf '> vba run M\n' > "$suite/a.expected"
printf 'vba run M & <N>\n' > "$suite/b.session"
printf '> vba run M & <O>\n' > "$suite/b.expected"
printf '.cfg A \001\nvba run "M"\n' > "$suite/c.session"

status=0
"$@" test --junit "$work/report.xml" "$suite" > "$work/out.txt" || status=$?
[ "$status" = 1 ] || { echo "hostsim test ended with $status, not 1"; cat "$work/out.txt"; exit 1; }
xmllint --noout --schema "$schema" "$work/report.xml"

fail=0
check() {  # check XPATH WANTED
  local got
  got=$(xmllint --xpath "$1" "$work/report.xml")
  if [ "$got" != "$2" ]; then
    echo "$1 is"; echo "$got"; echo "not"; echo "$2"; fail=1
  fi
}
check 'string(/testsuites/testsuite/@name)' suite
check 'string(/testsuites/testsuite/@tests)' 3
check 'string(/testsuites/testsuite/@failures)' 2
check 'count(/testsuites/testsuite/testcase)' 3
check 'string(//testcase[1]/@name)' a
check 'string(//testcase[1]/@classname)' suite
check 'count(//testcase[1]/failure)' 0
check 'string(//testcase[2]/@name)' b
check 'string(//testcase[2]/failure/@message)' 'the transcript differs from b.expected (the transcript is in b.actual)'
check 'string(//testcase[2]/failure)' "$(printf -- '--- b.expected\n+++ transcript\n@@ -1,1 +1,1 @@\n-> vba run M & <O>\n+> vba run M & <N>')"
check 'string(//testcase[3]/@name)' c
check 'string(//testcase[3]/failure)' "$(printf '    . cfg A \\x01\n    > vba run "M"')"
# Every time is a number of seconds.
check 'count(//testcase[not(number(@time) >= 0)])' 0
exit $fail
