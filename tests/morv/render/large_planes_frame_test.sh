#!/bin/bash
# Large rooms and many sectors in real frames under the virtual display at 1280 x 720, read
# back from screenshots (fixture maps written by large_maps.py):
# - a convex round room of 200 sides, one subsector of 200 segs in its node file, seen from
#   inside and from its doorway: floor and ceiling everywhere, no pixel of the clear colour;
# - the same view of the room split by a pillar into small subsectors gives the same picture
#   (normalised cross-correlation of the luminance at least 0.98);
# - a mesh of 33,124 sectors loads without a sector warning, and a cell past sector 32,768
#   shows its own light: as bright as a cell of the same light (255) below 32,768, where
#   sector 0's light (96) would be far darker.
# Usage: large_planes_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/frame_test_support.sh"
maps="python3 $source/tests/morv/render/large_maps.py"

# No pixel of the view (everything above the status bar) keeps the clear colour.
view_covered() {
    local r g b clear_pixels light
    read -r r g b clear_pixels light <<< "$($checks region "$1" "$clear" 0 1 0 0.835)"
    within "$clear_pixels" 0 0 "$2: clear pixels in the view"
}

pwad=$work/large.wad
$maps write "$pwad"
"$build/tests/build_node_file" "$pwad" "$work/large.xwa" > /dev/null
expect_equal "$($maps largest-subsector "$work/large.xwa" MAP01)" 200 "the round room's subsector"
clear=$($checks clear-colour "$iwad")
read -r mx my dx dy reference_x reference_y high_x high_y <<< "$($maps cameras)"

room_plan() {  # OUT.txt then "x y angle name" lines on standard input
    {
        echo "tics 1"
        echo "clearcolour $clear"
        while read -r x y angle name; do
            echo "camera $x $y 41 $angle 0"
            echo "frames 3"
            echo "screenshot $work/$name.png"
        done
        echo "quit"
    } > "$work/$1"
}

room_plan round.txt <<< "$mx $my 270 inside
$dx $dy 90 doorway"
run_plan "$work/round.txt" -file "$pwad" -warp 1 -skill 2 -mlook
expect_status 0 "round room"
for view in inside doorway; do
    view_covered "$work/$view.png" "round room, $view"
done

room_plan pillar.txt <<< "$mx $my 270 pillar"
run_plan "$work/pillar.txt" -file "$pwad" -warp 2 -skill 2 -mlook
expect_status 0 "room with a pillar"
view_covered "$work/pillar.png" "room with a pillar"
at_least "$($maps ncc "$work/inside.png" "$work/pillar.png" 0 1 0 0.835)" 0.98 \
    "the whole room and the pillar-split room look alike"

{
    echo "tics 1"
    echo "clearcolour $clear"
    for cell in reference high; do
        [ $cell = reference ] && at="$reference_x $reference_y" || at="$high_x $high_y"
        echo "camera $at 20 0 -85"
        echo "frames 3"
        echo "screenshot $work/cell_$cell.png"
    done
    echo "quit"
} > "$work/mesh.txt"
run_plan "$work/mesh.txt" -file "$pwad" -warp 3 -skill 2 -mlook
expect_status 0 "mesh of sectors"
expect_no_text "$work/stderr.txt" "bad sector ref" "mesh of sectors"
expect_no_text "$game/debug.txt" "bad sector ref" "mesh of sectors"
read -r _ _ _ _ reference_light <<< "$($checks region "$work/cell_reference.png" "$clear" 0.45 0.55 0.4 0.5)"
read -r _ _ _ _ high_light <<< "$($checks region "$work/cell_high.png" "$clear" 0.45 0.55 0.4 0.5)"
at_least "$(python3 -c "print($high_light / $reference_light)")" 0.9 \
    "a cell past sector 32,768 is lit by its own light"

finish "large plane frames"
