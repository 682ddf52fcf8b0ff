#!/usr/bin/env bash
# Times wyx.lib and bsdtar -xf on the same generated 100 MB, 5,000-file 7z archive in one run
# and prints the ratio (aim: at most 1.1).
set -euo pipefail
build=${1:-build}
bench=$build/bench/bench_archive_extract
[[ -x $bench ]] || cmake --build "$build" -j4 --target bench_archive_extract wyx_archive
out=$("$bench" --benchmark_format=csv --benchmark_repetitions=${WYX_BENCH_REPETITIONS:-3} 2>/dev/null)
echo "$out" | grep -E '^"?BM_' | grep -E '_median|_mean' || echo "$out"
echo "$out" | awk -F, '
  /BM_Extract_WyxLib.*_median/ { w = $3 }
  /BM_Extract_Bsdtar.*_median/ { b = $3 }
  END {
    if (w == "" || b == "") { print "no figures"; exit 1 }
    printf "wyx.lib %.1f ms, bsdtar %.1f ms, ratio %.3fx (aim <= 1.1x)\n", w, b, w / b
  }'
