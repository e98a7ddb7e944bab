#!/usr/bin/env bash
# Installs what is missing, builds the application alone (not the tests or the
# benchmarks) and starts it. The build's output goes to a log that is shown
# only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
mkdir -p build
log=build/run-app-build.log
echo "Building the application (output in $log)..."
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo --log-level=WARNING &&
       cmake --build build -j"$(nproc)" --target tiltshift-timelapse; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "The build failed; its whole output is in $log." >&2
  exit 1
fi
exec build/bin/tiltshift-timelapse "$@"
