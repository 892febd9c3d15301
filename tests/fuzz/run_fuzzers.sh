#!/usr/bin/env bash
# Builds the fuzz targets with clang into build/fuzz and runs each for a bounded time on a
# copy of its committed seeds; exits non-zero when any target crashes, leaks, hangs or fails
# one of its checks. Usage: tests/fuzz/run_fuzzers.sh [seconds per target, default 30]
set -uo pipefail

seconds=${1:-30}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/fuzz
compiler=${QLM_FUZZ_CXX:-clang++}

if ! command -v "$compiler" >/dev/null; then
  echo "fuzz: $compiler not found (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 2
fi

mkdir -p "$build"
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$compiler" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 2; }
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log" >&2; exit 2; }

# target:max_len. The scanner gets lines well over 254 characters; the screening a few KB,
# enough for the walk's wider steps; the dictionary reader more than one io_buffer's worth;
# the decoders a few KB, many blocks of their fast paths; the listing parser a few hundred
# lines; the spelling a few lines to learn and a short word; the markup scanners a few KB
# of text; the provider's loader as much
# as the dictionary reader; the word memory a few hundred forms; the language server a few messages, and bodies past its fuzzing
# limit of 4 KB.
targets=(
  dictionary_fuzz:70000
  enchant_loader_fuzz:70000
  line_scanner_fuzz:4096
  mix_command_fuzz:512
  wildcard_fuzz:256
  screening_fuzz:4096
  walk_fuzz:8192
  decoder_fuzz:4096
  listing_fuzz:4096
  spelling_fuzz:1024
  markup_fuzz:4096
  word_memory_fuzz:4096
  lsp_fuzz:16384
)

failed=()
summary=()
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  max_len=${entry##*:}
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  log=$build/$target.log
  # The provider's loader is built only with libenchant-2-dev; CI must have it.
  if [[ $target == enchant_loader_fuzz && ! -x $build/$target ]] && ! pkg-config --exists enchant-2 &&
     [[ ${CI:-} != true ]]; then
    summary+=("$target: skipped, libenchant-2-dev is missing")
    continue
  fi
  if [[ ! -x $build/$target ]]; then
    failed+=("$target")
    summary+=("$target: FAILED, not built")
    continue
  fi
  mkdir -p "$corpus" "$artifacts"
  # The fuzzer adds what it finds to its first folder: a copy, never the committed seeds.
  cp -n "$here/seeds/$target/"* "$corpus/" 2>/dev/null || true

  echo "fuzz: $target for ${seconds}s (max_len $max_len)"
  "$build/$target" "$corpus" \
    -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [[ $status -ne 0 ]]; then
    failed+=("$target")
    summary+=("$target: FAILED (exit $status) after ${runs:-?} executions; see $log and $artifacts")
    grep -E 'ERROR|fuzz check failed|SUMMARY|Test unit written' "$log" | head -20 >&2
  else
    summary+=("$target: ${runs:-?} executions, nothing found")
  fi
done

printf '%s\n' "${summary[@]}"
if [[ ${#failed[@]} -ne 0 ]]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
