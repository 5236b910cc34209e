#!/bin/bash
# HUD messages in the running program: freedoom2 -warp 1 with the autopilot's `message` and
# `important` steps shows the message at the top and the important one in the middle of the
# screenshot, drawn in the colours of the DOOM font's patches (STCFN, decoded with PLAYPAL by
# this test's own reader); the same frame without the steps differs nowhere else above the
# status bar (whose face may look another way from run to run).
# Usage: hud_messages_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

start=$(player_start "$iwad" MAP01)
for variant in plain messages; do
    {
        echo "tics 5"
        echo "camera ${start%,*} ${start#*,} 90"
        if [ "$variant" = messages ]; then
            echo "message PICKED UP A SHOTGUN"
            echo "important THE EXIT IS OPEN"
        fi
        echo "frames 2"
        echo "screenshot $work/$variant.png"
        echo "frames 1"
        echo "quit"
    } > "$work/$variant.txt"
    run_plan "$iwad" "$work/$variant.txt" -warp 1 -skill 3 -width 640 -height 400
    expect_status 0 "$variant run"
done

python3 - "$source/tests/morv/render" "$iwad" "$work/plain.png" "$work/messages.png" <<'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc

wad = fc.Wad(sys.argv[2])
colours = fc.palette(wad)
# Every palette colour the font's patches use.
font = set()
for name, _, _ in wad.entries:
    if not name.startswith("STCFN"):
        continue
    raw = wad.lump(name)
    width = struct.unpack_from("<h", raw, 0)[0]
    for x in range(width):
        offset = struct.unpack_from("<I", raw, 8 + 4 * x)[0]
        while raw[offset] != 0xFF:
            length = raw[offset + 1]
            font.update(colours[i] for i in raw[offset + 3:offset + 3 + length])
            offset += length + 4

width, height, plain = fc.read_png(sys.argv[3])
_, _, shown = fc.read_png(sys.argv[4])

def near_font(pixel):
    return any(max(abs(pixel[c] - f[c]) for c in range(3)) <= 12 for f in font)

regions = {"top": [0, 0, 0], "centre": [0, 0, 0]}
status_bar = height * 168 // 200
for y in range(status_bar):
    for x in range(width):
        if plain[y][x] == shown[y][x]:
            continue
        if y < height * 12 // 200:
            region = "top"
        elif abs(y - height // 2) < height * 20 // 200:
            region = "centre"
        else:
            print("FAIL (elsewhere): the messages changed pixel %d,%d" % (x, y))
            sys.exit(1)
        regions[region][0] += 1
        regions[region][1] += near_font(shown[y][x])
        regions[region][2] += x < width // 2
failed = False
for name, (changed, in_font, left) in regions.items():
    print("%s: %d pixels changed, %d in the font's colours, %d in the left half"
          % (name, changed, in_font, left))
    if changed < 50 or in_font * 2 < changed:
        print("FAIL (%s): too few pixels of the font's colours" % name)
        failed = True
top_changed, _, top_left = regions["top"]
centre_changed, _, centre_left = regions["centre"]
if top_left * 10 < top_changed * 9:
    print("FAIL (top): the message does not start at the left")
    failed = True
if abs(centre_left * 2 - centre_changed) > centre_changed // 3:
    print("FAIL (centre): the important message is not centred")
    failed = True
sys.exit(1 if failed else 0)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))

finish "HUD messages"
