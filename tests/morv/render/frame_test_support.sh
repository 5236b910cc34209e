#!/bin/bash
# Shared set-up of the frame checks at 1280 x 720: sourced after program_checks.sh. Skips the
# check when the IWAD is missing; defines checks (the test's own WAD and screenshot reader),
# run_plan (the program windowed at 1280 x 720 on a plan) and the checks within, at_least,
# above, within_colour and chroma.

checks="python3 $source/tests/morv/render/frame_checks.py"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# Runs a plan to its end: run_plan PLAN OPTIONS...; sets status.
run_plan() {
    local plan=$1
    shift
    (cd "$work" && env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" timeout 300 "$build/morvane" -portable -game "$game" \
        -iwad "$iwad" -windowed -width 1280 -height 720 -testplan "$plan" "$@" \
        > /dev/null 2> "$work/stderr.txt")
    status=$?
}

# within A B TOLERANCE CASE
within() {
    if ! python3 -c "import sys; sys.exit(0 if abs(float('$1') - float('$2')) <= float('$3') else 1)"; then
        echo "FAIL ($4): $1 is not within $3 of $2"
        failures=$((failures + 1))
    fi
}

# at_least VALUE LIMIT CASE: a failure unless VALUE >= LIMIT.
at_least() {
    if ! python3 -c "import sys; sys.exit(0 if float('$1') >= float('$2') else 1)"; then
        echo "FAIL ($3): $1 is below $2"
        failures=$((failures + 1))
    fi
}

# above A B CASE: a failure unless A > B.
above() {
    if ! python3 -c "import sys; sys.exit(0 if float('$1') > float('$2') else 1)"; then
        echo "FAIL ($3): $1 is not above $2"
        failures=$((failures + 1))
    fi
}

# within_colour "R G B" "R G B" CASE: each chromaticity within 0.04 of the expected.
within_colour() {
    local r g b er eg eb
    read -r r g b <<< "$1"
    read -r er eg eb <<< "$2"
    within "$r" "$er" 0.04 "$3 red chromaticity"
    within "$g" "$eg" 0.04 "$3 green chromaticity"
    within "$b" "$eb" 0.04 "$3 blue chromaticity"
}

# Chromaticity of a screenshot rectangle against the expected (needs $clear, the plan's clear
# colour): chroma PNG X0 X1 Y0 Y1 R G B CASE. Leaves the rectangle's clear_pixels and light.
chroma() {
    local r g b
    read -r r g b clear_pixels light <<< "$($checks region "$1" "$clear" "$2" "$3" "$4" "$5")"
    within_colour "$r $g $b" "$6 $7 $8" "$9"
}
