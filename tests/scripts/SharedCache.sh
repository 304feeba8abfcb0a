#!/usr/bin/env bash
# Two runs of one cache key started together on an empty cache both succeed,
# print the same entry, and build it once; a failed build says which script
# and which step, and leaves no entry behind.
#
#   SharedCache.sh host-qt SOURCE_DIR WORK_DIR
#       scripts/host-qt.sh on a qtbase 5.6 archive of the test's own whose
#       configure writes Makefiles that build nothing: the script's real
#       steps (unpack, configure, make, install, publish) at no cost.
#   SharedCache.sh msvc-kit SOURCE_DIR WORK_DIR
#       scripts/msvc-kit.sh 2013, the real kit (seconds); exit 77, skipped,
#       where its tools are missing.
set -euo pipefail
mode=$1
source_dir=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
export TARN_CACHE_DIR="$work/cache"
problems=0
problem() {
    echo "FAIL: $*" >&2
    problems=$((problems + 1))
}

# Two runs at once, each with its own output; the status of each.
run_two() { # COMMAND...
    "$@" >"$work/a.out" 2>"$work/a.err" &
    local first=$!
    "$@" >"$work/b.out" 2>"$work/b.err" &
    local second=$!
    status_a=0 status_b=0
    wait "$first" || status_a=$?
    wait "$second" || status_b=$?
}

check_two() { # WHAT BUILDS: both succeeded, named one complete entry, built it BUILDS times
    local what=$1 builds=$2
    [ "$status_a" -eq 0 ] && [ "$status_b" -eq 0 ] ||
        problem "$what: exit statuses $status_a and $status_b:$(printf '\n%s' "$(cat "$work/a.err" "$work/b.err")")"
    local entry_a entry_b
    entry_a=$(tail -n 1 "$work/a.out")
    entry_b=$(tail -n 1 "$work/b.out")
    [ -n "$entry_a" ] && [ "$entry_a" = "$entry_b" ] || problem "$what: the runs printed '$entry_a' and '$entry_b'"
    [ -f "$entry_a/.complete" ] || problem "$what: $entry_a has no completion mark"
    [ "$builds" -eq 1 ] || problem "$what: built $builds times, not once"
    local left
    left=$(find "$TARN_CACHE_DIR" -maxdepth 1 -name '*.work' | wc -l)
    [ "$left" -eq 0 ] || problem "$what: $left work folders left in the cache"
}

case $mode in
host-qt)
    # configure counts its runs and takes its time, so that the second run
    # arrives while the first builds.
    tree="$work/qtbase-opensource-src-5.6.9"
    mkdir -p "$tree/src/corelib"
    echo "MODULE_VERSION = 5.6.9" >"$tree/.qmake.conf"
    echo "TARGET = QtCore" >"$tree/src/corelib/corelib.pro"
    cat >"$tree/configure" <<EOF
#!/usr/bin/env bash
set -e
echo configured >>"$work/configure-runs"
[ -z "\${TARN_TEST_CONFIGURE_FAILS:-}" ] || { echo "configure: no compiler" >&2; exit 1; }
sleep 2
while [ \$# -gt 0 ]; do [ "\$1" = -prefix ] && prefix=\$2; shift; done
mkdir -p src/plugins/platforms/offscreen
printf 'sub-src-qmake_all:\n\t@true\ninstall_qmake install_mkspecs:\n\tmkdir -p \$(INSTALL_ROOT)%s/bin \$(INSTALL_ROOT)%s/mkspecs\n' "\$prefix" "\$prefix" >Makefile
printf '%%-make_first:\n\t@true\n%%-install_subtargets:\n\tmkdir -p \$(INSTALL_ROOT)%s/lib\n' "\$prefix" >src/Makefile
printf 'all:\n\t@true\ninstall:\n\tmkdir -p \$(INSTALL_ROOT)%s/plugins/platforms\n' "\$prefix" >src/plugins/platforms/offscreen/Makefile
EOF
    chmod +x "$tree/configure"
    archive="$work/qtbase-opensource-src-5.6.9.tar.xz"
    tar -cJf "$archive" -C "$work" "${tree##*/}"

    run_two "$source_dir/scripts/host-qt.sh" linux "$archive"
    check_two "host-qt.sh linux, twice at once" "$(wc -l <"$work/configure-runs")"
    prefix=$(tail -n 1 "$work/a.out")
    for folder in bin lib mkspecs plugins/platforms; do
        [ -d "$prefix/$folder" ] || problem "host-qt.sh: the prefix lacks $folder: the install was not moved into place"
    done

    # A failed step: named, with the script, and no entry left to look built.
    rm -rf "$TARN_CACHE_DIR"
    status=0
    TARN_TEST_CONFIGURE_FAILS=1 "$source_dir/scripts/host-qt.sh" linux "$archive" >"$work/c.out" 2>"$work/c.err" ||
        status=$?
    [ "$status" -ne 0 ] || problem "host-qt.sh: a failed configure exited 0"
    grep -q '^host-qt: failed while configuring Qt: ' "$work/c.err" ||
        problem "host-qt.sh: a failed configure does not say so:$(printf '\n%s' "$(cat "$work/c.err")")"
    [ -z "$(find "$TARN_CACHE_DIR" -maxdepth 1 -name 'qt-*' ! -name '*.work' ! -name '*.lock')" ] ||
        problem "host-qt.sh: a failed build left a prefix in the cache"
    ;;
msvc-kit)
    [ -x /usr/lib/llvm-14/bin/clang-cl ] && [ -d /usr/include/wine/wine/msvcrt ] || {
        echo "the MSVC-ABI kit's tools are missing (scripts/windows-bootstrap.sh installs them)"
        exit 77
    }
    run_two "$source_dir/scripts/msvc-kit.sh" 2013
    check_two "msvc-kit.sh 2013, twice at once" "$(cat "$work/a.err" "$work/b.err" | grep -c '^msvc-kit: building ')"
    ;;
*)
    echo "usage: SharedCache.sh host-qt|msvc-kit SOURCE_DIR WORK_DIR" >&2
    exit 2
    ;;
esac

if [ "$problems" -ne 0 ]; then
    exit 1
fi
echo "$mode: two runs at once, one build, one entry"
