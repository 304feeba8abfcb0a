#!/usr/bin/env bash
# Writes a campaign's first corpus, a folder per target:
#   fuzz/seeds/make-seeds.sh FOLDER [BUILD_DIR]
# from the tests' own builders (BUILD_DIR's fuzz-seed-writer), its kit
# fixtures (BUILD_DIR's fixtures/windows-kits), small libraries clang and
# lld build here (each hash table, version records, other machines and byte
# orders, Qt's section), and the system's own: its loader cache, its small
# libraries, the Wine, MinGW and host-Qt DLLs present. Big files stay out
# of the repository: only the minimised corpus is committed.
set -euo pipefail
out=$1
build=${2:-}
mkdir -p "$out"/{elf,ldcache,pe,metadata,childline,cmdline,examine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -n "$build" ] && [ -x "$build/bin/fuzz-seed-writer" ]; then
    "$build/bin/fuzz-seed-writer" "$out"
fi

# A file of each hash style, class, byte order and machine.
cat >"$work/lib.c" <<'C'
int tarnVersioned(void) { return 1; }
int defined_one(void) { return 2; }
extern int needed_elsewhere(void);
int calls(void) { return needed_elsewhere(); }
C
printf 'TARN_1 { local: *; };\nTARN_2 { global: tarnVersioned; defined_one; calls; } TARN_1;\n' \
    >"$work/versions.map"
build_elf() { # NAME TARGET EXTRA...
    local name=$1 target=$2
    shift 2
    if clang --target="$target" -shared -fPIC -nostdlib -fuse-ld=lld -O1 -o "$out/elf/$name" \
        "$work/lib.c" -Wl,--allow-shlib-undefined "$@" 2>/dev/null; then
        :
    else
        echo "make-seeds: clang could not build $name for $target; left out" >&2
    fi
}
build_elf gnu-hash x86_64-linux-gnu -Wl,--hash-style=gnu -Wl,-soname,libgnu.so
build_elf sysv-hash x86_64-linux-gnu -Wl,--hash-style=sysv -Wl,-rpath,'$ORIGIN'
build_elf both-hashes x86_64-linux-gnu -Wl,--hash-style=both -Wl,--enable-new-dtags -Wl,-rpath,/opt
build_elf versioned x86_64-linux-gnu -Wl,--version-script="$work/versions.map"
build_elf i686 i686-linux-gnu -Wl,--hash-style=both
build_elf aarch64 aarch64-linux-gnu
build_elf ppc64-big-endian powerpc64-linux-gnu -Wl,--hash-style=both
build_elf mips-big-endian mips-linux-gnu -Wl,--hash-style=sysv
# One that needs the versioned one's versions.
if [ -f "$out/elf/versioned" ]; then
    cp "$out/elf/versioned" "$work/libversioned.so"
    printf 'extern int tarnVersioned(void);\nint user(void) { return tarnVersioned(); }\n' >"$work/user.c"
    clang -shared -fPIC -nostdlib -fuse-ld=lld -o "$out/elf/needs-versions" "$work/user.c" \
        -L"$work" -lversioned -Wl,-rpath,'$ORIGIN' 2>/dev/null || true
    [ -f "$out/elf/needs-versions" ] &&
        cat "$out/elf/needs-versions" <(printf TARNFILE) "$work/libversioned.so" \
            >"$out/examine/elf-needs-versions"
fi
# Qt's section, as a plugin carries it.
if [ -f "$out/metadata/binary-json" ]; then
    printf '__asm__(".section .qtmetadata,\\"a\\"\\n.incbin \\"%s\\"\\n.previous");\nint f(void){return 0;}\n' \
        "$out/metadata/binary-json" >"$work/meta.c"
    clang -shared -fPIC -nostdlib -fuse-ld=lld -o "$out/elf/qt-section" "$work/meta.c" 2>/dev/null || true
fi
for lib in /lib/x86_64-linux-gnu/libdl.so.2 /lib/x86_64-linux-gnu/librt.so.1; do
    [ -f "$lib" ] && cp "$lib" "$out/elf/system-$(basename "$lib")"
done

[ -f /etc/ld.so.cache ] && cp /etc/ld.so.cache "$out/ldcache/system"

# The kits' DLLs, with their version resources, and what is on the machine.
if [ -n "$build" ] && [ -d "$build/fixtures/windows-kits" ]; then
    for kit in "$build"/fixtures/windows-kits/*/; do
        name=$(basename "$kit")
        for dll in "$kit"host/*.dll "$kit"plugin/*.dll; do
            [ -f "$dll" ] && cp "$dll" "$out/pe/$name-$(basename "$dll")"
        done
        plugin=$kit/plugin/TarnCfgRemPlugin.dll
        if [ -f "$plugin" ]; then
            cat "$plugin" <(printf TARNFILE) "$kit"host/Qt5Core*.dll <(printf TARNFILE) \
                "$kit"host/TarnCfg.dll >"$out/examine/$name"
        fi
    done
fi
for dll in /usr/lib/i386-linux-gnu/wine/i386-windows/{version,vcruntime140,msvcp140}.dll \
    /usr/lib/gcc/i686-w64-mingw32/*-posix/libgcc_s_dw2-1.dll; do
    [ -f "$dll" ] && cp "$dll" "$out/pe/system-$(basename "$dll")"
done
echo "make-seeds: $(find "$out" -type f | wc -l) files in $out"
