#!/usr/bin/env bash
# Every command the README gives to paste, run by bash as it stands in the
# README's text, from the checkout's root, with what the command would start
# stood in for by cheap checks of it:
# - cmake: the workflow, configure or build preset it names exists; an
#   install names a component the build installs; -S names a project;
# - ctest: its selection, listed with -N in the preset's tree, finds tests;
# - a script of the checkout: it exists, may be run, and its synopsis (its
#   usage line, else its header's) takes the arguments (without a synopsis:
#   none);
# - a program in a build tree: the tree builds it.
# Nothing else is found on the command's PATH but a few filters (tail, ...).
# Commands are the lines of sh blocks, and code spans that start as one
# (a script, cmake or ctest with options, a variable's assignment) and are
# not a synopsis ([OPTIONAL], a|b). What cannot be checked here (a tree not
# built) is named on a line "skipped: ...", which makes the test a skip where
# nothing failed.
#   ReadmeCommands.sh SOURCE_DIR
set -euo pipefail
cd "$1"
readme=README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The commands, one per record: the README's line, a tab, the command.
awk '
function flush() {
    if (pending != "") print start "\t" pending
    pending = ""
}
/^```/ {
    if (!fenced) { fenced = 1; shell = ($0 ~ /^```(sh|bash|shell)$/); next }
    flush(); fenced = 0; shell = 0; next
}
fenced && shell {
    line = $0
    if (pending == "") {
        if (line ~ /^[ \t]*(#|$)/) next
        start = NR
    }
    if (line ~ /\\$/) { pending = pending substr(line, 1, length(line) - 1); next }
    pending = pending line
    flush()
    next
}
!fenced {
    rest = $0
    while (match(rest, /`[^`]+`/)) {
        span = substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
        if (span !~ /^(scripts\/[^ ]+\.sh|cmake -|ctest -|[A-Z_][A-Z0-9_]*=)/) continue
        # A synopsis: optional parts, or alternatives outside quotes and $(...).
        if (span ~ /\[/ || span ~ /^[^$'"'"']*[a-z0-9]\|[a-z0-9]/) continue
        # A script named alone is a mention: it exists, whatever it takes.
        if (span ~ /^scripts\/[^ ]+\.sh$/) span = "mentioned " span
        print NR "\t" span
    }
}
' "$readme" >"$work/commands"

# The presets beside a tree of each built one that holds only the way into it.
mkdir "$work/presets"
cp CMakePresets.json "$work/presets/"
sed -n 's/.*"binaryDir": *"${sourceDir}\/\([^"]*\)".*/\1/p' CMakePresets.json | while read -r tree; do
    if [ -f "$tree/CTestTestfile.cmake" ]; then
        mkdir -p "$work/presets/$tree"
        echo "subdirs(\"$PWD/$tree\")" >"$work/presets/$tree/CTestTestfile.cmake"
    fi
done

# The stand-ins, given to every command's shell.
cat >"$work/prelude" <<'PRELUDE'
fault() { printf '%s\n' "$*" >>"$READMECHECK_DIR/faults"; }
unchecked() { printf '%s\n' "$*" >>"$READMECHECK_DIR/unchecked"; }

listed() { # listed NAME LISTING: LISTING names preset NAME
    local PATH=$READMECHECK_PATH
    grep -qF "  \"$1\"" <<<"$2"
}
hostConditioned() { # hostConditioned NAME: the presets name it, under a condition this host fails
    local PATH=$READMECHECK_PATH
    grep -qF "\"name\": \"$1\"" CMakePresets.json &&
        command cmake --preset "$1" -N 2>&1 | grep -qF "Could not use disabled preset"
}
cmake() {
    local PATH=$READMECHECK_PATH
    case "$*" in
    "--workflow --preset "* | "--workflow --fresh --preset "*)
        listed "${!#}" "$(command cmake --workflow --list-presets 2>&1)" ||
            fault "cmake: no workflow preset '${!#}'"
        ;;
    "--build --preset "*)
        listed "$3" "$(command cmake --build --list-presets 2>&1)" ||
            fault "cmake: no build preset '$3'"
        ;;
    "--preset "*)
        # A preset for another host system (the Visual Studio ones) is not
        # listed here, yet it is there.
        listed "$2" "$(command cmake --list-presets 2>&1)" || hostConditioned "$2" ||
            fault "cmake: no configure preset '$2'"
        ;;
    "--install "*)
        local tree=$2 component="" previous=""
        for word in "$@"; do
            [ "$previous" = --component ] && component=$word
            previous=$word
        done
        if [ ! -f "$tree/cmake_install.cmake" ]; then
            unchecked "cmake --install $tree: $tree is not configured"
        elif [ -n "$component" ] &&
            ! grep -rqF --include=cmake_install.cmake "CMAKE_INSTALL_COMPONENT STREQUAL \"$component\"" "$tree"; then
            fault "cmake --install: $tree installs no component '$component'"
        fi
        ;;
    "-S "*)
        [ -f "$2/CMakeLists.txt" ] || fault "cmake -S $2: no CMakeLists.txt there"
        ;;
    *) printf '%s\n' "cmake $*: no check for this form" >>"$READMECHECK_DIR/unknown" ;;
    esac
}
# ctest lists from the copy of the presets, whose trees lead to the real
# ones: even -N rewrites a tree's Testing/Temporary/LastTest.log, which the
# run this test is part of is writing.
ctest() {
    local PATH=$READMECHECK_PATH
    local listing count tree
    listing=$(cd "$READMECHECK_DIR/presets" && command ctest "$@" -N 2>&1) || true
    tree=$(sed -n 's/^Test project //p' <<<"$listing")
    count=$(sed -n 's/^Total Tests: //p' <<<"$listing")
    tree=${tree#"$READMECHECK_DIR/presets/"}
    if [ -z "$tree" ] || [ ! -f "$READMECHECK_DIR/presets/$tree/CTestTestfile.cmake" ]; then
        unchecked "ctest $*: the preset's tree is not built"
    elif [ "${count:-0}" -eq 0 ]; then
        fault "ctest $*: selects no test in $tree"
    fi
}
# synopsis FILE: the words after the script's name in its usage line, else
# in its header's synopsis line.
synopsis() {
    local PATH=$READMECHECK_PATH
    local name=$1 line words
    line=$(grep -m1 -oE "usage: $name( [^\"]*)?" "$name")
    line=${line#usage: }
    [ -n "$line" ] || line=$(grep -m1 -E "^#   $name( |$)" "$name" | sed 's/^#   //')
    [ -n "$line" ] || return 1
    read -r -a words <<<"$line"
    printf '%s\n' "${words[@]:1}"
}
# matches TOKEN WORD: a|b takes one of them, -x itself, any other a value.
matches() {
    local token=$1 word=$2
    if [[ $token == *"|"* ]]; then
        [[ "|$token|" == *"|$word|"* ]]
    elif [[ $token == -* ]]; then
        [ "$token" = "$word" ]
    else
        [ -n "$word" ]
    fi
}
script() {
    local PATH=$READMECHECK_PATH
    local name=$1
    shift
    [ -x "$name" ] || { fault "$name: not an executable file"; return 0; }
    local tokens=() token optional
    if mapfile -t tokens < <(synopsis "$name") && [ ${#tokens[@]} -gt 0 ]; then
        for token in "${tokens[@]}"; do
            optional=0
            if [[ $token == \[*\] ]]; then
                optional=1
                token=${token:1:-1}
            fi
            if [ $# -gt 0 ] && matches "$token" "$1"; then
                shift
            elif [ $optional -eq 0 ]; then
                fault "$name: takes ${tokens[*]}; not '${1:-}'"
                return 0
            fi
        done
    fi
    [ $# -eq 0 ] || fault "$name: does not take '$*'"
    # Scripts that give a path print it last.
    echo "$PWD/readme-check-output"
}
mentioned() {
    local PATH=$READMECHECK_PATH
    [ -x "$1" ] || fault "$1: not an executable file"
}
built() {
    local PATH=$READMECHECK_PATH
    local program=$1 tree=${1%%/*}
    if [ ! -f "$tree/CMakeCache.txt" ]; then
        unchecked "$program: $tree is not configured"
    elif [ ! -x "$program" ]; then
        fault "$program: $tree does not build it"
    fi
}
PRELUDE
for file in scripts/*.sh bench/*.sh fuzz/seeds/*.sh; do
    printf '%s() { script %s "$@"; }\n' "$file" "$file" >>"$work/prelude"
done
# The command itself finds no program but these filters: anything else it
# would start is a fault to name, never run.
mkdir "$work/bin"
for tool in cat cut grep head sed sort tail tr wc mkdir; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
echo 'PATH=$READMECHECK_DIR/bin' >>"$work/prelude"

set -f
checked=0
failed=0
while IFS=$'\t' read -r line command; do
    checked=$((checked + 1))
    rm -f "$work/faults"
    stubs=""
    for word in $command; do
        if [[ $word =~ ^build[a-z0-9-]*/[A-Za-z0-9_./-]+$ ]]; then
            stubs+="$word() { built $word; }"$'\n'
        fi
    done
    if [[ $command == *'\|'* ]]; then
        echo "README.md:$line: Markdown's escape \\| is pasted as it stands" >>"$work/faults"
    fi
    status=0
    READMECHECK_DIR=$work READMECHECK_PATH=$PATH "$BASH" -c "$(cat "$work/prelude")"$'\n'"$stubs$command" \
        >"$work/output" 2>&1 || status=$?
    if [ $status -eq 127 ]; then
        echo "starts a program this check has no stand-in for (not run): $(cat "$work/output")" >>"$work/faults"
    elif [ $status -ne 0 ]; then
        echo "exit status $status: $(cat "$work/output")" >>"$work/faults"
    fi
    if [ -f "$work/faults" ]; then
        failed=$((failed + 1))
        echo "README.md:$line: $command"
        sed 's/^/    /' "$work/faults"
    fi
done <"$work/commands"

if [ -f "$work/unknown" ]; then
    echo "run, with nothing to check them against:"
    sort -u "$work/unknown" | sed 's/^/    /'
fi
if [ $checked -eq 0 ]; then
    echo "no command found in $readme"
    exit 1
fi
if [ $failed -ne 0 ]; then
    if [ -f "$work/unchecked" ]; then
        echo "not checked here:"
        sort -u "$work/unchecked" | sed 's/^/    /'
    fi
    echo "$failed of $checked README commands do not run as pasted"
    exit 1
fi
echo "$checked README commands run as pasted"
# A skip, and its reasons, as CTest's skip expression for this test reads them.
if [ -f "$work/unchecked" ]; then
    sort -u "$work/unchecked" | sed 's/^/skipped: /'
fi
