#!/bin/bash
# The maps of another tool (tests/vxbsp/maps) in real frames at 1280 x 720 over freedoom2.wad,
# with nodes the program builds itself: from inside the rooms around the subsectors that did
# not close or held a seg of zero length before the node builder's mends, no pixel of the view
# keeps the clear colour (no hole in a floor, no wall missing); and the lone wall that faced
# the void, seen from the void in front of it, is drawn. (The inside-out control sector of
# two-counters has floor and ceiling at 0: its walls have no height to draw.)
# Usage: other_tool_maps_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../morv/program_checks.sh" "$1" "$2"
source "$(dirname "$0")/../morv/render/frame_test_support.sh"

clear=$($checks clear-colour "$iwad")
maps=$source/tests/vxbsp/maps

# shoot MAP NAME CAMERA...: one screenshot $work/NAME_<n>.png from each camera "X Y Z ANGLE
# PITCH", in one run of the program on the map.
shoot() {
    local map=$1 name=$2 index=0
    shift 2
    {
        echo "tics 1"
        echo "clearcolour $clear"
        for camera in "$@"; do
            echo "camera $camera"
            echo "frames 3"
            echo "screenshot $work/${name}_$index.png"
            index=$((index + 1))
        done
        echo "quit"
    } > "$work/$name.txt"
    run_plan "$work/$name.txt" -file "$maps/$map.wad" -warp 1 -skill 2 -mlook
    expect_status 0 "$name"
}

# view_covered PNG CASE: no pixel of the view (above the status bar) keeps the clear colour.
view_covered() {
    local r g b clear_pixels light
    read -r r g b clear_pixels light <<< "$($checks region "$1" "$clear" 0 1 0 0.835)"
    within "$clear_pixels" 0 0 "$2: clear pixels in the view"
}

# wall_drawn PNG CASE: the middle of the view, where the wall stands, keeps no clear pixel.
wall_drawn() {
    local r g b clear_pixels light
    read -r r g b clear_pixels light <<< "$($checks region "$1" "$clear" 0.45 0.55 0.1 0.45)"
    within "$clear_pixels" 0 0 "$2: clear pixels where the wall stands"
}

# Two-counters: the rooms south of the control sector drawn inside out, looking towards it
# and along them.
shoot two-counters rooms "-150 -560 41 90 0" "-150 -560 41 180 -10" "-96 -700 41 90 -20" \
    "-96 -700 41 0 -20"
for index in 0 1 2 3; do
    view_covered "$work/rooms_$index.png" "two-counters room view $index"
done

# Choice-test: the last room of the hallway, looking towards the lone wall behind its east
# wall, and the lone wall from the void north of it.
shoot choice-test hall "144 -3248 41 0 -10" "144 -3248 41 270 -20" "100 -3200 41 315 -20"
for index in 0 1 2; do
    view_covered "$work/hall_$index.png" "choice-test room view $index"
done
shoot choice-test lone "240 -3200 41 270 -10"
wall_drawn "$work/lone_0.png" "choice-test lone wall"

# Labyrinth: inside the thin wall sectors that held the open subsectors, looking along them
# over the places where they cross others.
shoot labyrinth walls "-910 -150 41 180 -20" "-810 -250 41 180 -20" "-700 -160 41 270 -20" \
    "-1000 -160 41 270 -20" "-990 -150 41 0 -20"
for index in 0 1 2 3 4; do
    view_covered "$work/walls_$index.png" "labyrinth wall sector view $index"
done

finish "other-tool map frames"
