#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test twice: under AddressSanitizer
# and UBSan, then in the Release build that the plug-ins ship from.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every process the run starts inherits this mark; none may be left once it ends, whether it
# passed or not. A test program that forks a child which never gets to its exec, or which
# outlives it, would otherwise run on (and burn a core) unnoticed.
export VESK_TEST_RUN="$$.$(date +%s%N)"

# The processes of this run still there: those with the mark in their environment and those
# whose program lies in a build folder (a program may have cleared its environment). Called in a
# subshell, which drops the mark first so that the search does not find its own commands.
leftover_processes()
{
    local mark=$VESK_TEST_RUN
    unset VESK_TEST_RUN

    {
        grep -lsxz "VESK_TEST_RUN=$mark" /proc/[0-9]*/environ || true
        find /proc -mindepth 2 -maxdepth 2 -name exe \( -lname "$PWD/build-asan/*" -o -lname "$PWD/build-tests/*" \) \
             2>/dev/null || true
    } | cut -d/ -f3 | sort -un | while read -r pid; do
        # A zombie has ended already; only its collection by its parent is left.
        { read -r stat < "/proc/$pid/stat"; } 2>/dev/null || continue
        state=${stat##*) }
        if [[ ${state:0:1} != Z ]]; then
            echo "$pid"
        fi
    done
}

end_leftover_processes()
{
    local status=$? pids

    # What the last test ended may still be on its way out (an X server, say): a few seconds.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        pids=$(leftover_processes)
        [[ -z "$pids" ]] && break
        sleep 1
    done

    if [[ -n "$pids" ]]; then
        echo "FAILED: processes of the test run are still running; ending them:" >&2
        ps -o pid,ppid,stat,etime,pcpu,args -p "$(echo $pids | tr ' ' ,)" >&2 || true
        kill -KILL $pids 2>/dev/null || true
        status=1
    fi

    exit "$status"
}
trap end_leftover_processes EXIT

scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=ON -DVESK_SANITIZE=address
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=ON
cmake --build build-tests -j "$jobs"
ctest --test-dir build-tests --output-on-failure -j "$jobs"
