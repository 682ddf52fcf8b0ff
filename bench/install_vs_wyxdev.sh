#!/usr/bin/env bash
# Times a whole setup against the installer stand-in alone: a wyxpack setup whose package holds
# 10,000 files (about 150 MB, in 100 folders, built with wixl) installed silently through the
# engine (script, package edits, installer run, product cache, Uninstall entry) against
# `wyxdev msi install` of the package it ships (its files loose under data\, as the setup's own
# installer run reads them; aim: the whole program adds <= 15%), and both against `msiextract` of
# the package it was built from (its cabinet embedded). Pairs alternate which goes first; the
# medians of the per-pair ratios are printed with the machine's load before and after.
# WYX_BENCH_FILES and WYX_BENCH_RUNS change the file count and the number of pairs.
set -euo pipefail
build=${1:-build}
files=${WYX_BENCH_FILES:-10000}
runs=${WYX_BENCH_RUNS:-3}
cmake --build "$build" -j3 --target wyxdev wyxpack wyxstub >/dev/null
wyxdev=$(realpath "$build/apps/wyxdev/wyxdev")
wyxpack=$(realpath "$build/apps/wyxpack/wyxpack")
wyxlib=$(realpath "$build/platform/archive/wyx.lib")
work=$(mktemp -d "${TMPDIR:-/tmp}/wyxsetupbench.XXXXXX")
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

# The product: random (so incompressible) files of 15 KB in folders of 100, below the folder
# that the script's "Install Files" line chooses (the Directory keyed by its first value).
mkdir -p src/files src/support
head -c $((files * 15360)) /dev/urandom | split -b 15360 -a 5 -d - src/files/f
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">'
  echo '<Product Id="B0B0B0B0-1111-2222-3333-555555555555" Name="Bench" Language="1033" Version="1.0.0"'
  echo '  Manufacturer="Bench" UpgradeCode="B1B1B1B1-1111-2222-3333-555555555555">'
  echo '<Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>'
  echo '<Media Id="1" Cabinet="bench.cab" EmbedCab="yes"/>'
  echo '<Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="P0000BE01_1" Name="Bench">'
  i=0
  comps=()
  for f in src/files/f*; do
    if (( i % 100 == 0 )); then
      (( i > 0 )) && echo '</Component></Directory>'
      d=$((i / 100))
      printf '<Directory Id="D%d" Name="d%d"><Component Id="C%d" Guid="B2B2B2B2-0000-0000-0000-%012d">\n' "$d" "$d" "$d" "$d"
      comps+=("C$d")
    fi
    printf '<File Id="F%d" Name="%s" Source="%s"/>\n' "$i" "${f#src/files/}" "$f"
    i=$((i + 1))
  done
  echo '</Component></Directory>'
  echo '</Directory></Directory>'
  echo '<Feature Id="All" Level="1">'
  for c in "${comps[@]}"; do echo "<ComponentRef Id=\"$c\"/>"; done
  echo '</Feature></Product></Wix>'
} > bench.wxs
wixl -o src/bench.msi bench.wxs
echo "readme" > src/support/readme.txt
cat > src/setup.wys <<'WYS'
product-code "{B0B0B0B0-1111-2222-3333-555555555555}"
revision-code "{B3B3B3B3-1111-2222-3333-555555555555}"
title "Bench"
company "Bench"
version "1.0.0"
support-folder "support"
package "bench.msi"
script
[header "0000BE01"] Install Files "" "" "$TARGETDIR$"
Apply Changes "" "RESULT" "TRUE" "FALSE"
WYS
"$wyxpack" src/setup.wys -o out/setup --wyx-lib "$wyxlib" >/dev/null
echo "package: $files files, $(du -m src/bench.msi | cut -f1) MB; setup: $(du -sm out | cut -f1) MB with its sources under data/"
rm -rf src/files
sync

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
load() { cut -d' ' -f1-3 /proc/loadavg; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Each tool starts on an empty machine, once the files before it are on the disk, so that none
# pays for another's write-back.
fresh() { rm -rf out-x root-setup root-msi; sync; }
run_setup() {
  local t0 t1
  t0=$(now)
  WYX_ROOT=$work/root-setup WYX_UI=headless WYX_EXIT_CODE_FILE=$work/exit.txt \
    out/setup /s 'TARGETDIR=C:\Program Files\Bench\' >/dev/null 2>&1 || true
  t1=$(now)
  [[ $(cat exit.txt 2>/dev/null) == 0 && -e "root-setup/drive_c/Program Files/Bench/d0/f00000" ]] ||
    { echo "the setup did not install (exit code $(cat exit.txt 2>/dev/null))" >&2; exit 1; }
  ms "$t0" "$t1"
}
# The package's sources are the setup's data folder, named as the engine names it (SRCDIR).
srcdir="Z:$(echo "$work/out/data/" | tr / '\\')"
run_msi() {
  local t0 t1
  t0=$(now); WYX_ROOT=$work/root-msi "$wyxdev" msi install -q out/setup.msi "SRCDIR=$srcdir" >/dev/null || true; t1=$(now)
  [[ -n $(find root-msi/drive_c -name f00000 -print -quit 2>/dev/null) ]] ||
    { echo "wyxdev msi install did not install" >&2; exit 1; }
  ms "$t0" "$t1"
}
run_extract() {
  local t0 t1
  t0=$(now); msiextract -C out-x src/bench.msi >/dev/null; t1=$(now)
  ms "$t0" "$t1"
}
echo "load before: $(load) on $(nproc) processors"
r_setup=() r_setup_x=() r_msi_x=()
for ((r = 1; r <= runs; r++)); do
  fresh
  if (( r % 2 )); then
    setup=$(run_setup); sync; msi=$(run_msi)
  else
    msi=$(run_msi); sync; setup=$(run_setup)
  fi
  sync
  extract=$(run_extract)
  echo "pair $r: setup ${setup} ms, wyxdev msi install ${msi} ms, msiextract ${extract} ms"
  r_setup+=("$(ratio "$setup" "$msi")")
  r_setup_x+=("$(ratio "$setup" "$extract")")
  r_msi_x+=("$(ratio "$msi" "$extract")")
done
fresh
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "setup / wyxdev msi install: median $(median "${r_setup[@]}")x (aim <= 1.15x)"
echo "setup / msiextract: median $(median "${r_setup_x[@]}")x"
echo "wyxdev msi install / msiextract: median $(median "${r_msi_x[@]}")x"
echo "load after: $(load)"
