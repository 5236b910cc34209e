#!/usr/bin/env bash
# Every fuzz target once over its corpus: the seeds and every input that once broke a reader.
# Arguments: the build folder and the source folder (as for every scripted test); the fuzz
# build is MORV_FUZZ_BUILD (make test sets it), else build-fuzz beside the sources.
set -euo pipefail
source_dir=$2
exec bash "$source_dir/tests/fuzz/run_fuzz_targets.sh" regress "${MORV_FUZZ_BUILD:-$source_dir/build-fuzz}"
