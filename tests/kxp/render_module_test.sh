#!/bin/bash
# The module render tool on the XM and MOD files of the fuzz corpus: a 16-bit stereo WAV at
# the rate asked for (each engine's range holding it), ending with the song, the same bytes on
# a second run; a missing file and bad usage fail with their own exit codes.
# Usage: render_module_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
tool=$build/tools/render_module
corpus=$source/tests/fuzz/corpus/kxp_xm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A little-endian field of a file: file, offset, bytes.
field() { od -An -t u"$3" -j "$2" -N "$3" "$1" | tr -d ' '; }

check_wav() {  # module, rate asked, rate expected
    local module=$1 asked=$2 expected=$3 out=$work/out.wav
    "$tool" "$module" "$out" "$asked" || { fail "$(basename "$module") at $asked: exit $?"; return; }
    [ "$(head -c 4 "$out")" = RIFF ] || fail "$(basename "$module"): no RIFF header"
    [ "$(field "$out" 22 2)" = 2 ] || fail "$(basename "$module"): not stereo"
    [ "$(field "$out" 34 2)" = 16 ] || fail "$(basename "$module"): not 16-bit"
    [ "$(field "$out" 24 4)" = "$expected" ] || fail "$(basename "$module") at $asked: rate $(field "$out" 24 4)"
    local data size
    data=$(field "$out" 40 4)
    size=$(stat -c %s "$out")
    [ "$data" -gt 0 ] && [ $((data + 44)) = "$size" ] || fail "$(basename "$module"): data $data of $size bytes"
    "$tool" "$module" "$work/again.wav" "$asked"
    cmp -s "$out" "$work/again.wav" || fail "$(basename "$module"): a second run differs"
}

check_wav "$corpus/fixture-envelopes.xm" 44100 44100
check_wav "$corpus/fixture-mk.mod" 100000 96000
check_wav "$corpus/fixture-old-layout.xm" 4000 8000

"$tool" "$work/missing.xm" "$work/out.wav" > /dev/null 2>&1
[ $? = 1 ] || fail "a missing module does not exit 1"
"$tool" "$corpus/fixture-mk.mod" > /dev/null 2>&1
[ $? = 2 ] || fail "bad usage does not exit 2"
head -c 2000 /dev/zero > "$work/zeros.xm"
"$tool" "$work/zeros.xm" "$work/out.wav" > /dev/null 2>&1
[ $? = 1 ] || fail "bytes of no module do not exit 1"

[ "$failures" = 0 ] && echo "render_module: all checks passed"
exit "$failures"
