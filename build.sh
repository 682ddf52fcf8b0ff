#!/usr/bin/env bash
# Build entry point: deps | build | test | demo | fuzz. The README's two commands stand on it.
set -euo pipefail
cd "$(dirname "$0")"

# Every Debian package the build, the tests and the demo use. Add here what a new need brings.
PACKAGES=(
  cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libsqlite3-dev sqlite3 libarchive-dev libarchive-tools p7zip-full
  libcurl4-openssl-dev libmsi-dev libglib2.0-dev libgcab-dev msitools wixl
  libssl-dev uuid-dev xvfb xauth poppler-utils
  # The static archives wyx.lib takes in with libarchive's, and bzip2's header.
  libzstd-dev liblz4-dev liblzma-dev libbz2-dev zlib1g-dev nettle-dev
  fonts-dejavu-core
)

BUILD_DIR=${WYX_BUILD_DIR:-build}

missing_packages() {
  local p status
  for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || printf '%s\n' "$p"
  done
}

cmd_deps() {
  local missing
  mapfile -t missing < <(missing_packages)
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "build.sh: installing ${missing[*]}"
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure() {
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [[ -n ${WYX_SANITIZE:-} ]] && args+=("-DWYX_SANITIZE=${WYX_SANITIZE}")
  [[ -n ${WYX_FUZZ:-} ]] && args+=("-DWYX_FUZZ=${WYX_FUZZ}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
  cmake -S . -B "$BUILD_DIR" "${args[@]}" >/dev/null
}

cmd_build() {
  configure
  cmake --build "$BUILD_DIR"
}

# The libFuzzer targets (clang, with the address and undefined-behaviour checks) built in a folder
# of their own, each replaying its seed corpus once: what only clang refuses, or what only the
# sanitizers see in a seed, fails here.
cmd_fuzz() {
  cmd_deps
  WYX_FUZZ=1
  BUILD_DIR=${WYX_BUILD_DIR:-build-fuzz}
  configure
  cmake --build "$BUILD_DIR" --target fuzzers
  local target name
  for target in "$BUILD_DIR"/fuzz/fuzz_*; do
    name=$(basename "$target")
    name=${name#fuzz_}
    echo "build.sh: replaying fuzz/corpus/$name"
    "$target" -artifact_prefix="$BUILD_DIR/fuzz/$name-" fuzz/corpus/"$name"/* >/dev/null 2>"$BUILD_DIR/fuzz/$name.log" ||
      { cat "$BUILD_DIR/fuzz/$name.log" >&2; return 1; }
  done
}

cmd_test() {
  cmd_deps
  cmd_build
  if [[ ${WYX_SANITIZE:-} == *address* ]]; then
    export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp ${LSAN_OPTIONS:-}"
  fi
  if [[ ${WYX_SANITIZE:-} == *thread* ]]; then
    export TSAN_OPTIONS="suppressions=$PWD/cmake/tsan.supp ${TSAN_OPTIONS:-}"
  fi
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
}

cmd_demo() {
  cmd_deps
  cmd_build
  exec examples/sample/run-demo.sh "$BUILD_DIR"
}

case "${1:-}" in
  deps) cmd_deps ;;
  build) cmd_deps; cmd_build ;;
  test) cmd_test ;;
  demo) cmd_demo ;;
  fuzz) cmd_fuzz ;;
  *) echo "usage: $0 deps|build|test|demo|fuzz" >&2; exit 2 ;;
esac
