#!/usr/bin/env bash
# Counts with callgrind the instructions one call costs straight into TarnCfg
# and through the plugin's interface, for the three kinds of call, and prints
# what the adapter adds. Counts repeat exactly for the same binaries.
#
#   bench/callgrind-adapter.sh [build/bin/adapter-calls] [calls]
set -euo pipefail
driver="${1:-build/bin/adapter-calls}"
calls="${2:-1000}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Instructions collected inside measured_KIND_PATH over CALLS calls.
count() {
    local kind="$1" path="$2" file="$out/$1-$2.out"
    valgrind --tool=callgrind --callgrind-out-file="$file" \
        --toggle-collect="measured_${kind}_${path}" \
        "$driver" "$kind" "$path" "$calls" >/dev/null 2>"$out/$1-$2.log" ||
        { cat "$out/$1-$2.log" >&2; exit 1; }
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$file"
}

printf '%-8s %16s %16s %14s\n' kind "direct Ir/call" "plugin Ir/call" "added Ir/call"
for kind in bool string locate; do
    direct=$(count "$kind" direct)
    plugin=$(count "$kind" plugin)
    awk -v k="$kind" -v d="$direct" -v p="$plugin" -v n="$calls" \
        'BEGIN { printf "%-8s %16.2f %16.2f %14.2f\n", k, d / n, p / n, (p - d) / n }'
done
