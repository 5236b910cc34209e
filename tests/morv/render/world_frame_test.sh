#!/bin/bash
# The first 3D frames under the virtual display at 1280 x 720, read back from screenshots
# and checked with tolerances any conforming driver meets (colours as chromaticity, light
# as ratios): freedoom2's MAP01 as a new player first sees it, a known wall of one patch in
# front of the camera, and the same view in a bright and a dark room of a fixture map. The
# figures come from this test's own small WAD reader (frame_checks.py).
# Usage: world_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/frame_test_support.sh"

clear=$($checks clear-colour "$iwad")

# MAP01 as a new player starts it: the band from the top of the nearest walls down to the
# horizon is drawn over, and nothing of it is the hall-of-mirrors placeholder.
cat > "$work/first.txt" << PLAN
tics 1
clearcolour $clear
timing $work/times.txt
frames 5
screenshot $work/first.png
dump $work/first_dump.txt
quit
PLAN
run_plan "$work/first.txt" -warp 1 -skill 2
expect_status 0 "first frame"
read -r coverage hom <<< "$($checks band "$work/first.png" "$clear")"
at_least "$coverage" 0.6 "band drawn over"
within "$hom" 0 0 "no hall-of-mirrors pixels"
units=$(sed -n -e 's/^frame units \([0-9]*\) walls \([0-9]*\).*/\1 \2/p' "$work/first_dump.txt")
read -r unit_count wall_count <<< "$units"
at_least "${unit_count:-0}" 1 "render units drawn"
at_least "${wall_count:-0}" 1 "walls drawn"
# One duration a frame from the timing step on, each a whole number of microseconds.
timed=$(grep -cxE '[0-9]+' "$work/times.txt")
at_least "$timed" 5 "frame durations written"

# The one-sided line nearest the start whose middle texture is one patch, from 64 units in
# front of its middle at mid height: the centre fifth shows the patch's colours.
read -r x y z angle red green blue <<< "$($checks known-wall "$iwad" MAP01)"
cat > "$work/wall.txt" << PLAN
tics 1
clearcolour $clear
camera $x $y $z $angle
frames 5
screenshot $work/wall.png
quit
PLAN
run_plan "$work/wall.txt" -warp 1 -skill 2
expect_status 0 "known wall"
read -r r g b clear_pixels <<< "$($checks centre "$work/wall.png" "$clear")"
within "$r" "$red" 0.04 "known wall red chromaticity"
within "$g" "$green" 0.04 "known wall green chromaticity"
within "$b" "$blue" 0.04 "known wall blue chromaticity"
within "$clear_pixels" 0 0 "known wall covers the centre"

# Two identical rooms, lights 255 and 96: the same view of the same wall is brighter in the
# bright room by at least half again.
$checks light-rooms "$work/rooms.wad" > /dev/null
for room in 0 1; do
    cat > "$work/room$room.txt" << PLAN
tics 1
clearcolour $clear
camera $((128 + room * 512)) 128 64 0
frames 3
screenshot $work/room$room.png
quit
PLAN
    run_plan "$work/room$room.txt" -file "$work/rooms.wad" -warp 1 -skill 2
    expect_status 0 "light room $room"
done
bright=$($checks luminance "$work/room0.png")
dark=$($checks luminance "$work/room1.png")
at_least "$bright" "$(python3 -c "print($dark * 1.5)")" "bright room luminance"
read -r r g b clear_pixels <<< "$($checks centre "$work/room1.png" "$clear")"
within "$clear_pixels" 0 0 "dark room wall covers the centre"

# Plan lines the new steps cannot read.
while read -r line; do
    printf 'tics 1\n%s\n' "$line" > "$work/bad.txt"
    run_plan "$work/bad.txt" -warp 1
    expect_status 1 "bad line '$line'"
    expect_text "$work/stderr.txt" "bad.txt:2: cannot read the step '$line'" "bad line '$line'"
done << LINES
camera 1 2
camera 1 2 3 4 5 6
camera one 2 3
frames 0
screenshot
clearcolour 12345G
clearcolour FFF
timing
LINES

finish "world frames"
