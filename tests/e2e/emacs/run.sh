#!/usr/bin/env bash
# Runs the Emacs end-to-end test of quillet-server: batch Emacs with eglot, a private home for its
# own state and for the server's configuration, removed afterwards. The minibuffer answers of the
# test's user come on standard input, in the order of the questions.
# Usage: run.sh EMACS SERVER SPEC_FILE README
set -euo pipefail
emacs=$1 server=$2 spec=$3 readme=$4
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v "$emacs" >/dev/null 2>&1; then
  echo "e2e: Emacs ('$emacs') not found; ./scripts/setup installs it" >&2
  exit 1
fi
if [ ! -x "$server" ]; then
  echo "e2e: server binary '$server' missing; build the quillet-server target first" >&2
  exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/cache" "$home/data" "$home/work"

# The README's set-up names the server by its bare name.
server_dir=$(cd "$(dirname "$server")" && pwd)
export PATH="$server_dir:$PATH"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data
export QUILLET_SPEC_FILE=$spec QUILLET_E2E_DIR=$here QUILLET_E2E_HOME=$home QUILLET_README=$readme

# The answers: the profile on opening, the layout fix in the code action menu, the profile of
# the profile command.
answers='e2e
Привести документ к стандарту (4 пробела, LF, без хвостов)
default
'
# A hard stop in case a wait inside the test misbehaves; the test's waits are shorter.
printf '%s' "$answers" |
  timeout --kill-after=10 240 "$emacs" --batch -l "$here/init.el" -l "$here/e2e.el"
