#!/bin/bash
# The plain fuzz driver of the main build (fuzz_corpus_driver.cc): a folder of inputs passes;
# a refused input (a fatal error of the reader) returns to the driver, which goes on to the
# next; an allocation over -malloc_limit_mb and an input that cannot be read each fail the
# run, naming the input.
# Usage: fuzz_corpus_driver_test.sh BUILD_DIR SOURCE_DIR
set -u
target=$1/tests/fuzz/fuzz_sound_data
ddf_target=$1/tests/fuzz/fuzz_ddf
corpus=$2/tests/fuzz/corpus
if [ -n "${MORV_FUZZ_BUILD:-}" ] || [ ! -x "$target" ]; then
    echo "SKIP: no plain-driver fuzz targets in $1"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A WAV file of 4 MB of silence (the loader keeps its samples), and bytes that are no sound.
python3 - "$work/big.wav" << 'PYTHON'
import struct, sys
data = bytes(4 << 20)
header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
    "<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16) + b"data" + struct.pack("<I", len(data))
open(sys.argv[1], "wb").write(header + data)
PYTHON
mkdir "$work/inputs"
printf 'no sound at all' > "$work/inputs/text"
cp "$work/big.wav" "$work/inputs/big.wav"

expect_run() {  # case, expected status (0 or "fail"), text the output must hold, arguments...
    local name=$1 expected=$2 text=$3
    shift 3
    "${run_target:-$target}" "$@" > "$work/out.txt" 2>&1
    local status=$?
    if { [ "$expected" = 0 ] && [ $status -ne 0 ]; } ||
        { [ "$expected" = fail ] && [ $status -eq 0 ]; }; then
        echo "FAIL ($name): exit status $status"
        tail -n 5 "$work/out.txt"
        failures=$((failures + 1))
    elif ! grep -qF -- "$text" "$work/out.txt"; then
        echo "FAIL ($name): '$text' not in the output"
        tail -n 5 "$work/out.txt"
        failures=$((failures + 1))
    fi
}

expect_run "a folder of inputs within the limits" 0 "Executed 2 inputs" \
    -malloc_limit_mb=256 -timeout=60 -rss_limit_mb=2048 "$work/inputs"
# A sanitizer build leaves the limit to AddressSanitizer's allocator, as the corpus run sets it
# there; its report goes to the output here, not to the run's report folder.
over_limit_options=${ASAN_OPTIONS:-}
over_limit_text="is over the limit, on $work/big.wav"
if grep -q "^MORV_SANITIZE:BOOL=ON" "$1/CMakeCache.txt" 2> /dev/null; then
    over_limit_options=detect_leaks=0:abort_on_error=0:allocator_may_return_null=0:max_allocation_size_mb=1:log_path=stderr
    over_limit_text="allocation-size-too-big"
fi
ASAN_OPTIONS=$over_limit_options expect_run "an allocation over the limit" fail "$over_limit_text" \
    -malloc_limit_mb=1 "$work/big.wav"
expect_run "a missing input" fail "cannot read $work/none" "$work/none"
# The DDF seed of animations alone defines no game: refused, and the next input still runs.
MORV_FUZZ_SHOW_REFUSALS=1 run_target=$ddf_target expect_run "a refused input" 0 \
    "fuzz: refused: There are no games defined in DDF" \
    "$corpus/ddf/seed-anims.ddf-0" "$corpus/ddf/seed-anims.ddf-0"
grep -q "Executed 2 inputs" "$work/out.txt" || {
    echo "FAIL (a refused input): the run did not go on"
    failures=$((failures + 1))
}
if [ $failures -eq 0 ]; then
    echo "all fuzz driver cases passed"
fi
exit $((failures > 0))
