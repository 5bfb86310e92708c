#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test twice: under AddressSanitizer
# and UBSan, then in the Release build that the plug-ins ship from. A warning in one of the
# project's own sources fails either build.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."

# The run adopts every process it starts that loses its parent (a child subreaper: processes that
# leave their parent, or clear their environment, stay descendants of the run). Only Linux's
# prctl does this, reached here through python3 when the machine has it; the attribute survives
# the exec into bash.
if [[ -z ${VESK_TEST_RUN_ADOPTS:-} ]] && command -v python3 > /dev/null; then
    export VESK_TEST_RUN_ADOPTS=1
    exec python3 -c 'import ctypes, os, sys
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
os.execv("/bin/bash", ["bash"] + sys.argv[1:])' "$script" "$@"
fi

# Every process the run starts inherits this mark; none may be left once it ends, whether it
# passed or not. A test program that forks a child which never gets to its exec, or which
# outlives it, would otherwise run on (and burn a core) unnoticed.
export VESK_TEST_RUN="$$.$(date +%s%N)"

# "pid ppid state" of every process, from /proc/<pid>/stat (the fields after the name, which may
# hold spaces and brackets, so they are read from the last ')').
process_table()
{
    local stat line pid rest
    for stat in /proc/[0-9]*/stat; do
        { read -r line < "$stat"; } 2>/dev/null || continue
        pid=${stat#/proc/}
        rest=${line##*) }
        set -- $rest
        echo "${pid%/stat} $2 $1"
    done
}

# The processes of this run still there, those that have not ended: the descendants of this
# script (all it started, with the orphans it adopted) and those with the mark in their
# environment (which a process that made itself a daemon keeps). Called in a subshell, which
# drops the mark first and leaves itself and its own commands out.
this_runs_processes()
{
    local mark=$VESK_TEST_RUN self=$BASHPID
    unset VESK_TEST_RUN

    {
        grep -lsxz "VESK_TEST_RUN=$mark" /proc/[0-9]*/environ | cut -d/ -f3 || true
        echo "--"
        process_table
    } | awk -v root=$$ -v self="$self" '
        $1 == "--" { table = 1; next }
        ! table { marked[$1] = 1; next }
        { parent[$1] = $2; state[$1] = $3 }
        END {
            for (p in parent) {
                if (p == root || p == self || substr (state[p], 1, 1) == "Z")
                    continue
                ours = (p in marked)
                for (q = p; ! ours && (q in parent) && q > 1; q = parent[q])
                    if (parent[q] == self) break
                    else if (parent[q] == root) ours = 1
                if (ours) print p
            }
        }' | sort -n
}

# Programs of the build folders that run but are not this run's: a debugging session, a test
# host started by hand, another run of this command. They are named and left alone.
others_processes()
{
    local ours
    ours=" $(this_runs_processes | tr '\n' ' ') "
    { find /proc -mindepth 2 -maxdepth 2 -name exe \( -lname "$PWD/build-asan/*" -o -lname "$PWD/build-tests/*" \) \
           2>/dev/null || true; } | cut -d/ -f3 | sort -un | while read -r pid; do
        [[ $ours == *" $pid "* || $pid == "$BASHPID" ]] || echo "$pid"
    done
}

end_leftover_processes()
{
    local status=$? pids others

    # What the last test ended may still be on its way out (an X server, say): a few seconds.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        pids=$(this_runs_processes)
        [[ -z "$pids" ]] && break
        sleep 1
    done

    if [[ -n "$pids" ]]; then
        echo "FAILED: processes of the test run are still running; ending them:" >&2
        ps -o pid,ppid,stat,etime,pcpu,args -p "$(echo $pids | tr ' ' ,)" >&2 || true
        kill -KILL $pids 2>/dev/null || true
        status=1
    fi

    others=$(others_processes)

    if [[ -n "$others" ]]; then
        echo "Left running, not started by this run:" >&2
        ps -o pid,ppid,stat,etime,args -p "$(echo $others | tr ' ' ,)" >&2 || true
    fi

    exit "$status"
}
trap end_leftover_processes EXIT

scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=ON -DVESK_SANITIZE=address -DVESK_WARNINGS_AS_ERRORS=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=ON -DVESK_WARNINGS_AS_ERRORS=ON
cmake --build build-tests -j "$jobs"
ctest --test-dir build-tests --output-on-failure -j "$jobs"
