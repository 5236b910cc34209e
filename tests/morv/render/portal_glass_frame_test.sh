#!/bin/bash
# A STANDARD portal without a COLOUR in a real frame at 1280 x 720: two rooms apart, the east
# wall of the first a portal line (a line type of this test's with PORTAL_TYPE STANDARD and
# nothing else) whose middle texture is a blue wall patch, its partner the west wall of the
# second. Looking at the portal the view's centre shows the glass in the patch's own colours,
# not darkened to black. The figures come from this test's own WAD reader (frame_checks.py).
# Usage: portal_glass_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/frame_test_support.sh"

clear=$($checks clear-colour "$iwad")
read -r br bg bb <<< "$(python3 - "$source/tests/morv/render" "$iwad" "$work/portal.wad" << 'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
import frame_checks
wad = frame_checks.Wad(sys.argv[2])
vertexes, lines, sides = [], [], []
for room, origin in enumerate((0, 512)):
    first = len(vertexes)
    vertexes += [(origin, 0), (origin, 256), (origin + 256, 256), (origin + 256, 0)]
    for i in range(4):
        special, tag, texture = 0, 0, b"STARTAN3"
        if room == 0 and i == 2:
            special, tag, texture = 4501, 7, b"PBLUE"  # the east wall: the portal
        if room == 1 and i == 0:
            tag = 7  # the west wall: its partner
        lines.append(struct.pack("<hhhhhhh", first + i, first + (i + 1) % 4, 1, special, tag,
                                 len(sides), -1))
        sides.append(struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", texture, room))
sectors = b"".join(struct.pack("<hh8s8shhh", 0, 128, b"FLOOR4_8", b"CEIL3_5", 255, 0, 0)
                   for _ in range(2))
things = struct.pack("<hhhhh", 64, 128, 0, 1, 7)
ddf = b"<LINES>\n[4501]\nPORTAL_TYPE = STANDARD;\n"
frame_checks.write_pwad(sys.argv[3], [
    ("DDFLINE", ddf), ("MAP01", b""), ("THINGS", things), ("LINEDEFS", b"".join(lines)),
    ("SIDEDEFS", b"".join(sides)),
    ("VERTEXES", b"".join(struct.pack("<hh", *v) for v in vertexes)), ("SECTORS", sectors)])
patch = frame_checks.one_patch_textures(wad)["PBLUE"]
print("%.5f %.5f %.5f" % tuple(frame_checks.patch_mean_chromaticity(wad, patch)))
PYTHON
)"

cat > "$work/plan.txt" << PLAN
tics 1
clearcolour $clear
camera 100 128 64 0
frames 3
screenshot $work/portal.png
quit
PLAN
run_plan "$work/plan.txt" -file "$work/portal.wad" -warp 1 -skill 2
expect_status 0 "portal map"
expect_no_text "$game/morvane.log" "Portal on line" "the portal is made"
chroma "$work/portal.png" 0.4 0.6 0.3 0.5 "$br" "$bg" "$bb" "the glass"
within "$clear_pixels" 0 0 "the glass clear pixels"
at_least "$light" 0.05 "the glass is not black"

finish "portal glass frame"
