#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test twice: under AddressSanitizer
# and UBSan, then in the Release build that the plug-ins ship from.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=ON -DVESK_SANITIZE=address
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=ON
cmake --build build-tests -j "$jobs"
ctest --test-dir build-tests --output-on-failure -j "$jobs"
