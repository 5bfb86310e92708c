#!/usr/bin/env bash
# Installs what is needed, builds both plug-ins and installs them into ~/.vst3 and ~/.clap.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF
cmake --build build --target vesk-convolver-vst3 vesk-convolver-clap
cmake --install build
