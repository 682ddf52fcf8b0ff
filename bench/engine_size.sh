#!/usr/bin/env bash
# What the engine's size is made of: the stripped engine (the image wyxpack packs) by component,
# from the symbols of the unstripped one (nm -S, each symbol's source file from its line
# information) grouped by source folder or library, and the loader's and unwinder's tables by
# section; then the sample setup's folder as wyxpack writes it, file by file. Both are Markdown
# tables, as the README shows them.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" -j4 --target wyxstub wyxpack wyx_archive sample_package >/dev/null  # wyxstub brings its modules

engine=$build/apps/wyxstub/wyxstub
stripped=$build/apps/wyxstub/wyxstub-stripped
sqlite_archive=$(sed -n 's/^WYX_SQLITE_STATIC:FILEPATH=//p' "$build/CMakeCache.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/wyx-engine-size.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The sections of the stripped image: name, type, address and size (decimal).
# (awk may read no hexadecimal: bash's printf converts.)
while read -r name type addr size; do
  printf '%s %s %d %d\n' "$name" "$type" "$addr" "$size"
done < <(readelf -SW "$stripped" | sed -n 's/^ *\[ *[0-9]*\] *//p' |
  awk '$1 ~ /^\./ { print $1, $2, "0x" $3, "0x" $5 }') >"$work/sections"

# Names that only SQLite's archive defines: its code carries no line information.
if [[ -n $sqlite_archive && -f $sqlite_archive ]]; then
  nm --defined-only "$sqlite_archive" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u >"$work/sqlite_names"
else
  : >"$work/sqlite_names"
fi
nm -t d -S -l --defined-only "$engine" >"$work/symbols"

awk -v total="$(stat -c %s "$stripped")" '
  FILENAME == ARGV[1] { sqlite[$1] = 1; next }
  FILENAME == ARGV[2] {
    n++; sname[n] = $1; stype[n] = $2; saddr[n] = $3; ssize[n] = $4
    next
  }
  function section_of(a,   i) {
    for (i = 1; i <= n; i++) if (saddr[i] <= a && a < saddr[i] + ssize[i]) return i
    return 0
  }
  function component(path, name,   rel, parts, k) {
    if (path == "") {
      if (name ~ /^wyx_carried_iis_wrapper/) return "the carried IIS wrapper library"
      if (name in sqlite) return "SQLite"
      return "type information, vtables and the rest without a source line"
    }
    sub(/:[0-9]+$/, "", path)
    if (path ~ /^\/usr\/include\/c\+\+\//) return "libstdc++ (templates and inline code)"
    if (path ~ /^\/usr\//) return "system headers"
    rel = path
    while (match(rel, /\/\.\.\//)) rel = substr(rel, RSTART + RLENGTH)
    k = split(rel, parts, "/")
    if (k > 2 && parts[1] ~ /^(platform|engine|apps|statement)$/) return parts[1] "/" parts[2]
    return parts[1]
  }
  {
    # address size type name [TAB file:line]; one entry per address (aliases share theirs)
    split($0, field, "\t")
    split(field[1], w, " ")
    addr = w[1] + 0; size = w[2] + 0; name = w[4]
    if (size == 0 || (addr in seen)) next
    seen[addr] = 1
    s = section_of(addr)
    if (s == 0 || stype[s] == "NOBITS") next
    c = component(field[2], name)
    if (sname[s] ~ /^\.(text|init|fini)/) code[c] += size; else data[c] += size
    sum[c] += size; placed += size; named[s] += size
  }
  END {
    for (i = 1; i <= n; i++) {
      sec = sname[i]
      if (stype[i] == "NOBITS") continue
      bytes = ssize[i]
      if (sec ~ /^\.(eh_frame|eh_frame_hdr|gcc_except_table)$/) g = "unwind tables (exceptions)"
      else if (sec ~ /^\.(dynsym|dynstr|gnu\.hash|gnu\.version|gnu\.version_r|rela\.dyn|rela\.plt|plt|plt\.got|got|got\.plt|dynamic|interp)$/)
        g = "exported symbols and relocations"
      else if (sec ~ /^\.(symtab|strtab)$/) g = "the symbol table of every function"
      else if (sec ~ /^\.rodata/) { g = "string literals and other unnamed constants"; bytes -= named[i] }
      else continue
      sum[g] += bytes; data[g] += bytes; placed += bytes
    }
    rest = total - placed
    printf "| component | code | data | total | share |\n|---|---:|---:|---:|---:|\n"
    for (c in sum) order[c] = sum[c]
    while (1) {
      best = ""; for (c in order) if (best == "" || order[c] > order[best]) best = c
      if (best == "") break
      printf "| %s | %d | %d | %d | %.1f%% |\n", best, code[best], data[best], sum[best], 100 * sum[best] / total
      delete order[best]
    }
    printf "| headers, padding and the rest | | | %d | %.1f%% |\n", rest, 100 * rest / total
    printf "| **the stripped engine** | | | **%d** | |\n", total
    printf "\nthe stripped engine: %d bytes (aim: under 5000000)\n", total
  }
' "$work/sqlite_names" "$work/sections" "$work/symbols"

# The sample setup's folder, as a web setup's user downloads it.
mkdir -p "$work/src" "$work/out"
cp "$here/examples/sample/setup.wys" "$build/examples/sample/keyrook.msi" "$work/src/"
cp -r "$here/examples/sample/"{help,service,support} "$work/src/"
"$build/apps/wyxpack/wyxpack" "$work/src/setup.wys" -o "$work/out/setup" --engine "$stripped" \
  --wyx-lib "$build/platform/archive/wyx.lib" >/dev/null
echo
printf '| the sample setup'"'"'s folder | bytes |\n|---|---:|\n'
(cd "$work/out" && find . -type f -printf '%s %P\n' | sort -rn) |
  awk '{ printf "| %s | %d |\n", $2, $1; all += $1 } END { printf "| **all** | **%d** |\n", all }'
