#!/usr/bin/env bash
# Times the installer stand-in against msiextract on one package built here with wixl (10,000
# files, about 150 MB, in 100 folders): install through the executor against msiextract of the
# same package (aim <= 1.2x), and the removal against the same msiextract time (aim <= 0.5x).
# Pairs alternate; the median of the per-pair ratios is printed with the machine's load before
# and after (both tools write to the same disk, so a busy machine moves the figures).
# WYX_BENCH_FILES and WYX_BENCH_RUNS change the file count and the number of pairs.
set -euo pipefail
build=${1:-build}
files=${WYX_BENCH_FILES:-10000}
runs=${WYX_BENCH_RUNS:-3}
cmake --build "$build" -j4 --target wyxdev >/dev/null
wyxdev=$(realpath "$build/apps/wyxdev/wyxdev")
work=$(mktemp -d "${TMPDIR:-/tmp}/wyxmsibench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The product: random (so incompressible) files of 15 KB in folders of 100.
mkdir src
head -c $((files * 15360)) /dev/urandom | split -b 15360 -a 5 -d - src/f
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">'
  echo '<Product Id="B0B0B0B0-1111-2222-3333-444444444444" Name="Bench" Language="1033" Version="1.0.0"'
  echo '  Manufacturer="Bench" UpgradeCode="B1B1B1B1-1111-2222-3333-444444444444">'
  echo '<Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>'
  echo '<Media Id="1" Cabinet="bench.cab" EmbedCab="yes"/>'
  echo '<Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder"><Directory Id="INSTALLDIR" Name="Bench">'
  i=0
  comps=()
  for f in src/f*; do
    if (( i % 100 == 0 )); then
      (( i > 0 )) && echo '</Component></Directory>'
      d=$((i / 100))
      printf '<Directory Id="D%d" Name="d%d"><Component Id="C%d" Guid="B2B2B2B2-0000-0000-0000-%012d">\n' "$d" "$d" "$d" "$d"
      comps+=("C$d")
    fi
    printf '<File Id="F%d" Name="%s" Source="%s"/>\n' "$i" "${f#src/}" "$f"
    i=$((i + 1))
  done
  echo '</Component></Directory>'
  echo '</Directory></Directory></Directory>'
  echo '<Feature Id="All" Level="1">'
  for c in "${comps[@]}"; do echo "<ComponentRef Id=\"$c\"/>"; done
  echo '</Feature></Product></Wix>'
} > bench.wxs
wixl -o bench.msi bench.wxs
echo "package: $files files, $(du -m bench.msi | cut -f1) MB"
# The sources and the package are written to disk before the pairs, so that their write-back
# does not land inside a timed run.
rm -rf src
sync

now() { date +%s%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load before: $(load) on $(nproc) processors"
ratios_install=()
ratios_remove=()
for ((r = 1; r <= runs; r++)); do
  # The two tools take turns going first, and each starts once the files before it are on the
  # disk, so that neither pays for the other's write-back. The removal follows straight on the
  # install, its files still in the page cache: once they are on the disk, removing them costs
  # what `rm -rf` of the same tree costs (on a disk mounted with discard about three times
  # msiextract's time), for any tool.
  rm -rf out root
  sync
  export WYX_ROOT=$work/root
  if (( r % 2 )); then
    t0=$(now); msiextract -C out bench.msi >/dev/null; t1=$(now)
    sync
  fi
  t2=$(now); "$wyxdev" msi install -q bench.msi >/dev/null; t3=$(now)
  t4=$(now); "$wyxdev" msi remove -q bench.msi >/dev/null; t5=$(now)
  if (( r % 2 == 0 )); then
    sync
    t0=$(now); msiextract -C out bench.msi >/dev/null; t1=$(now)
  fi
  unset WYX_ROOT
  extract=$(( (t1 - t0) / 1000000 )); install=$(( (t3 - t2) / 1000000 )); remove=$(( (t5 - t4) / 1000000 ))
  echo "pair $r: msiextract ${extract} ms, install ${install} ms, removal ${remove} ms"
  ratios_install+=("$(awk -v a="$install" -v b="$extract" 'BEGIN { printf "%.3f", a / b }')")
  ratios_remove+=("$(awk -v a="$remove" -v b="$extract" 'BEGIN { printf "%.3f", a / b }')")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "install / msiextract: median $(median "${ratios_install[@]}")x (aim <= 1.2x)"
echo "removal / msiextract: median $(median "${ratios_remove[@]}")x (aim <= 0.5x)"
echo "load after: $(load)"
