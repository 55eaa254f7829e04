#!/usr/bin/env bash
# Installs the Debian packages that the build needs, when any of them is missing.
set -euo pipefail
# clang 16 and its runtime (libFuzzer, the sanitizers) build the fuzz targets of fuzz/; clang 16,
# since std::source_location needs a builtin that Debian 12's default clang 14 lacks.
packages=(g++ cmake ninja-build pkg-config python3 libxml2-dev libxml2-utils clang-format libgtest-dev libgmock-dev
          libbenchmark-dev clang-16 libclang-rt-16-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -q
  $sudo_cmd apt-get install -y -q "${missing[@]}"
fi
