#!/usr/bin/env bash
# check_junit.sh SCHEMA HOSTSIM...
# Plays a small suite (a session that passes, one that differs with texts XML
# must escape, a new one whose transcript holds a control character, one that
# cannot run) with --junit, from inside the folder as ".", then reads the
# report with libxml2's xmllint: valid against the JUnit structure that CI
# servers read, named after the folder, one testcase a session with its time,
# a failure whose text is the diff hostsim printed, and an error for the
# session that could not run. The same report goes to standard output with
# --junit -, the verdicts then to standard error.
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
printf '.bogus\n' > "$suite/d.session"

status=0
(cd "$suite" && "$@" test --junit "$work/report.xml" . > "$work/out.txt") || status=$?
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
check 'string(/testsuites/testsuite/@tests)' 4
check 'string(/testsuites/testsuite/@failures)' 2
check 'string(/testsuites/testsuite/@errors)' 1
check 'count(/testsuites/testsuite/testcase)' 4
check 'string(//testcase[1]/@name)' a
check 'string(//testcase[1]/@classname)' suite
check 'count(//testcase[1]/failure)' 0
check 'string(//testcase[2]/@name)' b
check 'string(//testcase[2]/failure/@message)' 'the transcript differs from b.expected (the transcript is in b.actual; hostsim test --update . b accepts it)'
check 'string(//testcase[2]/failure)' "$(printf -- '--- b.expected\n+++ transcript\n@@ -1,1 +1,1 @@\n-> vba run M & <O>\n+> vba run M & <N>')"
check 'string(//testcase[3]/@name)' c
check 'string(//testcase[3]/failure)' "$(printf '    . cfg A \\x01\n    > vba run "M"')"
check 'string(//testcase[4]/@classname)' suite
check 'count(//testcase[4]/failure)' 0
check 'string(//testcase[4]/error/@message)' 'hostsim ended with exit code 1'
# Every time is a number of seconds.
check 'count(//testcase[not(number(@time) >= 0)])' 0

# The report on standard output, through a pipe, holds the report alone.
status=0
"$@" test --junit - "$suite/" 2> "$work/err.txt" | tr -d '\r' > "$work/piped.xml" || status=$?
xmllint --noout --schema "$schema" "$work/piped.xml"
grep -q '^pass    a' "$work/err.txt" || { echo "the verdicts are not on standard error:"; cat "$work/err.txt"; fail=1; }
grep -q '<testsuite name="suite"' "$work/piped.xml" || { echo "not named after the folder:"; cat "$work/piped.xml"; fail=1; }
exit $fail
