#!/usr/bin/env bash
# Times wyx.lib and bsdtar -xf on the same generated 7z archives in one run (100 MB with 5,000
# files, and 1 MB with 40 files) and prints the ratios (aim: at most 1.1).
set -euo pipefail
build=${1:-build}
bench=$build/bench/bench_archive_extract
cmake --build "$build" -j4 --target bench_archive_extract wyx_archive >/dev/null
out=$("$bench" --benchmark_format=csv --benchmark_repetitions="${WYX_BENCH_REPETITIONS:-3}" 2>/dev/null)
echo "$out" | grep -E '_median' | cut -d, -f1,3,5
echo "$out" | awk -F, '
  /BM_Extract_WyxLib.*_median/ { w = $3 }
  /BM_Extract_Bsdtar.*_median/ { b = $3 }
  /BM_ExtractSmall_WyxLib.*_median/ { sw = $3 }
  /BM_ExtractSmall_Bsdtar.*_median/ { sb = $3 }
  END {
    if (w == "" || b == "") { print "no figures"; exit 1 }
    printf "100 MB / 5,000 files: wyx.lib %.1f ms, bsdtar -xf %.1f ms, ratio %.3fx (aim <= 1.1x)\n", w, b, w / b
    if (sw != "" && sb != "")
      printf "1 MB / 40 files:      wyx.lib %.2f ms, bsdtar -xf %.2f ms, ratio %.3fx\n", sw, sb, sw / sb
  }'
