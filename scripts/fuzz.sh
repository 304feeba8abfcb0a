#!/usr/bin/env bash
# plugin-host's readers under libFuzzer, built with clang, coverage, ASan and
# UBSan (the fuzz preset).
# usage: scripts/fuzz.sh [report|campaign] [FOLDER] [TARGET] [SECONDS]
#   scripts/fuzz.sh [SECONDS]
#       each target for SECONDS (default 20) on a copy of its committed
#       corpus, TARN_FUZZ_JOBS (default 2) at a time: CI's step. A finding
#       fails it, with the input's path and the command that reproduces it.
#   scripts/fuzz.sh report FOLDER
#       a campaign's figures per target (below).
#   scripts/fuzz.sh campaign FOLDER TARGET SECONDS
#       one target of a campaign: its corpus grows in FOLDER/corpus/TARGET
#       (seeded from the committed corpus and FOLDER/seeds/TARGET, which
#       fuzz/seeds/make-seeds.sh writes), findings go to FOLDER/findings/
#       TARGET, libFuzzer's lines to FOLDER/logs, and the CPU time it took
#       to FOLDER/cpu; a finding does not stop it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
targets=(elf ldcache pe metadata childline cmdline examine)

# scripts/fuzz.sh report FOLDER: a campaign's figures per target, from its
# runs' CPU times and libFuzzer's lines: executions per CPU second, edges
# (cov) and features (ft) and corpus size at the first job and the last.
if [ "${1:-}" = report ]; then
    folder=$2
    printf '%-10s %5s %9s %10s %9s %-22s %-22s %8s\n' target runs cpu_s execs exec/s \
        'cov/ft/corp first' 'cov/ft/corp last' findings
    for target in "${targets[@]}"; do
        [ -d "$folder/cpu/$target" ] || continue
        # A run still going has written no time yet.
        cpu=$(cat "$folder/cpu/$target"/* | awk '{s += $1 + $2} END {printf "%.0f", s}')
        runs=$(find "$folder/cpu/$target" -type f | wc -l)
        logs=$(find "$folder/logs/$target" -name '*.log' | sort)
        # shellcheck disable=SC2086
        execs=$(for log in $logs; do grep -E '^#[0-9]+:' "$log" | tail -n 1 || true; done |
            awk -F'[#:]' '{s += $2} END {print s + 0}')
        line() { { grep -E '^#[0-9]+:' "$1" || true; } | "$2" -n 1 | awk '{print $3 "/" $5 "/" $7}'; }
        # shellcheck disable=SC2086
        first=$(line "$(echo $logs | awk '{print $1}')" head)
        # shellcheck disable=SC2086
        last=$(line "$(echo $logs | awk '{print $NF}')" tail)
        findings=$(find "$folder/findings/$target" -type f | wc -l)
        printf '%-10s %5s %9s %10s %9s %-22s %-22s %8s\n' "$target" "$runs" "$cpu" "$execs" \
            "$((cpu > 0 ? execs / cpu : 0))" "$first" "$last" "$findings"
    done
    exit 0
fi

scripts/bootstrap.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${TARN_JOBS:-4}" >/dev/null
fuzzers=$root/build-fuzz/fuzz
# Leaks in Qt's own code, not ours (each said in the file). Qt keeps no
# frame pointers: the childline target, whose JSON Qt's parser leaks, is
# unwound in full so that the suppression sees the parser's frame; that
# makes it twenty times slower, so a campaign, which runs it for an hour,
# leaves its leaks to CI's runs and to the replay under ASan instead.
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unwinding() {
    [ "$1" = childline ] && echo "fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" ||
        echo "${ASAN_OPTIONS:-}"
}
# Bounded per input: memory, and time, where a slow input is a finding too.
limits=(-rss_limit_mb=2048 -timeout=10 -max_len=262144)

if [ "${1:-}" = campaign ]; then
    folder=$2 target=$3 seconds=$4
    mkdir -p "$folder"/{corpus,findings,logs,cpu}/"$target"
    corpus=$folder/corpus/$target
    seeds=()
    [ -d "$folder/seeds/$target" ] && seeds+=("$folder/seeds/$target")
    run=$(date -u +%Y%m%dT%H%M%S)
    # A copy of its own, which a rebuild does not change under it: each
    # forked job starts the program again.
    mkdir -p "$folder/bin"
    fuzzer=$folder/bin/${target}_fuzzer.$run
    cp "$fuzzers/${target}_fuzzer" "$fuzzer"
    # One worker, kept going past each finding; its children's CPU time is
    # the run's.
    TIMEFORMAT="%U %S %R"
    leaks=${ASAN_OPTIONS:-}
    [ "$target" = childline ] && leaks="detect_leaks=0${leaks:+:$leaks}"
    { time env ASAN_OPTIONS="$leaks" "$fuzzer" "${limits[@]}" -fork=1 -ignore_crashes=1 \
        -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" -print_final_stats=1 \
        -dict="$root/fuzz/dictionaries/$target.dict" \
        -artifact_prefix="$folder/findings/$target/" \
        "$corpus" "$root/fuzz/corpus/$target" "${seeds[@]}" \
        >"$folder/logs/$target/$run.log" 2>&1; } 2>"$folder/cpu/$target/$run"
    exit 0
fi

seconds=${1:-20}
jobs=${TARN_FUZZ_JOBS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
one() {
    local target=$1
    mkdir -p "$work/$target/corpus" "$work/$target/findings"
    if ASAN_OPTIONS="$(unwinding "$target")" "$fuzzers/${target}_fuzzer" "${limits[@]}" \
        -max_total_time="$seconds" \
        -dict="$root/fuzz/dictionaries/$target.dict" -artifact_prefix="$work/$target/findings/" \
        "$work/$target/corpus" "$root/fuzz/corpus/$target" >"$work/$target/log" 2>&1; then
        echo "== fuzz $target: $(grep -E '^#[0-9]+' "$work/$target/log" | tail -n 1)"
        return 0
    fi
    tail -n 40 "$work/$target/log"
    # Kept where a person can get at it: the work folder goes at the end.
    mkdir -p "$root/build-fuzz/findings/$target"
    for input in "$work/$target/findings/"*; do
        [ -f "$input" ] || continue
        kept=$root/build-fuzz/findings/$target/$(basename "$input")
        cp "$input" "$kept"
        echo "== fuzz $target: FINDING $kept"
        echo "   reproduce: $fuzzers/${target}_fuzzer $kept"
        echo "   or, in any build: fuzz-replay $target $kept"
    done
    return 1
}
failed=0
running=0
for target in "${targets[@]}"; do
    one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
    echo "== scripts/fuzz.sh: a target found an input that fails (above)"
    exit 1
fi
echo "== scripts/fuzz.sh: ${#targets[@]} targets, $seconds s each, nothing found"
