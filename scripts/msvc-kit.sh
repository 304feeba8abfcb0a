#!/usr/bin/env bash
# Builds the MSVC-ABI kit, with no Microsoft software: clang-cl and lld-link
# for 32-bit x86 in MSVC 2015's ABI (or 2013's), libc++'s headers, Wine's C
# runtime and Windows headers with the project's wrappers, import libraries
# for the C runtime and the system DLLs, and the static part of MSVC's
# runtime written as the project's own (msvc-abi/runtime). Into a cache
# outside the checkout, keyed by the sources and the version, which runs of
# the same key at once share (scripts/cache-entry.sh); prints the kit's
# folder as its last line.
#
#   scripts/msvc-kit.sh [2015|2013] [--key]
#
# --key prints the cache key alone and builds nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=${1:-2015}
only_key=0
[ "${2:-}" = --key ] && only_key=1
# Local statics: MSVC 2015 guards their first use against other threads
# (/Zc:threadSafeInit, its default), MSVC 2013 has no such guard and
# initialises them unguarded, as /Zc:threadSafeInit- does; its runtime has
# no helpers for it either.
case $version in
2015) ms_version=19.00; version_flags=(/Zc:threadSafeInit) ;;
# clang's 2013 mode drops the char16_t and char32_t keywords, which libc++
# needs; Wine's headers take the runtime's version from _MSVCR_VER.
2013) ms_version=18.00; version_flags=(/Zc:threadSafeInit- -fno-ms-compatibility -D_MSVCR_VER=120) ;;
*) echo "usage: scripts/msvc-kit.sh [2015|2013] [--key]" >&2; exit 2 ;;
esac
cache_root=${TARN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tarncfgremplugin}
# The key is the sources' contents and their names within the project, never
# the checkout's folder: every checkout of the same sources shares one kit.
key=$( (echo "$version"; cd "$root/msvc-abi" && find include include-cxx runtime uuid -type f | sort | xargs sha256sum;
    sha256sum <"$root/scripts/msvc-kit.sh") | sha256sum | cut -c1-12)
if [ $only_key -eq 1 ]; then
    echo "$key"
    exit 0
fi
cache_script=msvc-kit
# shellcheck source=scripts/cache-entry.sh
. "$root/scripts/cache-entry.sh"
llvm=/usr/lib/llvm-14/bin
mingw=/usr/i686-w64-mingw32/lib
step_is "looking for the tools"
for tool in "$llvm/clang-cl" "$llvm/lld-link" "$llvm/llvm-lib" "$llvm/llvm-rc" "$llvm/llvm-dlltool" \
    "$llvm/llvm-nm" /usr/lib/llvm-14/include/c++/v1/vector /usr/include/wine/wine/msvcrt/stdio.h \
    "$mingw/libucrt.a"; do
    [ -e "$tool" ] || fail "$tool is missing (scripts/bootstrap.sh and scripts/windows-bootstrap.sh install it)"
done

kit="$cache_root/msvc-kit-$version-$key"
if [ ! -f "$kit/.complete" ]; then
    cache_lock "$kit"
fi
if [ -f "$kit/.complete" ]; then
    echo "$kit"
    exit 0
fi
echo "msvc-kit: building $kit" >&2
# Built in a folder of its own beside the kit, which only the lock's holder
# touches, and renamed to the kit when whole.
work="$kit.work"
step_is "making the work folder $work"
rm -rf "$work"
mkdir -p "$work/lib" "$work/objects"

# The header order MSVC's own has: the C++ library, then the C runtime's
# and Windows' headers, the project's wrappers before each, so that they
# can add to what libc++'s and Wine's lack. WINE_UNICODE_NATIVE: WCHAR is wchar_t, as in
# Microsoft's SDK.
# The wrappers are copied into the kit, which is shared by every checkout
# of the same sources and must not name any one checkout's folders.
cp -R "$root/msvc-abi/include-cxx" "$work/include-cxx"
cp -R "$root/msvc-abi/include" "$work/include"
# libc++ without its compiled library: no vcruntime headers, templates
# instantiated where used, no DLL import attributes.
cxxflags_for() { # KIT: the compiler's flags, the wrappers taken from KIT
    cxxflags=(--target=i686-pc-windows-msvc "-fms-compatibility-version=$ms_version" "${version_flags[@]}"
        /MD /EHsc -DWINE_UNICODE_NATIVE -D_LIBCPP_NO_VCRUNTIME
        -D_LIBCPP_DISABLE_VISIBILITY_ANNOTATIONS -D_LIBCPP_DISABLE_EXTERN_TEMPLATE
        /imsvc "$1/include-cxx" /imsvc /usr/lib/llvm-14/include/c++/v1 /imsvc "$1/include"
        /imsvc /usr/include/wine/wine/msvcrt /imsvc /usr/include/wine/wine/windows)
}
cxxflags_for "$work"

# Import libraries in MSVC's form, from the names MinGW-w64's import
# libraries list per DLL; the runtime's private API set is left out (its
# names are the VC runtime's).
def_files() { # MINGW_LIB [DLL]: a .def per DLL named in the library
    step_is "listing the DLLs' names in $1"
    "$llvm/llvm-nm" -A --defined-only "$1" 2>/dev/null | awk -v rename="${2:-}" -v out="$work/objects" '
        / I __imp_/ {
            split($1, p, ":"); member = p[2]
            if (member !~ /s[0-9]+\.o$/) next
            dll = member; sub(/^lib/, "", dll); sub(/s[0-9]+\.o$/, "", dll)
            if (rename != "") dll = rename
            sym = $NF; sub(/^__imp_/, "", sym)
            if (sym ~ /^_/) sym = substr(sym, 2); else if (sym !~ /^[@?]/) next
            names[dll] = names[dll] "    " sym "\n"
        }
        END { for (d in names) { f = out "/" d ".def"; printf "LIBRARY %s.dll\nEXPORTS\n%s", d, names[d] > f; close(f) } }'
}
def_files "$mingw/libucrt.a"
rm -f "$work/objects/api-ms-win-crt-private-l1-1-0.def"
def_files "$mingw/libvcruntime140_app.a" VCRUNTIME140
def_files "$mingw/libmsvcr120.a" MSVCR120
system_dlls=(kernel32 user32 gdi32 winspool shell32 ole32 oleaut32 comdlg32 advapi32 ws2_32 mpr winmm
    imm32 version netapi32 userenv psapi uxtheme dwmapi shlwapi)
for dll in "${system_dlls[@]}"; do
    def_files "$mingw/lib$dll.a"
done
for def in "$work/objects"/*.def; do
    name=$(basename "$def" .def)
    step_is "writing the import library ${name,,}.lib"
    # -k: stdcall names are imported without their @N, as the DLLs export them.
    "$llvm/llvm-dlltool" -m i386 -k -d "$def" -l "$work/lib/${name,,}.lib"
done

crt_libs=(vcruntime140.lib api-ms-win-crt-runtime-l1-1-0.lib api-ms-win-crt-heap-l1-1-0.lib
    api-ms-win-crt-stdio-l1-1-0.lib api-ms-win-crt-string-l1-1-0.lib api-ms-win-crt-math-l1-1-0.lib
    api-ms-win-crt-convert-l1-1-0.lib api-ms-win-crt-locale-l1-1-0.lib api-ms-win-crt-time-l1-1-0.lib
    api-ms-win-crt-environment-l1-1-0.lib api-ms-win-crt-filesystem-l1-1-0.lib
    api-ms-win-crt-utility-l1-1-0.lib api-ms-win-crt-multibyte-l1-1-0.lib
    api-ms-win-crt-process-l1-1-0.lib api-ms-win-crt-conio-l1-1-0.lib kernel32.lib)
[ "$version" = 2013 ] && crt_libs=(msvcr120.lib kernel32.lib)

# The static part of the runtime. The stack cookie's own set-up runs
# before there is a cookie to check (/GS-); the type_info class is the one
# whose RTTI clang cannot describe from inside its own definition (/GR-).
runtime=$root/msvc-abi/runtime
compile() { # SOURCE [FLAGS...]
    local source=$1; shift
    step_is "compiling the runtime's ${source##*/}"
    "$llvm/clang-cl" "${cxxflags[@]}" /O2 /W4 /WX "$@" /c "/Fo$work/objects/$(basename "${source%.*}").obj" -- "$source"
}
for source in "$runtime"/*.c; do
    flags=(/TC)
    case $source in */StackCookie.c) flags+=(/GS-) ;; esac
    [ "$version" = 2013 ] && case $source in */ThreadSafeStatics.c) continue ;; esac
    compile "$source" "${flags[@]}"
done
for source in "$runtime"/*.cpp; do
    flags=()
    case $source in */TypeInfo.cpp) flags+=(/GR-) ;; esac
    [ "$version" = 2013 ] && case $source in */NewDelete.cpp) continue ;; esac
    compile "$source" "${flags[@]}"
done
common=()
for object in "$work/objects"/*.obj; do
    case $object in */DllStartup.obj|*/ProgramStartup.obj) ;; *) common+=("$object") ;; esac
done
step_is "compiling uuid.lib"
"$llvm/clang-cl" "${cxxflags[@]}" /O2 /TC /c "/Fo$work/objects/Guids.obj" -- "$root/msvc-abi/uuid/Guids.c"
"$llvm/llvm-lib" /nologo "/out:$work/lib/uuid.lib" "$work/objects/Guids.obj"
# The entry point the linker asks for (a DLL's or a console program's)
# takes its startup from one library or the other.
step_is "archiving the runtime"
"$llvm/llvm-lib" /nologo "/out:$work/lib/tarn-msvc-runtime.lib" "${common[@]}"
"$llvm/llvm-lib" /nologo "/out:$work/lib/tarn-msvc-dll-startup.lib" "$work/objects/DllStartup.obj"
"$llvm/llvm-lib" /nologo "/out:$work/lib/tarn-msvc-program-startup.lib" "$work/objects/ProgramStartup.obj"
runtime_libs=(tarn-msvc-runtime.lib tarn-msvc-dll-startup.lib tarn-msvc-program-startup.lib "${crt_libs[@]}")

# What the kit's users read names the kit's own folder, not the work folder.
step_is "writing kit.env and kit.cmake"
cxxflags_for "$kit"
{
    echo "# The MSVC $version ABI kit; sourced by msvc-abi/qt-build and cmake/toolchains."
    echo "TARN_MSVC_VERSION=$version"
    echo "TARN_CLANG_CL=$llvm/clang-cl"
    echo "TARN_LLD_LINK=$llvm/lld-link"
    echo "TARN_LLVM_LIB=$llvm/llvm-lib"
    echo "TARN_LLVM_RC=$llvm/llvm-rc"
    printf 'TARN_CXXFLAGS=(%s)\n' "$(printf '%q ' "${cxxflags[@]}")"
    printf 'TARN_RC_INCLUDES=(%s)\n' "$(printf '%q ' /I /usr/include/wine/wine/windows /I /usr/include/wine/wine/msvcrt)"
    printf 'TARN_RUNTIME_LIBS=(%s /include:__load_config_used)\n' "$(printf "%q " "${runtime_libs[@]/#/$kit/lib/}")"
} >"$work/kit.env"
{
    echo "# The MSVC $version ABI kit; included by cmake/toolchains/clang-cl-msvc-x86.cmake."
    echo "set(TARN_MSVC_VERSION $version)"
    echo "set(TARN_MSVC_LLVM_DIR $llvm)"
    echo "set(TARN_MSVC_COMPILE_FLAGS \"${cxxflags[*]}\")"
    echo "set(TARN_MSVC_LINK_FLAGS \"/nodefaultlib /libpath:$kit/lib /include:__load_config_used ${runtime_libs[*]}\")"
    echo "set(TARN_MSVC_RC_FLAGS \"/I /usr/include/wine/wine/windows /I /usr/include/wine/wine/msvcrt\")"
} >"$work/kit.cmake"
rm -rf "$work/objects"
cache_publish "$work" "$kit"
echo "$kit"
