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

rm -rf "$work"
mkdir -p "$work"
cp -r "$src/package.json" "$src/package-lock.json" "$src/tsconfig.json" "$src/.vscodeignore" "$src/src" "$work/"
cd "$work"
npm ci --no-audit --no-fund --prefer-offline --fetch-timeout=60000 --fetch-retries=2
npm run compile
main=$(node -p "require('./package.json').main")
if [ ! -s "$main" ]; then
  echo "vscode: the extension's entry point $main was not built" >&2
  exit 1
fi
echo "vscode: extension built ($main)"
npm run package
node "$src/check-vsix.js" quillet.vsix "$main"
