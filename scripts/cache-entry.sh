# shellcheck shell=bash
# Sourced by scripts/host-qt.sh and scripts/msvc-kit.sh: a cache entry that
# several runs (two clones, two terminals) may ask for at once. One run per
# key builds it, under a lock beside the entry (flock on ENTRY.lock), in a
# work folder that only the lock's holder touches, and renames the finished
# folder into place with its completion mark inside, so that no run ever
# sees a half-built entry; the others wait on the lock and take the result.
# Every failure names the script and the step it was in.
#
# The caller sets cache_script, its name in messages, before sourcing this.
: "${cache_script:?the script that sources cache-entry.sh names itself in cache_script}"

cache_step="starting"
cache_reported=0

# step_is WHAT: what the script is doing now, for the message if it fails.
step_is() {
    cache_step=$1
}

# fail MESSAGE: stops the script with its own message.
fail() {
    echo "$cache_script: $*" >&2
    cache_reported=1
    exit 1
}

# A command that stops the script under set -e says nothing by itself.
cache_on_exit() {
    local status=$?
    if [ "$status" -ne 0 ] && [ "$cache_reported" -eq 0 ]; then
        echo "$cache_script: failed while $cache_step (exit status $status)" >&2
    fi
}
trap cache_on_exit EXIT

# cache_lock ENTRY: holds ENTRY.lock until the script exits (the kernel lets
# go of it when the holder dies); while another run holds it, says so and
# waits.
cache_lock() {
    step_is "taking the lock $1.lock"
    mkdir -p "$(dirname "$1")"
    exec {cache_lock_fd}>>"$1.lock"
    if ! flock -n "$cache_lock_fd"; then
        echo "$cache_script: another run is building ${1##*/}; waiting for it" >&2
        flock "$cache_lock_fd"
    fi
}

# cache_publish BUILT ENTRY: marks BUILT complete and renames it to ENTRY.
# Under the lock: an ENTRY without its mark, left by an older script, is
# nobody's.
cache_publish() {
    step_is "moving $1 into place as $2"
    touch "$1/.complete"
    rm -rf "$2"
    mv -T "$1" "$2"
}
