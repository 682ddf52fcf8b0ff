#!/usr/bin/env bash
# Builds the Keyrook sample setup with wyxpack into a temporary folder, runs it silently with a
# trace log in a temporary WYX_ROOT, and shows the exit code, the trace and what the run left;
# then runs the wizard headless as a user would (answers.txt beside this script) and shows the
# pages, the user's events and the variables at its end; then the same wizard in German.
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

mkdir -p "$work/src" "$work/out" "$work/root"
cp "$here/setup.wys" "$work/src/"
cp -r "$here/support" "$work/src/"
cp "$build/examples/sample/keyrook.msi" "$work/src/"

echo "== Building the setup with wyxpack"
echo "\$ wyxpack setup.wys -o out/setup --wyx-lib wyx.lib   (the engine: wyxstub-stripped)"
"$build/apps/wyxpack/wyxpack" "$work/src/setup.wys" -o "$work/out/setup" \
  --wyx-lib "$build/platform/archive/wyx.lib"
(cd "$work/out" && ls -l)

echo
echo "== Running it silently: setup /s /l=trace.log   (WYX_ROOT is a fresh temporary folder)"
set +e
WYX_ROOT="$work/root" WYX_UI=headless WYX_UI_JOURNAL="$work/journal.txt" \
  WYX_EXIT_CODE_FILE="$work/exit-code.txt" WYX_VARIABLES_DUMP="$work/variables.txt" \
  "$work/out/setup" /s "/l=$trace_dir/trace.log"
status=$?
set -e
echo "exit status: $status; full exit code: $(cat "$work/exit-code.txt" 2>/dev/null || echo none)"

echo
echo "== The trace (UTF-16LE, shown as UTF-8)"
if [[ -f $trace_dir/trace.log ]]; then
  echo "(the trace holds the run's phases, one tag a line: a phase whose closing tag follows ran"
  echo " through; a failing run stops after the opening tag of the phase that failed)"
  iconv -f UTF-16LE -t UTF-8 "$trace_dir/trace.log" | tr -d '\r'
else
  echo "(no trace written)"
fi

echo
echo "== Message boxes and forms the run showed (the headless journal)"
if [[ -s $work/journal.txt ]]; then cat "$work/journal.txt"; else echo "(none: the run was silent)"; fi

echo
echo "== What the run left in its WYX_ROOT (the support folder wyx1 is gone again)"
(cd "$work/root" && find . -mindepth 1 \( -path ./drive_c -o -path './drive_c/*' \) -prune -o -print | sort)
temp=$(find "$work/root/drive_c/Users" -maxdepth 4 -type d -path '*/AppData/Local/Temp' | head -n 1)
echo "TEMP ($temp):"
if [[ -n $temp ]] && [[ -n $(ls -A "$temp") ]]; then
  ls -lA "$temp"
  for plan in "$temp"/*.txt; do
    [[ -f $plan ]] && { echo "  ${plan##*/}:"; tr -d '\r' <"$plan" | sed 's/^/    /'; }
  done
else
  echo "  (empty)"
fi
echo "Program Files (beside the Common Files folder every machine has):"
installed=$(cd "$work/root/drive_c" && find "Program Files" -mindepth 1 -not -path "Program Files/Common Files*" | sort)
if [[ -n $installed ]]; then sed 's/^/  /' <<<"$installed"; else echo "  (nothing installed: the installer run is not wired in yet)"; fi
echo "Registry: the compatibility value the start-up writes for the engine's file name:"
WYX_ROOT="$work/root" "$build/apps/wyxdev/wyxdev" reg query 'HKCR\Applications\setup' | sed 's/^/  /'

echo
echo "== Script variables at the end of the run (WYX_VARIABLES_DUMP)"
echo "(here and in the journals a backslash is written doubled and a line break as \\r\\n)"
if [[ -s $work/variables.txt ]]; then cat "$work/variables.txt"; else echo "(none defined)"; fi

# The language form comes first: its answer, then the pages' answers.
printf 'choose LangCombo English\nclick BitBtn1\n' | cat - "$here/answers.txt" >"$work/answers-en.txt"
printf 'choose LangCombo German\nclick BitBtn1\n' | cat - "$here/answers.txt" >"$work/answers-de.txt"

# run_wizard N ANSWERS: the setup headless in WYX_ROOT root<N>, with journal<N>.txt,
# exit-code<N>.txt and variables<N>.txt beside it.
run_wizard() {
  local n=$1 answers=$2 status
  mkdir -p "$work/root$n"
  set +e
  WYX_ROOT="$work/root$n" WYX_UI=headless WYX_UI_JOURNAL="$work/journal$n.txt" WYX_UI_SCRIPT="$answers" \
    WYX_EXIT_CODE_FILE="$work/exit-code$n.txt" WYX_VARIABLES_DUMP="$work/variables$n.txt" \
    "$work/out/setup"
  status=$?
  set -e
  echo "exit status: $status; full exit code: $(cat "$work/exit-code$n.txt" 2>/dev/null || echo none)"
}

echo
echo "== Running the wizard headless as a user would: setup   (answers: the language form's, then $here/answers.txt)"
sed 's/^/  /' "$work/answers-en.txt"
run_wizard 2 "$work/answers-en.txt"
echo
echo "== The pages shown, the user's events and the boxes (the headless journal)"
cat "$work/journal2.txt" 2>/dev/null || echo "(no journal)"
echo
echo "== What the wizard's pages wrote (variables at the end of the run)"
grep -E '^(ACCEPTLICENCE|TARGETDIR|HELPFILES|RESULT|PROGRESSRESULT|WINDOWHANDLE|LAUNCHPRODUCT|ZELK_IsCancelled)=' \
  "$work/variables2.txt" 2>/dev/null || echo "(no dump)"
echo "(all variables: $(wc -l <"$work/variables2.txt" 2>/dev/null || echo 0) lines)"

echo
echo "== The same wizard in German: setup   (the language form answered with German)"
run_wizard 3 "$work/answers-de.txt"
echo "The pages (with their captions) and the boxes it showed:"
grep -E '^(FORM|MESSAGEBOX)' "$work/journal3.txt" 2>/dev/null | sed 's/^/  /' || echo "  (no journal)"
grep -E '^(LANGUAGE|ACCEPTLICENCE|TARGETDIR)=' "$work/variables3.txt" 2>/dev/null || echo "(no dump)"

echo
echo "== Done. The same wizard in real windows, clicked through on a virtual display:"
echo "\$ ctest --test-dir ${1:-build} -R QtWizard   (a picture of each page in ${1:-build}/screenshots/qt_wizard_*.png)"
exit 0
