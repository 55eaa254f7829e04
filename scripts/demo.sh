#!/usr/bin/env bash
# The main job: scripts/demo.sh BIN_DIR [arguments]. Replaced by the sample client once the
# DTAUS component exists.
set -euo pipefail
bin=$1
shift
echo "built: $(ls "$bin" | tr '\n' ' ')"
