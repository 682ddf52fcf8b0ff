#!/usr/bin/env bash
# The fixed cost of a silent setup, in two parts. The start-up up to the first script line: a
# minimal setup (its one script line, a Comment, ends the run; its package and a support folder
# of one small file) against `bsdtar -tf` of its resource archive, and the sample's start-up
# (its script with a first line that ends the run, its dialogs preloaded, a 1 MB resource
# archive of its support files and 40 files of random bytes unpacked and removed) for
# information. The whole small install: the sample's silent setup (six files, a shortcut, a
# service, registry values, the product cache and Uninstall entry) against `wyxdev msi install`
# of the same package with the same properties and sources, each on a fresh machine (a copy of
# one prepared WYX_ROOT, made before each run and not timed). The bare engine (exit 13 after
# reading its own file) shows the floor: process start and loading.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${WYX_BENCH_RUNS:-30}
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" -j4 --target wyxstub wyxpack wyxdev wyx_archive sample_package >/dev/null  # wyxstub brings its modules
wyxpack() { "$build/apps/wyxpack/wyxpack" "$@" --engine "$build/apps/wyxstub/wyxstub-stripped" --wyx-lib "$build/platform/archive/wyx.lib" >/dev/null; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wyx-startup-bench.XXXXXX")
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
# The sample as it ships, for the whole install.
mkdir -p "$work/sample/support" "$work/sampleout"
cp "$here/examples/sample/setup.wys" "$work/sample/"
cp "$build/examples/sample/keyrook.msi" "$work/sample/"
cp "$here/examples/sample/support/"* "$work/sample/support/"  # the dialogs the script preloads
cp -r "$here/examples/sample/help" "$work/sample/"  # the files of the script's help line
cp -r "$here/examples/sample/service" "$work/sample/"  # the program of its service line
wyxpack "$work/sample/setup.wys" -o "$work/sampleout/setup"
# The sample's start-up: the same script, ended by its first line, with 1 MB more to unpack.
cp -r "$work/sample" "$work/src"
mkdir -p "$work/out"
for i in $(seq 1 40); do head -c 26214 /dev/urandom >"$work/src/support/data$i.bin"; done
sed -i '0,/^script$/s//script\nTerminate with Exit Code "0"/' "$work/src/setup.wys"
wyxpack "$work/src/setup.wys" -o "$work/out/setup"
res_size=$(stat -c %s "$work/out/setup.res")
# The minimal setup: what every silent run pays before its first line and after its last.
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
wyxpack "$work/min/setup.wys" -o "$work/minout/setup"
# The machine every install starts on: its stores made, no product installed.
mkdir -p "$work/root"
WYX_ROOT="$work/prepared" "$build/apps/wyxdev/wyxdev" msi products >/dev/null

TIMEFORMAT='%3R %3U %3S'  # what `time` prints: wall, user and system seconds
ms() { echo "$1 / 1000" | bc -l; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Wall and CPU (user + system) milliseconds of each run in the warm root; prints the medians and
# the minima. The CPU time is the steadier figure on a busy machine.
measure() {
  local label=$1 expect=$2
  shift 2
  local walls=() cpus=() rc
  WYX_ROOT="$work/root" WYX_UI=headless "$@" >/dev/null 2>&1 || true  # warm the root and the cache
  for _ in $(seq 1 "$runs"); do
    set +e
    # The shell's own timer (to the millisecond; TIMEFORMAT below), which starts no program.
    { time WYX_ROOT="$work/root" WYX_UI=headless "$@" >/dev/null 2>&1; } 2>"$work/time.txt"
    rc=$?
    set -e
    [[ $rc -eq $expect ]] || { echo "$label: exit status $rc, expected $expect" >&2; exit 1; }
    read -r wall user sys <"$work/time.txt"
    walls+=("$(echo "$wall * 1000" | bc -l)")
    cpus+=("$(echo "($user + $sys) * 1000" | bc -l)")
  done
  mapfile -t w < <(printf '%s\n' "${walls[@]}" | sort -g)
  mapfile -t c < <(printf '%s\n' "${cpus[@]}" | sort -g)
  printf '%-44s wall: median %4.1f ms, min %4.1f ms; cpu: median %4.1f ms, min %4.1f ms (%d runs)\n' "$label" \
    "${w[$((runs / 2))]}" "${w[0]}" "${c[$((runs / 2))]}" "${c[0]}" "$runs"
}

# Microseconds of one run of "$@" (stdout and stderr dropped) in the warm root, checked against
# its exit status.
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

# Paired runs: the silent setup "$@", then `bsdtar -tf` of its resource archive ($res),
# alternating; the median of the per-pair ratios.
paired() {
  local ratios=() a b as=() bs=()
  run_us 0 "$@" >/dev/null
  run_us 0 bsdtar -tf "$res" >/dev/null
  for _ in $(seq 1 "$runs"); do
    a=$(run_us 0 "$@")
    b=$(run_us 0 bsdtar -tf "$res")
    as+=("$a") bs+=("$b")
    ratios+=("$(echo "$a / $b" | bc -l)")
  done
  printf '%-44s %6.1f ms vs bsdtar -tf %6.1f ms (medians); median ratio %.2fx%s\n' "$label" \
    "$(ms "$(median "${as[@]}")")" "$(ms "$(median "${bs[@]}")")" "$(median "${ratios[@]}")" "${aim:-}"
}

# One run of "$@" on a fresh copy of the prepared machine at $work/fresh (the copy and the flush
# of what came before are not timed): prints its wall and CPU (user + system, its children's
# included) microseconds, after checking the exit status and that the product's program was
# installed.
fresh_run() {
  local rc wall user sys
  rm -rf "$work/fresh"
  cp -a "$work/prepared" "$work/fresh"
  sync
  set +e
  { time WYX_ROOT="$work/fresh" WYX_UI=headless "$@" >/dev/null 2>&1; } 2>"$work/time.txt"
  rc=$?
  set -e
  [[ $rc -eq 0 && -e "$work/fresh/drive_c/Program Files/Brenlow/Keyrook/keyrook.sh" ]] ||
    { echo "$1: did not install (exit status $rc)" >&2; exit 1; }
  read -r wall user sys <"$work/time.txt"
  echo "$(echo "$wall * 1000000 / 1" | bc) $(echo "($user + $sys) * 1000000 / 1" | bc)"
}

echo "resource archive: $res_size bytes; engine image: $(stat -c %s "$work/out/setup") bytes;" \
  "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
measure "bare engine (exit 13)" 13 "$build/apps/wyxstub/wyxstub" /s

echo "start-up to the first script line (the run ends there):"
res="$work/minout/setup.res" ui=headless aim=" (aim <= 1.5x)" label="  minimal setup (WYX_UI=headless)" \
  paired "$work/minout/setup" /s
res="$work/minout/setup.res" ui=qt aim=" (aim <= 1.5x)" label="  minimal setup (WYX_UI=qt)" \
  paired "$work/minout/setup" /s
res="$work/out/setup.res" ui=headless label="  sample setup, 1 MB .res (for information)" paired "$work/out/setup" /s

# The whole install: the sample setup and `wyxdev msi install` of its package, each on a fresh
# machine, alternating which goes first. The installer call gets what the setup's run gives it:
# the tracked lines' properties the setup queues (its property log, as the product cache keeps
# it), the setup's own properties and its data folder as the sources.
fresh_run "$work/sampleout/setup" /s >/dev/null
mapfile -t logged < <(tr -d '\r' <"$work/fresh/drive_c/ProgramData/{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}/setup.par" |
  paste - - | awk -F'\t' '{ v[$1] = $2; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
    END { for (i = 1; i <= n; i++) print order[i] "=\"" v[order[i]] "\"" }')  # quoted: paths hold blanks
srcdir="Z:$(echo "$work/sampleout/data/" | tr / '\\')"
msi_install=("$build/apps/wyxdev/wyxdev" msi install -q "$work/sampleout/setup.msi" "${logged[@]}" ADDLOCAL=ALL ALLUSERS=1
  ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 "SRCDIR=$srcdir" REBOOT=R)
fresh_run "${msi_install[@]}" >/dev/null
walls=() cpus=() mwalls=() mcpus=() ratios=()
for ((r = 1; r <= runs; r++)); do
  if ((r % 2)); then
    read -r sw sc < <(fresh_run "$work/sampleout/setup" /s)
    read -r mw mc < <(fresh_run "${msi_install[@]}")
  else
    read -r mw mc < <(fresh_run "${msi_install[@]}")
    read -r sw sc < <(fresh_run "$work/sampleout/setup" /s)
  fi
  walls+=("$sw") cpus+=("$sc") mwalls+=("$mw") mcpus+=("$mc")
  ratios+=("$(echo "$sw / $mw" | bc -l)")
done
echo "the whole small install, each on a fresh machine (load average: $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '  %-42s wall: median %5.1f ms, min %5.1f ms; cpu: median %5.1f ms (aim: <= 80 ms wall on a quiet machine)\n' \
  "sample silent setup" "$(ms "$(median "${walls[@]}")")" "$(ms "$(printf '%s\n' "${walls[@]}" | sort -g | head -n 1)")" \
  "$(ms "$(median "${cpus[@]}")")"
printf '  %-42s wall: median %5.1f ms, min %5.1f ms; cpu: median %5.1f ms\n' "wyxdev msi install of its package" \
  "$(ms "$(median "${mwalls[@]}")")" "$(ms "$(printf '%s\n' "${mwalls[@]}" | sort -g | head -n 1)")" \
  "$(ms "$(median "${mcpus[@]}")")"
printf '  setup / wyxdev msi install: median ratio %.2fx (aim <= 1.3x)\n' "$(median "${ratios[@]}")"

# Initialisers run (one per shared object, some objects more than one) and shared objects mapped
# by the engine's process in a silent run that installs nothing (the sample's start-up); with
# windows chosen it must match the headless run. The engine's window and download modules
# (wyxqt.so, wyxnet.so) and the libraries behind the modules (Qt, libmsi, libgcab, glib, libcurl)
# are loaded only when a run shows a window, installs or downloads: none of them here. The
# sample's script has an "Apply Changes" line, so its installer module (wyxmsi.so, which links
# none of those libraries) is loaded at the start, and the executor's process that the module
# starts beside the run (and that maps libmsi) is left out of the count.
for ui in headless qt; do
  trace=$(WYX_ROOT="$work/root" WYX_UI=$ui QT_QPA_PLATFORM=offscreen LD_DEBUG=files "$work/out/setup" /s 2>&1 || true)
  engine=$(sed -n 's/^ *\([0-9]*\):.*/\1/p' <<<"$trace" | head -n 1)
  own=$(grep -E "^ *$engine:" <<<"$trace" || true)
  inits=$(grep -c 'calling init:' <<<"$own" || true)
  mapfile -t mapped < <(sed -n 's/.*file=\([^ ]*\) .*/\1/p' <<<"$own" | xargs -r -n1 basename | sort -u)
  heavy=$(printf '%s\n' "${mapped[@]}" | grep -E '^(wyxqt|wyxnet|libQt6|libmsi|libgcab|libglib|libgio|libgobject|libcurl)' |
    tr '\n' ' ' || true)
  ahead=$(printf '%s\n' "${mapped[@]}" | grep -qx 'wyxmsi.so' && echo "loaded ahead" || echo "not loaded")
  echo "silent run with WYX_UI=$ui: ${#mapped[@]} shared objects mapped, $inits initialisers called;" \
    "module libraries among them: ${heavy:-none}; the installer module: $ahead"
  echo "  mapped: ${mapped[*]}"
done
# The system calls of one sample silent install on a fresh machine (strace, when installed),
# its child processes included: all of them, the stats of path resolution, the flushes to disk,
# and the waits that ended on their timer rather than on what they waited for (a poll with a
# timeout that timed out, a timed futex wait, a sleep).
if command -v strace >/dev/null; then
  rm -rf "$work/fresh"
  cp -a "$work/prepared" "$work/fresh"
  WYX_ROOT="$work/fresh" WYX_UI=headless strace -f -c -o "$work/strace.txt" "$work/sampleout/setup" /s >/dev/null 2>&1 || true
  calls() { awk -v n="$1" '$NF == n { c = $4 } END { print c + 0 }' "$work/strace.txt"; }
  rm -rf "$work/fresh"
  cp -a "$work/prepared" "$work/fresh"
  # One file per thread, so that no call is split by another thread's.
  mkdir -p "$work/waits"
  WYX_ROOT="$work/fresh" WYX_UI=headless strace -ff -o "$work/waits/t" \
    -e trace=poll,ppoll,select,pselect6,epoll_wait,futex,nanosleep,clock_nanosleep "$work/sampleout/setup" /s >/dev/null 2>&1 || true
  polls=$(cat "$work/waits/"* | grep -E '^(p?poll|p?select6?|epoll_wait)\(' | grep '= 0 (Timeout)' | grep -cvE ', 0\) += 0' || true)
  futexes=$(cat "$work/waits/"* | grep -c 'ETIMEDOUT' || true)
  sleeps=$(cat "$work/waits/"* | grep -cE '^(clock_)?nanosleep\(' || true)
  echo "sample silent install system calls: $(calls total) in all, $(calls newfstatat) stats," \
    "$(calls fsync) fsyncs, $(calls fdatasync) fdatasyncs; polls that timed out: $polls, sleeps: $sleeps," \
    "timed futex waits that reached their time: $futexes"
fi
