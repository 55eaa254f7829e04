#!/usr/bin/env bash
# The main job: scripts/demo.sh BIN_DIR [ProgID]. Until the DTAUS component replaces it, a short
# demonstration of the runtime: registers the test server in a registry hive of its own (with
# vqregsvr), creates its object by ProgID through CLSIDFromProgID and CoCreateInstance and calls
# it (vqdemo), and prints what registration wrote (vqreg).
set -euo pipefail
bin=$1
shift
hive_dir=$(mktemp -d)
trap 'rm -rf "$hive_dir"' EXIT
export VQ_REGISTRY="$hive_dir/registry.hive"

echo "== registering the test server in $VQ_REGISTRY"
"$bin/vqregsvr" "$bin/libvqtestserver.so"
echo "== creating its object by ProgID"
"$bin/vqdemo" "$@"
echo "== what registration wrote"
"$bin/vqreg" print
