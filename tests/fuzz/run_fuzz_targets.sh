#!/usr/bin/env bash
# Runs the fuzz targets of a build: the clang build of make fuzz-build, or (regress only) the
# main build, whose targets have the plain driver.
#   run_fuzz_targets.sh regress BUILD               every target once over its corpus
#   run_fuzz_targets.sh fuzz BUILD_FUZZ SECONDS N   every target for SECONDS, N at a time
#   FUZZ_TARGETS="NAME..." before either             only the targets named
# Corpora: tests/fuzz/corpus/TARGET/ (committed seeds and regression cases); inputs that are
# only slow (tests/fuzz/speed_cases/TARGET/) join the regression run, not the fuzzing, where
# their mutations would take the whole time. Fuzzing adds
# what it finds interesting to BUILD_FUZZ/work/TARGET/, and a crash, leak of the rules or
# time-out to BUILD_FUZZ/findings/TARGET/; the run fails when any target has a finding.
set -euo pipefail

mode=$1
if [ ! -d "$2" ]; then
    echo "fuzz: no build in $2 (make fuzz-build)" >&2
    exit 77
fi
build=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
corpus_root=$source_dir/tests/fuzz/corpus
speed_root=$source_dir/tests/fuzz/speed_cases
targets=(wad_directory package ddf tokenizer configuration node_builder textmap image_files
         savegame rts texture_lumps gl_nodes musinfo things udmf_level truetype_fonts sound_data
         midi_songs savegame_references md2_models md3_models mdl_models coal_compiler
         opl_banks opl_imf dehacked coal_vm doom_level lua_hud
         umapinfo mpeg_audio mpeg_video kxp_modules sid mpeg_player)
targets+=(kxp_xm)
# FUZZ_TARGETS (names, blanks between) runs only those, e.g. a target again after a mend.
if [ -n "${FUZZ_TARGETS:-}" ]; then
    read -r -a targets <<< "$FUZZ_TARGETS"
fi

# A fatal error leaves what the reader had allocated, as the program ends there: leaks are not
# findings. One allocation beyond what any small input justifies is (-malloc_limit_mb; in a
# sanitizer build with the plain driver, AddressSanitizer's own limit).
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=0:max_allocation_size_mb=256
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
limits=(-malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=60)

for target in "${targets[@]}"; do
    if [ ! -x "$build/tests/fuzz/fuzz_$target" ]; then
        echo "fuzz: $build/tests/fuzz/fuzz_$target is missing (make fuzz-build)" >&2
        exit 77
    fi
done

regress() {
    local failed=0
    # Seeds taken from the installed IWADs at run time, never committed.
    rm -rf "$build/iwad_seeds"
    "$build/tests/fuzz/make_fuzz_seeds" --iwad-lumps "$build/iwad_seeds" 2> /dev/null || true
    for target in "${targets[@]}"; do
        local inputs=("$corpus_root/$target"/*)
        if [ -d "$speed_root/$target" ]; then
            inputs+=("$speed_root/$target"/*)
        fi
        # The installed Freedoom IWADs' GENMIDI lumps join the bank corpus, taken now: game
        # data is never kept in the repository.
        if [ "$target" = opl_banks ]; then
            local lumps=$build/genmidi_lumps
            mkdir -p "$lumps"
            python3 "$source_dir/tests/fuzz/extract_lump.py" GENMIDI "$lumps" \
                /usr/share/games/doom/freedoom1.wad /usr/share/games/doom/freedoom2.wad \
                /usr/share/games/doom/freedm.wad
            inputs+=("$lumps"/*)
        fi
        if [ -d "$build/iwad_seeds/$target" ]; then
            inputs+=("$build/iwad_seeds/$target"/*)
        fi
        local start=$SECONDS
        if "$build/tests/fuzz/fuzz_$target" "${limits[@]}" "${inputs[@]}" \
            >"$build/fuzz_$target.log" 2>&1; then
            echo "fuzz_$target: ${#inputs[@]} inputs passed ($((SECONDS - start)) s)"
        else
            echo "fuzz_$target: FAILED, see $build/fuzz_$target.log"
            tail -n 40 "$build/fuzz_$target.log"
            failed=1
        fi
    done
    return $failed
}

fuzz_one() {
    local target=$1 seconds=$2
    local work=$build/work/$target findings=$build/findings/$target
    rm -rf "$findings"
    mkdir -p "$work" "$findings"
    local start=$SECONDS
    "$build/tests/fuzz/fuzz_$target" "${limits[@]}" -max_total_time="$seconds" \
        -artifact_prefix="$findings/" -print_final_stats=1 \
        "$work" "$corpus_root/$target" >"$build/fuzz_$target.log" 2>&1 || true
    local runs
    runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$target.log" |
        grep -o '[0-9]*$' || echo "?")
    local found
    found=$(find "$findings" -type f | wc -l)
    echo "fuzz_$target: $((SECONDS - start)) s, $runs executions, $found findings in $findings"
}

run_fuzz() {
    local seconds=$1 parallel=$2
    local running=0
    for target in "${targets[@]}"; do
        fuzz_one "$target" "$seconds" &
        running=$((running + 1))
        if [ "$running" -ge "$parallel" ]; then
            wait -n
            running=$((running - 1))
        fi
    done
    wait
    local total=0 target
    for target in "${targets[@]}"; do
        total=$((total + $(find "$build/findings/$target" -type f | wc -l)))
    done
    if [ "$total" -gt 0 ]; then
        echo "fuzz: $total findings under $build/findings"
        return 1
    fi
    echo "fuzz: no findings"
}

case $mode in
    regress) regress ;;
    fuzz) run_fuzz "${3:-60}" "${4:-4}" ;;
    *)
        echo "usage: $0 regress|fuzz BUILD_FUZZ [SECONDS] [PARALLEL]" >&2
        exit 2
        ;;
esac
