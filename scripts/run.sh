#!/usr/bin/env bash
# Builds the project and runs the main job: registers the module in a registry hive of its own
# and runs the sample client on a bundled sample (or on the arguments given).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/plain" -DVQ_BUILD_BENCHMARKS=OFF
exec "$root/scripts/demo.sh" "$root/build/plain/bin" "$@"
