#!/usr/bin/env bash
# Builds the Keyrook sample setup with wyxpack into a temporary folder and installs Keyrook with it
# on a temporary machine (WYX_ROOT), headless as a user would (answers.txt beside this script),
# showing the pages and what the install left on drive C:, in the registry and in the product
# cache; then changes, repairs and removes it with the cached engine as the Programs list starts it
# (the maintenance page, the removal's confirmation and progress, the last page of each road) and
# shows what the removal left; then installs silently
# with a trace log on a second machine, and runs the wizard in German on a third.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for f in apps/wyxpack/wyxpack apps/wyxstub/wyxstub-stripped platform/archive/wyx.lib examples/sample/keyrook.msi; do
  [[ -e $build/$f ]] || { echo "demo: $build/$f is missing; run ./build.sh build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wyx-demo.XXXXXX")
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
# The engine lower-cases the "/l=" value; its Windows paths find the folder in any letter case.
trace_dir=$work

mkdir -p "$work/src" "$work/out"
cp "$here/setup.wys" "$work/src/"
cp -r "$here/help" "$work/src/"
cp -r "$here/service" "$work/src/"
cp -r "$here/support" "$work/src/"
cp "$build/examples/sample/keyrook.msi" "$work/src/"

echo "== Building the setup with wyxpack"
echo "\$ wyxpack setup.wys -o out/setup   (the engine: wyxstub-stripped, and its wyx.lib)"
(cd "$work/src" && "$build/apps/wyxpack/wyxpack" setup.wys -o ../out/setup)
(cd "$work/out" && ls -l)

# show_machine ROOT: what a run left on drive C: (beside the folders every machine has), in the
# registry (the product's keys, through wyxdev reg), in the service manager and in the product cache.
show_machine() {
  local root=$1 cache
  echo "Drive C: (the product's folder, its Start-menu shortcut, the pinned items):"
  local left
  left=$(cd "$root/drive_c" && find . -mindepth 1 \( -path "./Program Files/Common Files" -o -path ./Windows \
    -o -path "./Program Files (x86)" -o -path ./ProgramData \) -prune -o \( -type f -o -type l \) -print |
    { grep -v -e '/AppData/Local/Temp/' -e '/AppData/Local/{' -e '/desktop.ini$' || true; } | sed 's|^\./||' | sort)
  if [[ -n $left ]]; then sed 's/^/  /' <<<"$left"; else echo "  (nothing of Keyrook)"; fi
  if [[ -f $root/drive_c/Tools/Brenlow/Keyrook/keyrook.ini ]]; then
    echo "  keyrook.ini: $(tr -d '\r' <"$root/drive_c/Tools/Brenlow/Keyrook/keyrook.ini" | paste -sd' ')"
  fi
  echo "Registry (wyxdev reg query KEY; the product's keys in either hive):"
  local key hive found=0
  for key in 'Software\Brenlow\Keyrook' 'Environment' 'Software\Classes\.kyr' \
             'Software\Classes\Keyrook.Document' 'Software\Classes\Keyrook.Document\shell\open\command' \
             'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Keyrook' \
             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" \
             "SOFTWARE\\Telvorin\\Quorvane\\Ident.Cache\\$product"; do
    for hive in HKCU HKLM; do
      local out
      out=$(WYX_ROOT=$root "$build/apps/wyxdev/wyxdev" reg query "$hive\\$key" 2>/dev/null) || continue
      # The environment key holds the machine's own values too: only Keyrook's.
      if [[ $key == Environment ]]; then
        out=$(sed -e ':a' -e '/\\$/N; s/\\\n *//; ta' <<<"$out" | grep KEYROOK) || continue
        # REGEDIT4 writes an expandable string as hexadecimal bytes: shown as its text here.
        if [[ $out == *'=hex(2):'* ]]; then
          out="${out%%=*}=(REG_EXPAND_SZ) \"$(tr -d ',' <<<"${out#*hex(2):}" | xxd -r -p | tr -d '\0')\""
        fi
      fi
      # Of the installer's own entry only what names the cached engine; no empty values.
      [[ $key == *"Uninstall\\$product" ]] && out=$(grep '^"UninstallString"' <<<"$out")
      out=$(grep -v '=""$' <<<"$out")
      echo "  $hive\\$key"
      sed 's/^/    /' <<<"$out"
      found=1
    done
  done
  (( found )) || echo "  (no key or value of Keyrook)"
  echo "Services (wyxdev services KeyrookAgent; the machine's own ones are Schedule and LanmanServer):"
  WYX_ROOT=$root "$build/apps/wyxdev/wyxdev" services KeyrookAgent 2>/dev/null | sed 's/^/  /' ||
    echo "  (no service of Keyrook)"
  cache=$(find_cache "$root")
  echo "Product cache (the cached engine, its package and modules, the state, property, pin and instance files):"
  if [[ -n $cache ]]; then
    echo "  ${cache#"$root/"}:"
    (cd "$cache" && ls -A | sed 's/^/    /')
    echo "    setup.par, the properties the script queued for the package (each line's switch A<id> and"
    echo "    its values P<id>_n; the switches start FALSE), as NAME=VALUE:"
    tr -d '\r' <"$cache/setup.par" | paste -d= - - | grep -v '=FALSE$' | sed 's/^/      /' || true
  else
    echo "  (no cache folder of the revision $revision)"
  fi
}
# find_cache ROOT: the product cache folder of the sample's revision ("" when there is none).
find_cache() { find "$1/drive_c" -maxdepth 5 -type d -name "$revision" -print -quit; }
product='{2F0B6C1A-5D7E-4C3B-9A81-0E4F6D2C7B19}'
revision='{9C4E1B7D-3A2F-4E6C-8B05-D1F7A3E9C642}'

# The language form comes first: its answer, then the pages' answers.
printf 'choose LangCombo English\nclick BitBtn1\n' | cat - "$here/answers.txt" >"$work/answers-en.txt"
printf 'choose LangCombo German\nclick BitBtn1\n' | cat - "$here/answers.txt" >"$work/answers-de.txt"

# run_setup N PROGRAM [ANSWERS] [ARGS...]: PROGRAM headless in WYX_ROOT root<N> (one machine per
# N), with journal<N>.txt, exit-code<N>.txt and variables<N>.txt beside it.
run_setup() {
  local n=$1 program=$2 answers=$3 status
  shift 3
  local env=(WYX_ROOT="$work/root$n" WYX_UI=headless WYX_UI_JOURNAL="$work/journal$n.txt"
    WYX_EXIT_CODE_FILE="$work/exit-code$n.txt" WYX_VARIABLES_DUMP="$work/variables$n.txt")
  [[ -n $answers ]] && env+=(WYX_UI_SCRIPT="$answers")
  mkdir -p "$work/root$n"
  rm -f "$work/journal$n.txt" "$work/exit-code$n.txt" "$work/variables$n.txt"
  set +e
  env "${env[@]}" "$program" "$@"
  status=$?
  set -e
  echo "exit status: $status; full exit code: $(cat "$work/exit-code$n.txt" 2>/dev/null || echo none)"
}
vars() { grep -E "^($2)=" "$work/variables$1.txt" 2>/dev/null || echo "(no dump)"; }

echo
echo "== Installing it as a user would: setup   (headless; answers: the language form's, then answers.txt)"
echo "(the answers choose the folder C:\\Tools and make the help files unavailable)"
sed 's/^/  /' "$work/answers-en.txt"
run_setup 2 "$work/out/setup" "$work/answers-en.txt"
echo "The pages shown, the user's events and the boxes (the headless journal):"
sed 's/^/  /' "$work/journal2.txt" 2>/dev/null || echo "  (no journal)"
echo "What the pages and the installer run wrote (script variables at the end of the run):"
vars 2 'ACCEPTLICENCE|TARGETDIR|HELPFILES|RESULT|INSTALLRESULT|FINISHTEXT|LASTERROR' | sed 's/^/  /'
echo "(all variables: $(wc -l <"$work/variables2.txt" 2>/dev/null || echo 0) lines; a backslash is shown doubled)"

echo
echo "== What the install left"
show_machine "$work/root2"

cache=$(find_cache "$work/root2")
# pages N: the pages run N showed, in order, and what the script's variables made them say.
pages() {
  echo "The pages: $(grep -E '^FORM' "$work/journal$1.txt" 2>/dev/null | cut -f2 | grep -v -e SetupInit -e SetupSplash | paste -sd' ')"
  vars "$1" 'MAINTENANCE|MODIFY|REPAIR|REMOVE|READYTITLE|READYTEXT|READYBUTTON|WORKTITLE|INSTALLRESULT|FINISHTEXT|LASTERROR' |
    sed 's/^/  /'
}
echo
echo "== Changing it as the Programs list's Change does: the cached engine without arguments"
echo "\$ \"${cache#"$work/root2/"}/setup\""
echo "(headless: Modify on the maintenance page, the help files added through the feature menu, the"
echo "sources browser pointed at the setup's folder)"
printf 'click Next\nchoose FeatureTree Help\nclick FeatureTree\nmenu Entire feature will be installed on local hard drive\nclick Next\nclick Next\nfolder %s\n' \
  "$work/out" >"$work/answers-modify.txt"
run_setup 2 "$cache/setup" "$work/answers-modify.txt"
pages 2
echo "  Help files: $(cd "$work/root2/drive_c/Tools/Brenlow/Keyrook/Help" 2>/dev/null && ls | paste -sd' ' || echo none)"

echo
echo "== Repairing it: README.txt deleted, then Repair on the maintenance page"
rm -f "$work/root2/drive_c/Tools/Brenlow/Keyrook/README.txt"
printf 'click Repair\nclick Next\nclick Next\nfolder %s\n' "$work/out" >"$work/answers-repair.txt"
run_setup 2 "$cache/setup" "$work/answers-repair.txt"
pages 2
echo "  README.txt: $([[ -f $work/root2/drive_c/Tools/Brenlow/Keyrook/README.txt ]] && echo "back" || echo "still missing")"

echo
echo "== Removing it as the Uninstall entry does, started as the Programs list starts it (not silent):"
echo "\$ \"${cache#"$work/root2/"}/setup\" REMOVE=TRUE MODIFY=FALSE"
echo "(each page answered with its default button)"
: >"$work/answers-none.txt"
run_setup 2 "$cache/setup" "$work/answers-none.txt" REMOVE=TRUE MODIFY=FALSE
pages 2

echo
echo "== What the removal left"
show_machine "$work/root2"

echo
echo "== The same setup silently: setup /s /l=trace.log   (a fresh machine; every page goes on with Next)"
run_setup 1 "$work/out/setup" "" /s "/l=$trace_dir/trace.log"
vars 1 'TARGETDIR|HELPFILES|INSTALLRESULT|FINISHTEXT' | sed 's/^/  /'
echo "Message boxes and forms: $(if [[ -s $work/journal1.txt ]]; then cat "$work/journal1.txt"; else echo "none (silent)"; fi)"
if [[ -f $trace_dir/trace.log ]]; then
  # The engine writes UTF-16LE; the installer appends its own log in 8-bit text after the engine's
  # header block, as it does on Windows: each part is shown in its own encoding.
  log=$trace_dir/trace.log
  from=$(grep -abo '=== Logging started' "$log" | head -n 1 | cut -d: -f1 || true)
  to=$(grep -abo '=== Logging stopped[^=]*===' "$log" | tail -n 1 | awk -F: '{ print $1 + length($0) - length($1) - 1 + 2 }' || true)
  engine_part() {
    if [[ -n $from && -n $to ]]; then { head -c "$from" "$log"; tail -c +"$((to + 1))" "$log"; }; else cat "$log"; fi |
      iconv -f UTF-16LE -t UTF-8 | tr -d '\r'
  }
  echo "The trace: the phases the engine went through, each opened and closed (a failing run stops"
  echo "after the opening tag of the phase that failed):"
  engine_part | sed -n 's/^ *<\([A-Za-z]*\)>$/\1/p' | paste -sd' ' | fold -s -w 94 | sed 's/^/  /'
  if [[ -n $from && -n $to ]]; then
    echo "and between them the installer's log ($(head -c "$to" "$log" | tail -c +"$((from + 1))" | wc -l) lines), which ends:"
    head -c "$to" "$log" | tail -c +"$((from + 1))" | tr -d '\r' | grep -v '^$' | tail -n 3 | sed 's/^/  /'
  fi
fi
echo "Installed: $(cd "$work/root1/drive_c/Program Files/Brenlow/Keyrook" 2>/dev/null && ls | paste -sd' ' || echo nothing)"

echo
echo "== The same wizard in German: setup   (the language form answered with German)"
run_setup 3 "$work/out/setup" "$work/answers-de.txt"
echo "The pages (with their captions) and the boxes it showed:"
grep -E '^(FORM|MESSAGEBOX)' "$work/journal3.txt" 2>/dev/null | sed 's/^/  /' || echo "  (no journal)"
vars 3 'LANGUAGE|ACCEPTLICENCE|TARGETDIR|INSTALLRESULT|FINISHTEXT' | sed 's/^/  /'
echo "Removed again by its Uninstall entry (not silent), in the installation's language:"
run_setup 3 "$(find_cache "$work/root3")/setup" "$work/answers-none.txt" REMOVE=TRUE MODIFY=FALSE
pages 3

echo
echo "== Done. The same wizard in real windows, clicked through on a virtual display:"
echo "\$ ctest --test-dir ${1:-build} -R QtWizard   (a picture of each page, the maintenance roads' too, in"
echo "  ${1:-build}/screenshots/qt_wizard_*.png)"
exit 0
