#!/bin/bash
# Sky seen in a mirror, in a real frame at 1280 x 720: a low room under the sky (128 high)
# whose east side opens into a tall hall (512 high, a flat ceiling, blue walls), a mirror
# set in the opening on the west face of a narrow pillar. The camera in the low room looks
# east at the mirror: inside the mirror's opening, above the reflected far wall, shows the
# reflected room's sky; beside the opening, at the same heights, shows the hall's far wall
# and no sky, since the sky pieces seen in the mirror are cut to its opening. The figures
# come from this test's own WAD reader (frame_checks.py).
# Usage: mirror_sky_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/frame_test_support.sh"

clear=$($checks clear-colour "$iwad")
read -r br bg bb <<< "$(python3 - "$source/tests/morv/render" "$iwad" "$work/sky.wad" << 'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
import frame_checks
wad = frame_checks.Wad(sys.argv[2])
vertexes, lines, sides = [], [], []


def vertex(x, y):
    if (x, y) not in vertexes:
        vertexes.append((x, y))
    return vertexes.index((x, y))


def line(a, b, special, front, back, middle, upper=b"-"):
    """A line from a to b, its right side in sector front; back -1 for a one-sided line."""
    flags = 1 if back < 0 else 4
    lines.append(struct.pack("<hhhhhhh", vertex(*a), vertex(*b), flags, special, 0, len(sides),
                             -1 if back < 0 else len(sides) + 1))
    sides.append(struct.pack("<hh8s8s8sh", 0, 0, upper, b"-", middle, front))
    if back >= 0:
        sides.append(struct.pack("<hh8s8s8sh", 0, 0, upper, b"-", b"-", back))


# Sector 0, the low room: x 0..300, y -384..640, under the sky at 128. Sector 1, the hall:
# x 300..1200, a flat ceiling at 512. The pillar: x 300..340, y 96..160, its west face the
# mirror (line type 4500 of this test's).
red, blue = b"PRED", b"PBLUE"
line((0, -384), (0, 640), 0, 0, -1, red)
line((0, 640), (300, 640), 0, 0, -1, red)
line((300, -384), (0, -384), 0, 0, -1, red)
line((300, 640), (300, 160), 0, 0, 1, b"-", blue)
line((300, 160), (300, 96), 4500, 0, -1, red)
line((300, 96), (300, -384), 0, 0, 1, b"-", blue)
line((300, 640), (1200, 640), 0, 1, -1, blue)
line((1200, 640), (1200, -384), 0, 1, -1, blue)
line((1200, -384), (300, -384), 0, 1, -1, blue)
line((340, 160), (300, 160), 0, 1, -1, red)
line((340, 96), (340, 160), 0, 1, -1, red)
line((300, 96), (340, 96), 0, 1, -1, red)
sectors = (struct.pack("<hh8s8shhh", 0, 128, b"FLOOR4_8", b"F_SKY1", 255, 0, 0) +
           struct.pack("<hh8s8shhh", 0, 512, b"FLOOR4_8", b"CEIL3_5", 255, 0, 0))
things = struct.pack("<hhhhh", 100, 128, 0, 1, 7)
ddf = b"<LINES>\n[4500]\nPORTAL_TYPE = MIRROR;\n"
frame_checks.write_pwad(sys.argv[3], [
    ("DDFLINE", ddf), ("MAP01", b""), ("THINGS", things), ("LINEDEFS", b"".join(lines)),
    ("SIDEDEFS", b"".join(sides)),
    ("VERTEXES", b"".join(struct.pack("<hh", *v) for v in vertexes)), ("SECTORS", sectors)])
patch = frame_checks.one_patch_textures(wad)[blue.decode()]
print("%.5f %.5f %.5f" % tuple(frame_checks.patch_mean_chromaticity(wad, patch)))
PYTHON
)"

cat > "$work/plan.txt" << PLAN
tics 1
clearcolour $clear
camera 100 128 41 0
frames 3
screenshot $work/sky.png
quit
PLAN
run_plan "$work/plan.txt" -file "$work/sky.wad" -warp 1 -skill 2
expect_status 0 "mirror sky map"

# The mirror's opening spans x 0.42 to 0.58; the reflected room's sky shows in it from its top
# (0.07) down to the reflected west wall (0.28), and the real sky over the whole top strip.
# Beside the opening, at those heights, the hall's far wall. The screenshot is read once.
figures=$($checks regions "$work/sky.png" "$clear" 0.05 0.40 0.10 0.26 0.60 0.95 0.10 0.26 \
    0.35 0.65 0 0.06 0.44 0.56 0.10 0.26)
{
    read -r r g b clear_pixels light
    within_colour "$r $g $b" "$br $bg $bb" "the wall left of the mirror"
    within "$clear_pixels" 0 0 "the wall left of the mirror: clear pixels"
    read -r r g b clear_pixels light
    within_colour "$r $g $b" "$br $bg $bb" "the wall right of the mirror"
    within "$clear_pixels" 0 0 "the wall right of the mirror: clear pixels"
    read -r sr sg sb clear_pixels light
    read -r r g b clear_pixels light
    within_colour "$r $g $b" "$sr $sg $sb" "the sky seen in the mirror against the real sky"
    within "$clear_pixels" 0 0 "the sky seen in the mirror: clear pixels"
} <<< "$figures"

finish "mirror sky frame"
