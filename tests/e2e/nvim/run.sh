#!/usr/bin/env bash
# Runs the Neovim end-to-end test of quillet-server: headless Neovim with a private home for its
# own state and for the server's configuration, removed afterwards.
# Usage: run.sh NVIM SERVER CORPUS_DIR
set -euo pipefail
nvim=$1 server=$2 corpus=$3
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v "$nvim" >/dev/null 2>&1; then
  echo "e2e: Neovim ('$nvim') not found; ./scripts/setup installs it" >&2
  exit 1
fi
if [ ! -x "$server" ]; then
  echo "e2e: server binary '$server' missing; build the quillet-server target first" >&2
  exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/cache" "$home/state" "$home/data" "$home/work"

export XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_STATE_HOME=$home/state \
  XDG_DATA_HOME=$home/data
export QUILLET_SERVER=$server QUILLET_CORPUS_DIR=$corpus QUILLET_E2E_DIR=$here QUILLET_E2E_HOME=$home

# Neovim's own hard stop in case a wait inside the test misbehaves; the test's waits are shorter.
timeout --kill-after=10 240 "$nvim" --headless --clean -u "$here/e2e.lua" </dev/null
