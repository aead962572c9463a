#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz and runs them side by side, each from its committed corpus for a bounded time
# (FUZZ_SECONDS, 60 unless set). Fails when a target crashes, a sanitizer reports, or an answer
# differs from the target's model; the input that did it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build="$PWD/build-fuzz"
targets=(byte_lookup_fuzz command_tail_fuzz file_names_fuzz file_reading_fuzz file_writing_fuzz
         key_decoder_fuzz upper_case_fuzz)

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

mkdir -p "$build/artifacts"
pids=()
for target in "${targets[@]}"; do
  # New inputs go to a scratch folder; the committed corpus is only read.
  scratch="$build/corpus/$target"
  mkdir -p "$scratch"
  "$build/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$scratch" "$PWD/fuzz/corpus/$target" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${targets[$i]}: $(grep -m1 -o 'Done [0-9]* runs' "$build/${targets[$i]}.log")"
  else
    echo "fuzz ${targets[$i]}: FAILED (log: $build/${targets[$i]}.log)" >&2
    tail -n 40 "$build/${targets[$i]}.log" >&2
    failed=1
  fi
done
exit "$failed"
