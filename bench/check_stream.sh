#!/usr/bin/env bash
# quillet-check over a whole distribution-sized tree, beside `cat` of the same files and
# Status::update alone: throughput, CPU per file, peak RSS. Not a test; figures go to
# bench/RESULTS.md. Usage: [CHECK=BINARY] bench/check_stream.sh [BUILD_DIR] [FILES] [JOBS]
# The tree is the repository's corpus (files under 64 KiB, so that the mean file size is close
# to a real distribution's) repeated to FILES files (default 24000) in a temporary directory.
# The profile reads the system's RPM macro files (/usr/lib/rpm), as a packager's profile would.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-24000}
jobs=${3:-2}
check=${CHECK:-$build/quillet-check/quillet-check}
update=$build/bench/bench_update_files

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mapfile -t sources < <(find corpus -name '*.spec' -size -64k | sort)
per_dir=${#sources[@]}
mkdir -p "$tmp/tree/d0"
cp "${sources[@]}" "$tmp/tree/d0/"
for ((d = 1; d < count / per_dir; d++)); do
  cp -r "$tmp/tree/d0" "$tmp/tree/d$d"
done
rest=$((count % per_dir))
if [ "$rest" -gt 0 ]; then
  mkdir -p "$tmp/tree/last"
  cp "${sources[@]:0:$rest}" "$tmp/tree/last/"
fi
find "$tmp/tree" -name '*.spec' | sort > "$tmp/list"
# The profile lists the system's RPM macro files when there are any, as a packager's would.
{
  printf '[profile.default.macros]\npath = ['
  sep=
  for p in /usr/lib/rpm/macros /usr/lib/rpm/macros.d /usr/lib/rpm/platform/*/macros; do
    [ -e "$p" ] || continue
    printf '%s"%s"' "$sep" "$p"
    sep=', '
  done
  printf ']\n'
} > "$tmp/config.toml"
echo "tree: $(wc -l < "$tmp/list") files, $(xargs cat < "$tmp/list" | wc -c) bytes; $(uptime | sed 's/.*load/load/')"

measure() { # label command... (the command's standard output and error are discarded)
  local label=$1
  shift
  /usr/bin/time -o "$tmp/time" -f "$label: wall %e s, user %U s, sys %S s, peak RSS %M KiB" \
    "$@" > "$tmp/out" 2> "$tmp/err" || true
  cat "$tmp/time"
}
# Warm the page cache, then measure each once.
xargs cat < "$tmp/list" > /dev/null
measure "cat" sh -c "xargs cat < '$tmp/list' > /dev/null"
for format in text json sarif; do
  measure "quillet-check --jobs $jobs --format $format" \
    "$check" --config "$tmp/config.toml" --jobs "$jobs" --format "$format" "$tmp/tree"
done
measure "quillet-check --jobs 1 --format text" \
  "$check" --config "$tmp/config.toml" --jobs 1 "$tmp/tree"
tail -n 1 "$tmp/out"
measure "Status::update alone (1 thread)" "$update" --config "$tmp/config.toml" "$tmp/list"
cat "$tmp/out"
