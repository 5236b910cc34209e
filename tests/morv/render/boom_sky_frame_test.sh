#!/bin/bash
# The shipped Boom sky transfers in real frames at 1280 x 720 (line_maps.py boom-sky): line 271,
# tagged for the sectors (no line shares its tag), makes the sky the upper texture of the
# line itself, a blue wall patch here, where the level's own sky shows otherwise; line 272
# too, and with a picture whose halves differ (ZZZFACE5) it is drawn mirrored, unlike
# 271's. A walk line of the test's own that makes 272's flipped transfer when crossed keeps it
# through a save and a load (the file holds the side and the flip, which the level's own
# set-up does not make again). The figures come from this test's own WAD reader
# (frame_checks.py).
# Usage: boom_sky_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/frame_test_support.sh"

clear=$($checks clear-colour "$iwad")
# Screen wipes run on the wall clock: off, so that the shot after the load shows the level.
printf '#VERSION 6\nwipe_method\t\t0\n' > "$game/morvane.cfg"
python3 "$source/tests/morv/rules/line_maps.py" boom-sky "$work/sky.wad"
read -r br bg bb <<< "$(python3 - "$source/tests/morv/render" "$iwad" << 'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks
wad = frame_checks.Wad(sys.argv[2])
patch = frame_checks.one_patch_textures(wad)["PBLUE"]
print("%.5f %.5f %.5f" % tuple(frame_checks.patch_mean_chromaticity(wad, patch)))
PYTHON
)"

# Each map: the camera in the first room, looking east and up into the sky (50 degrees;
# 10 under the low sky of the picture, whose middle rows then fill the top of the view).
for map in 1 2 3 4 5; do
    pitch=50
    [ "$map" -ge 4 ] && pitch=10
    cat > "$work/map$map.txt" << PLAN
tics 1
clearcolour $clear
camera 32 128 41 0 $pitch
frames 3
screenshot $work/sky$map.png
quit
PLAN
    run_plan "$work/map$map.txt" -file "$work/sky.wad" -warp "$map" -skill 2
    expect_status 0 "sky map $map"
done
for map in 1 2; do
    chroma "$work/sky$map.png" 0.3 0.7 0.05 0.3 "$br" "$bg" "$bb" "map $map: the line's texture as the sky"
    within "$clear_pixels" 0 0 "map $map: clear pixels in the sky"
done
read -r r g b clear_pixels light <<< "$($checks region "$work/sky3.png" "$clear" 0.3 0.7 0.05 0.3)"
if python3 -c "import sys; sys.exit(0 if abs($b - $bb) < 0.04 and abs($r - $br) < 0.04 else 1)"; then
    echo "FAIL (map 3): the level's own sky looks like the transferred texture"
    failures=$((failures + 1))
fi
# MAP06: the player walks over the line, then the view of the other maps, a save and a load.
cat > "$work/map6.txt" << PLAN
tics 1
key down Up Arrow
tics 15
key up Up Arrow
tics 1
clearcolour $clear
camera 32 128 41 0 10
frames 3
screenshot $work/walked.png
save 1 walked
tics 2
load 1
tics 2
camera 32 128 41 0 10
frames 3
screenshot $work/loaded.png
quit
PLAN
run_plan "$work/map6.txt" -file "$work/sky.wad" -warp 6 -skill 2
expect_status 0 "sky map 6"

# Mirrored: the flipped sky's top band, read right to left, is the plain one's; the walked
# transfer is 272's, and so it stays after the load.
python3 - "$source/tests/morv/render" "$work/sky4.png" "$work/sky5.png" "$work/walked.png" \
    "$work/loaded.png" << 'PYTHON' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks
def top_band(path):
    width, height, rows = frame_checks.read_png(path)
    return rows[int(height * 0.05)][:width]
plain, flipped, walked, loaded = (top_band(path) for path in sys.argv[2:6])
failed = False
for case, wrong in (("272: the flipped sky is drawn as the plain one", plain == flipped),
                    ("walk line: the crossed line's sky is not 272's", walked != flipped),
                    ("walk line: the load lost the flipped sky", loaded != walked)):
    if wrong:
        print("FAIL (%s)" % case)
        failed = True
sys.exit(1 if failed else 0)
PYTHON

finish "Boom sky frame"
