#!/bin/bash
# Mirrors in real frames under the virtual display at 1280 x 720, read back from screenshots:
# a fixture room whose east wall is a mirror line facing a blue west wall between red side
# walls. Looking into the mirror the view's centre shows the blue wall behind the camera;
# with the west wall a mirror too the view goes three mirrors deep, where the west line is
# drawn as its own blue wall, and nothing of the view is left undrawn. A medikit of the room,
# made a box whose east and west faces have colours of their own, shows its east face in
# the east mirror and its west face in the west mirror seen in the east one, as a viewer in
# the room would see them: a model culls its front faces in one mirror and its back faces in
# two. The figures come from this test's own small WAD reader (frame_checks.py,
# model_frame_checks.py).
# Usage: mirrors_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/frame_test_support.sh"

clear=$($checks clear-colour "$iwad")
read -r wr wg wb <<< "$($checks mirror-rooms "$work/mirrors.wad" "$iwad")"
box_images=$(python3 "$source/tests/morv/render/model_frame_checks.py" mirror-box \
    "$work/box.wad")

# Each map: the camera 40 units from the west wall, facing the east wall, half way up the
# room. The camera's own body shows in a mirror, small at this distance, just below the
# view's centre: the regions checked lie beside it.
for map in 1 2; do
    cat > "$work/map$map.txt" << PLAN
tics 1
clearcolour $clear
camera 40 128 128 0
frames 3
screenshot $work/map$map.png
quit
PLAN
    run_plan "$work/map$map.txt" -file "$work/mirrors.wad" "$work/box.wad" -warp "$map" \
        -skill 2
    expect_status 0 "mirror map $map"
done

# One mirror: the reflected blue wall, 728 units away, spans 10 degrees each way of the
# centre; the region lies 4.6 to 8 degrees left and 3 to 6 degrees up.
chroma "$work/map1.png" 0.43 0.46 0.41 0.45 "$wr" "$wg" "$wb" "the wall seen in the mirror"
within "$clear_pixels" 0 0 "the wall seen in the mirror clear pixels"
# Two facing mirrors: far down the corridor of reflections (1496 units, 4.9 degrees each way),
# the blue wall drawn in place of the fourth mirror, checked beside the reflected body; the
# whole view drawn over.
chroma "$work/map2.png" 0.462 0.474 0.44 0.465 "$wr" "$wg" "$wb" "the fourth mirror as a wall"
within "$clear_pixels" 0 0 "the fourth mirror as a wall clear pixels"
read -r r g b clear_pixels light <<< "$($checks region "$work/map2.png" "$clear" 0 1 0 0.835)"
within "$clear_pixels" 0 0 "facing mirrors: clear pixels in the view"

# The box's images, at the height of the eye (the view's centre row lies at 0.42).
while read -r map x0 x1 r g b; do
    chroma "$work/map$map.png" "$x0" "$x1" 0.38 0.46 "$r" "$g" "$b" \
        "the box in the mirrors of map $map at $x0"
done <<< "$box_images"

finish "mirror frames"
