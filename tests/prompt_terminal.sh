#!/usr/bin/env bash
# prompt_terminal.sh HOSTSIM
# hostsim's prompt on a real terminal (tmux): a line is recalled from the
# history with the Up arrow and edited, a dialog is answered, and the
# recording holds the edited line after the dialog's answer.
set -euo pipefail
hostsim=$1
work=$(mktemp -d)
socket="$work/tmux"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# Waits until the screen shows the text, at most five seconds.
wait_for() {
  for _ in $(seq 50); do
    tmux -S "$socket" capture-pane -p -t prompt | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "prompt_terminal: the screen never showed '$1':"
  tmux -S "$socket" capture-pane -p -t prompt
  exit 1
}

tmux -S "$socket" new-session -d -s prompt -x 160 -y 50 \
  "cd '$work' && '$hostsim' --root root --record-session typed.session; echo \"exit \$?\"; sleep 60"
wait_for "hostsim>"
tmux -S "$socket" send-keys -t prompt 'load vaultbridge getinpu' Enter
wait_for "> load vaultbridge getinpu"
tmux -S "$socket" send-keys -t prompt Up
tmux -S "$socket" send-keys -t prompt 't' Enter
wait_for "Choose FOLDER DOCUMENT"
tmux -S "$socket" send-keys -t prompt '12 346' Enter
wait_for "keyin: vba run SetTandrelInputFile projectId: 12 documentId: 346"
tmux -S "$socket" send-keys -t prompt C-d
wait_for "exit 0"

expected=$'load vaultbridge getinpu\n.dialog document 12 346\nload vaultbridge getinput'
if [ "$(cat "$work/typed.session")" != "$expected" ]; then
  echo "prompt_terminal: the recording is not what was typed:"
  cat "$work/typed.session"
  exit 1
fi
echo "prompt_terminal: the edited line and the dialog's answer were recorded"
