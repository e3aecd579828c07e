# step LABEL COMMAND...: run one step of a set-up script with one line for
# it. Its output is shown only when it fails, and then the script ends with
# that step's status. A test step's closing count (ctest's) follows on a line
# of its own. The script sets $prefix first; sourced by demo.sh and test-all.sh.
step_log=$(mktemp)
trap 'rm -f "$step_log"' EXIT
step() {
  printf '%s: %s ... ' "$prefix" "$1"
  shift
  if "$@" >"$step_log" 2>&1; then
    echo ok
    grep -m1 -E '^[0-9]+% tests passed' "$step_log" || true
  else
    local status=$?
    echo "FAILED (exit $status); its output:"
    cat "$step_log"
    exit "$status"
  fi
}
