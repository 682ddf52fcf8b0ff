#!/usr/bin/env bash
# Runs the sample setup from a build folder (demo-setup.sh); a build without the engine or
# wyxpack runs the developer tool instead and says so.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
if [[ -x $build/apps/wyxstub/wyxstub && -x $build/apps/wyxpack/wyxpack ]]; then
  exec "$here/demo-setup.sh" "$build"
fi
echo "This build has no setup engine or wyxpack; this demo runs the developer tool instead:"
echo "\$ $build/apps/wyxdev/wyxdev help"
"$build/apps/wyxdev/wyxdev" help
