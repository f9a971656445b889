#!/usr/bin/env bash
# Builds the VS Code extension in a scratch copy of this directory: npm ci from the committed lock
# file, the TypeScript compile against the VS Code API types, then the installable package
# (quillet.vsix, made by @vscode/vsce) and a check of what it holds.
# Usage: ci-build.sh WORK_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
work=${1:?usage: ci-build.sh WORK_DIR}

if ! command -v npm >/dev/null 2>&1; then
  echo "vscode: npm not found; ./scripts/setup installs it" >&2
  exit 1
fi

# node_modules of an earlier run is kept while package.json and the lock file are unchanged (the
# stamp is written only after a complete npm ci); everything else is copied afresh.
stamp=node_modules/.quillet-ci-stamp
if [ -f "$work/$stamp" ] && cat "$src/package.json" "$src/package-lock.json" | cmp -s - "$work/$stamp"; then
  find "$work" -mindepth 1 -maxdepth 1 ! -name node_modules -exec rm -rf {} +
  reuse=1
else
  rm -rf "$work"
  reuse=0
fi
mkdir -p "$work"
cp -r "$src/package.json" "$src/package-lock.json" "$src/tsconfig.json" "$src/.vscodeignore" "$src/src" "$work/"
cd "$work"
if [ "$reuse" = 1 ]; then
  echo "vscode: node_modules of the unchanged lock file reused"
else
  npm ci --no-audit --no-fund --prefer-offline --fetch-timeout=60000 --fetch-retries=2
  cat package.json package-lock.json >"$stamp"
fi
npm run compile
main=$(node -p "require('./package.json').main")
if [ ! -s "$main" ]; then
  echo "vscode: the extension's entry point $main was not built" >&2
  exit 1
fi
echo "vscode: extension built ($main)"
npm run package
node "$src/check-vsix.js" quillet.vsix "$main"
