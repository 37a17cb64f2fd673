#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60) at once, each from its seed corpus in
# fuzz/corpus/<target>/ and a working corpus of its own, and exits nonzero when any target finds
# a crash, a broken invariant, a leak, a timeout (10 s on one input) or an out-of-memory.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#
# BUILD_DIR (default build-fuzz) is the build made with
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DDOSTOOLS_FUZZERS=ON && cmake --build build-fuzz --target fuzzers
# WORK_DIR (default $BUILD_DIR/fuzz-work) keeps the working corpora, the logs and the inputs
# that failed (artifacts/<target>-crash-..., to run again as: bin/fuzz_<target> <file>).
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
build="${BUILD_DIR:-build-fuzz}"
work="${WORK_DIR:-$build/fuzz-work}"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# The longest input each target is given.
max_len() {
  case "$1" in
    mergeloom_header) echo 1048576 ;;
    mergeloom_convert | mergeloom_run | text_driver | text_readers) echo 16384 ;;
    mergeloom_screen) echo 600 ;;
    *) echo 4096 ;;
  esac
}

mkdir -p "$work/artifacts" "$work/logs"
pids=()
for target in "${targets[@]}"; do
  binary="$build/bin/fuzz_$target"
  if [ ! -x "$binary" ]; then
    echo "run.sh: $binary is missing; build the fuzzers first" >&2
    exit 2
  fi
  mkdir -p "$work/corpus/$target"
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" \
    "$work/corpus/$target" "fuzz/corpus/$target" >"$work/logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/logs/$target.log" | grep -o '[0-9]*$')
    echo "run.sh: $target: clean, ${runs:-?} runs in ${seconds} s"
  else
    echo "run.sh: $target: FINDING, see $work/logs/$target.log" >&2
    grep -E 'invariant broken|^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' \
      "$work/logs/$target.log" >&2
    # Each failing input whole, so that the finding can be reproduced from this log alone:
    #   echo BASE64 | base64 -d > input && bin/fuzz_<target> input
    for artifact in "$work/artifacts/$target-"*; do
      [ -f "$artifact" ] || continue
      echo "run.sh: $target: failing input $artifact ($(wc -c <"$artifact") bytes), base64:" >&2
      base64 -w0 "$artifact" >&2
      echo >&2
    done
    status=1
  fi
done
exit "$status"
