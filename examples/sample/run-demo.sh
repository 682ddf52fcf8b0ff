#!/usr/bin/env bash
# Runs the sample setup from a build folder; until the engine can start from its own file it
# runs the tools that exist and says so.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
if [[ -x $build/apps/wyxstub/wyxstub && -x $build/apps/wyxpack/wyxpack ]]; then
  exec "$here/demo-setup.sh" "$build"
fi
echo "The setup engine cannot run a setup yet; this demo runs the developer tool instead:"
echo "\$ $build/apps/wyxdev/wyxdev help"
"$build/apps/wyxdev/wyxdev" help
