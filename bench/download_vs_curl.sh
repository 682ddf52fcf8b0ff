#!/usr/bin/env bash
# Downloads the same 512 MB file from the loopback test server with WebDownloader (both paths)
# and with curl -o, paired in one run, and prints the throughput ratios (aim: 0.9 or more), then
# what a resumed download sent against what the file lacked. WYX_BENCH_DOWNLOAD_MB changes the size.
set -euo pipefail
build=${1:-build}
bench=$build/bench/bench_download
cmake --build "$build" -j4 --target bench_download >/dev/null
# One run per benchmark: the CSV report wants the same counters in every row.
out=$("$bench" --benchmark_filter=BM_DownloadVsCurl --benchmark_format=csv 2>/dev/null
      "$bench" --benchmark_filter=BM_ResumeSendsOnlyTheMissingBytes --benchmark_format=csv 2>/dev/null)
echo "$out" | awk -F, '
  /^name,/ { delete col; for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
  /BM_DownloadVsCurl\/1/ { printf "lightweight: %.0f MB/s, curl -o %.0f MB/s, ratio %.3f (aim >= 0.9)\n", $col["wyx_MBps"], $col["curl_MBps"], $col["throughput_ratio"] }
  /BM_DownloadVsCurl\/0/ { printf "HTTP client: %.0f MB/s, curl -o %.0f MB/s, ratio %.3f (aim >= 0.9)\n", $col["wyx_MBps"], $col["curl_MBps"], $col["throughput_ratio"] }
  /BM_ResumeSendsOnlyTheMissingBytes\/1/ { printf "resume, lightweight: %s bytes sent for %s missing, %d more than missing\n", $col["sent_bytes"], $col["missing_bytes"], $col["extra_bytes"] }
  /BM_ResumeSendsOnlyTheMissingBytes\/0/ { printf "resume, HTTP client: %s bytes sent for %s missing, %d more than missing (aim: 2048)\n", $col["sent_bytes"], $col["missing_bytes"], $col["extra_bytes"] }'
