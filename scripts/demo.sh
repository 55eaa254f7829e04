#!/usr/bin/env bash
# The main job: scripts/demo.sh BIN_DIR [dtausclient arguments]. Registers the module VQTALDT2 in a
# registry hive of its own (with vqregsvr) and runs the sample client, which loads a DTAUS file
# through COM and prints it: without arguments the bundled sample with extension parts and umlauts.
set -euo pipefail
bin=$1
shift
hive_dir=$(mktemp -d)
trap 'rm -rf "$hive_dir"' EXIT
export VQ_REGISTRY="$hive_dir/registry.hive"

echo "== registering $bin/VQTALDT2.so in $VQ_REGISTRY"
"$bin/vqregsvr" "$bin/VQTALDT2.so"
# The XML options of the client (--xml, --from-xml) create the DOM through COM.
"$bin/vqregsvr" "$bin/libvqmsxml.so"
echo "== dtausclient $*"
"$bin/dtausclient" "$@"
