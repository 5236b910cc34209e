#!/usr/bin/env bash
# Every fuzz target once over its corpus: the seeds and every input that once broke a reader.
# Arguments: the build folder and the source folder (as for every scripted test). The targets
# are this build's own, linked with the plain driver; MORV_FUZZ_BUILD names another build's
# instead (e.g. the clang build of make fuzz-build: MORV_FUZZ_BUILD=$PWD/build-fuzz).
set -euo pipefail
source_dir=$2
exec bash "$source_dir/tests/fuzz/run_fuzz_targets.sh" regress "${MORV_FUZZ_BUILD:-$1}"
