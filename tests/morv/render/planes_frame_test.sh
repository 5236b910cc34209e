#!/bin/bash
# Floors, ceilings and the sky in real frames under the virtual display at 1280 x 720, read
# back from screenshots and checked with tolerances any conforming driver meets (colours as
# chromaticity, light as ratios): freedoom2's MAP01 from the player start, the sky seen from
# under a sky ceiling in every stretch mode, and a bright and a dark floor of the same map.
# The figures come from this test's own small WAD reader (frame_checks.py).
# Usage: planes_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/frame_test_support.sh"

# No pixel of the view (everything above the status bar) keeps the clear colour.
view_covered() {
    local r g b clear_pixels light
    read -r r g b clear_pixels light <<< "$($checks region "$1" "$clear" 0 1 0 0.835)"
    within "$clear_pixels" 0 0 "$2: clear pixels in the view"
}

clear=$($checks clear-colour "$iwad")

# MAP01 as a new player starts it: the bottom rows of the view show the start sector's floor.
# In the same run, the floors of the brightest and the darkest sector that things stand in,
# seen from straight above: each floor's luminance over its flat's own follows the lights.
{
    echo "tics 1"
    echo "clearcolour $clear"
    echo "frames 3"
    echo "screenshot $work/start.png"
    index=0
    while read -r fx fy fz light flat_light; do
        echo "camera $fx $fy $fz 0 -85"
        echo "frames 3"
        echo "screenshot $work/floor$index.png"
        flat_lights[$index]=$flat_light
        index=$((index + 1))
    done <<< "$($checks light-pair "$iwad" MAP01)"
    echo "quit"
} > "$work/start.txt"
run_plan "$work/start.txt" -warp 1 -skill 2 -mlook
expect_status 0 "start view and floors"
read -r fr fg fb <<< "$($checks start-floor "$iwad" MAP01)"
# Left of the weapon sprite, which covers the bottom centre.
chroma "$work/start.png" 0.2 0.4 0.79 0.835 "$fr" "$fg" "$fb" "start floor"
view_covered "$work/start.png" "start view"
for index in 0 1; do
    read -r r g b clear_pixels seen <<< "$($checks region "$work/floor$index.png" "$clear" 0.4 0.6 0.35 0.5)"
    ratio[$index]=$(python3 -c "print($seen / ${flat_lights[$index]})")
done
above "${ratio[0]}" "${ratio[1]}" "the bright floor over its flat is lighter than the dark one"

# Under a sky ceiling looking 20 degrees up: the top band is the sky's upper half, in every
# stretch mode with mouse look on; with mouse look off every setting draws VANILLA.
read -r x y z angle sr sg sb <<< "$($checks sky-camera "$iwad" MAP01)"
sky_plan() {  # OUT.txt [paused] MODES...: paused stops the level, so only the mode differs
    local out=$1 pause=
    shift
    if [ "$1" = paused ]; then
        pause="key press Pause"
        shift
    fi
    {
        echo "tics 1"
        [ -n "$pause" ] && echo "$pause"
        echo "clearcolour $clear"
        echo "camera $x $y $z $angle 20"
        for mode in "$@"; do
            echo "console sky_stretch_mode $mode"
            echo "frames 3"
            echo "screenshot $work/${out%.txt}$mode.png"
        done
        echo "quit"
    } > "$work/$out"
}
sky_plan sky.txt 0 1 2 3
run_plan "$work/sky.txt" -warp 1 -skill 2 -mlook
expect_status 0 "sky with mouse look"
for mode in 0 1 2 3; do
    view_covered "$work/sky$mode.png" "sky mode $mode"
done
chroma "$work/sky0.png" 0 1 0 0.1 "$sr" "$sg" "$sb" "sky top band"
if cmp -s <($checks region "$work/sky0.png" "$clear" 0 1 0 0.835) \
    <($checks region "$work/sky3.png" "$clear" 0 1 0 0.835); then
    echo "FAIL (with mouse look the stretch modes differ)"
    failures=$((failures + 1))
fi
sky_plan flat_sky.txt paused 0 3
run_plan "$work/flat_sky.txt" -warp 1 -skill 2 -nomlook
expect_status 0 "sky without mouse look"
if ! cmp -s <($checks region "$work/flat_sky0.png" "$clear" 0 1 0 0.835) \
    <($checks region "$work/flat_sky3.png" "$clear" 0 1 0 0.835); then
    echo "FAIL (without mouse look the sky is VANILLA whatever the setting)"
    failures=$((failures + 1))
fi

finish "plane frames"
