#!/usr/bin/env bash
# Start-up time of a setup: a minimal setup (one script line, its package, a support folder of one
# small file) and the sample script with a 1 MB resource archive (its support files and 40 files
# of random bytes), each run silently N times in one warm WYX_ROOT. Each run ends right after RunScript while the
# executor does nothing, so a run's wall time bounds process start -> RunScript from above (it
# also holds the lists' release, the support folder's removal and the process exit). The bare
# engine (exit 13 after reading its own file) shows the floor: process start and loading.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${WYX_BENCH_RUNS:-30}
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" -j4 --target wyxstub wyxpack wyx_archive sample_package >/dev/null  # wyxstub brings its modules

work=$(mktemp -d "${TMPDIR:-/tmp}/wyx-startup-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/support" "$work/out" "$work/root"
cp "$here/examples/sample/setup.wys" "$work/src/"
cp "$build/examples/sample/keyrook.msi" "$work/src/"
cp "$here/examples/sample/support/"* "$work/src/support/"  # the dialogs the script preloads
cp -r "$here/examples/sample/help" "$work/src/"  # the files of the script's help line
cp -r "$here/examples/sample/service" "$work/src/"  # the program of its service line
for i in $(seq 1 40); do head -c 26214 /dev/urandom >"$work/src/support/data$i.bin"; done
"$build/apps/wyxpack/wyxpack" "$work/src/setup.wys" -o "$work/out/setup" \
  --engine "$build/apps/wyxstub/wyxstub-stripped" --wyx-lib "$build/platform/archive/wyx.lib"
res_size=$(stat -c %s "$work/out/setup.res")
# The minimal setup: what every silent run pays before and after its script.
mkdir -p "$work/min/support" "$work/minout"
cp "$build/examples/sample/keyrook.msi" "$work/min/"
echo "Read me." >"$work/min/support/readme.txt"
cat >"$work/min/setup.wys" <<'WYS'
product-code "{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}"
revision-code "{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}"
title "Minimal"
support-folder "support"
package "keyrook.msi"
script
Comment "nothing to do"
WYS
"$build/apps/wyxpack/wyxpack" "$work/min/setup.wys" -o "$work/minout/setup" \
  --engine "$build/apps/wyxstub/wyxstub-stripped" --wyx-lib "$build/platform/archive/wyx.lib"

# Wall and CPU (user + system) milliseconds of each run; prints the medians and the minima.
# The CPU time is the steadier figure on a busy machine.
measure() {
  local label=$1 expect=$2
  shift 2
  local walls=() cpus=() rc
  WYX_ROOT="$work/root" WYX_UI=headless "$@" >/dev/null 2>&1 || true  # warm the root and the cache
  for _ in $(seq 1 "$runs"); do
    set +e
    WYX_ROOT="$work/root" WYX_UI=headless /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null 2>&1
    rc=$?
    set -e
    [[ $rc -eq $expect ]] || { echo "$label: exit status $rc, expected $expect" >&2; exit 1; }
    read -r wall user sys < <(tail -n 1 "$work/time.txt")
    walls+=("$(echo "$wall * 1000" | bc -l)")
    cpus+=("$(echo "($user + $sys) * 1000" | bc -l)")
  done
  mapfile -t w < <(printf '%s\n' "${walls[@]}" | sort -g)
  mapfile -t c < <(printf '%s\n' "${cpus[@]}" | sort -g)
  printf '%-40s wall: median %4.0f ms, min %4.0f ms; cpu: median %4.0f ms, min %4.0f ms (%d runs)\n' "$label" \
    "${w[$((runs / 2))]}" "${w[0]}" "${c[$((runs / 2))]}" "${c[0]}" "$runs"
}

# Microseconds of one run of "$@" (stdout and stderr dropped), checked against its exit status.
run_us() {
  local expect=$1 rc t0 t1
  shift
  t0=$EPOCHREALTIME
  set +e
  # The setting is the shell's own, so that neither side pays for a second program starting.
  WYX_ROOT="$work/root" WYX_UI=${ui:-headless} QT_QPA_PLATFORM=offscreen "$@" >/dev/null 2>&1
  rc=$?
  set -e
  t1=$EPOCHREALTIME
  [[ $rc -eq $expect ]] || { echo "$*: exit status $rc, expected $expect" >&2; exit 1; }
  echo $(( (${t1/./} - ${t0/./}) ))
}

# Paired runs: the silent setup "$@", then `bsdtar -tf` of its resource archive ($res, the
# sample's unless given), alternating; the median of the per-pair ratios.
paired() {
  local ratios=() a b as=() bs=() res=${res:-$work/out/setup.res}
  run_us 0 "$@" >/dev/null
  run_us 0 bsdtar -tf "$res" >/dev/null
  for _ in $(seq 1 "$runs"); do
    a=$(run_us 0 "$@")
    b=$(run_us 0 bsdtar -tf "$res")
    as+=("$a") bs+=("$b")
    ratios+=("$(echo "$a / $b" | bc -l)")
  done
  mapfile -t r < <(printf '%s\n' "${ratios[@]}" | sort -g)
  mapfile -t sa < <(printf '%s\n' "${as[@]}" | sort -g)
  mapfile -t sb < <(printf '%s\n' "${bs[@]}" | sort -g)
  printf '%-40s %6.1f ms vs bsdtar -tf %6.1f ms (medians); median ratio %.2fx (aim <= 1.5x)\n' "$label" \
    "$(echo "${sa[$((runs / 2))]} / 1000" | bc -l)" "$(echo "${sb[$((runs / 2))]} / 1000" | bc -l)" \
    "${r[$((runs / 2))]}"
}

echo "resource archive: $res_size bytes; engine image: $(stat -c %s "$work/out/setup") bytes; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "bare engine (exit 13)" 13 "$build/apps/wyxstub/wyxstub" /s
measure "sample setup, 1 MB .res, whole run" 0 "$work/out/setup" /s
echo "aim: start -> RunScript under 150 ms"
res="$work/minout/setup.res" ui=headless label="minimal silent setup (WYX_UI=headless)" paired "$work/minout/setup" /s
res="$work/minout/setup.res" ui=qt label="minimal silent setup (WYX_UI=qt)" paired "$work/minout/setup" /s
ui=headless label="silent setup (WYX_UI=headless)" paired "$work/out/setup" /s
# With windows chosen, a silent run still loads no GUI library.
ui=qt label="silent setup (WYX_UI=qt)" paired "$work/out/setup" /s
# Initialisers run (one per shared object, some objects more than one) and shared objects mapped
# by a silent run; with windows chosen it must match the headless run. The engine's modules
# (wyxqt.so, wyxmsi.so, wyxnet.so) and the libraries behind them (Qt, libmsi, libgcab, glib,
# libcurl) are loaded only when a run shows a window, installs or downloads: none of them here.
for ui in headless qt; do
  trace=$(WYX_ROOT="$work/root" WYX_UI=$ui QT_QPA_PLATFORM=offscreen LD_DEBUG=files "$work/out/setup" /s 2>&1 || true)
  inits=$(grep -c 'calling init:' <<<"$trace" || true)
  mapfile -t mapped < <(sed -n 's/.*file=\([^ ]*\) .*/\1/p' <<<"$trace" | xargs -r -n1 basename | sort -u)
  heavy=$(printf '%s\n' "${mapped[@]}" | grep -E '^(wyxqt|wyxmsi|wyxnet|libQt6|libmsi|libgcab|libglib|libgio|libgobject|libcurl)' |
    tr '\n' ' ' || true)
  echo "silent run with WYX_UI=$ui: ${#mapped[@]} shared objects mapped, $inits initialisers called;" \
    "module libraries among them: ${heavy:-none}"
  echo "  mapped: ${mapped[*]}"
done
# The system calls of one silent run (strace, when installed): all of them, the stats of path
# resolution and the flushes to disk (the warm root's run: a first run also creates the stores).
if command -v strace >/dev/null; then
  WYX_ROOT="$work/root" WYX_UI=headless strace -f -c -o "$work/strace.txt" "$work/out/setup" /s >/dev/null 2>&1 || true
  calls() { awk -v n="$1" '$NF == n { c = $4 } END { print c + 0 }' "$work/strace.txt"; }
  echo "silent run system calls: $(calls total) in all, $(calls newfstatat) stats, $(calls fsync) fsyncs, $(calls fdatasync) fdatasyncs"
fi
