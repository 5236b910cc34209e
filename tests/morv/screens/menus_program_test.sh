#!/bin/bash
# The menus in the running program, keys posted by the autopilot, shots at 640 x 400 checked
# region by region against the layout this test computes (menu_checks.py):
# - freedoom2 as a new user meets it: a key on the title screen opens the main page with five
#   styled text rows from y 72 (a single help screen), "q" moves the cursor to Quit Game on
#   row 4 without quitting, New Game shows the skill page directly, Enter starts MAP01 at
#   skill 2; in the level Escape opens the menus, which hold the level still, and closes them.
# - freedoom1 with an add-on that brings its own main page pictures: the main page shows the
#   add-on's New Game patch (untinted while the cursor is on another row); New Game shows the four-row episode page, "2", Enter and a skill
#   start E2M1.
# Usage: menus_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/screen_checks.sh" "$1" "$2"
checks="python3 $source/tests/morv/screens/menu_checks.py"

# ---- freedoom2 --------------------------------------------------------------------------
cat > "$work/doom2.plan" <<EOF
tics 2
screenshot $shots/title2.png
key press x
tics 2
screenshot $shots/main2.png
key press q
tics 2
screenshot $shots/quit_row.png
key press n
tics 2
key press Enter
tics 2
screenshot $shots/skill2.png
key press Enter
tics 5
dump $shots/level.txt
key press Escape
tics 2
dump $shots/paused_a.txt
tics 10
dump $shots/paused_b.txt
key press Escape
tics 10
dump $shots/resumed.txt
quit
EOF
plan_run "$iwad" "$work/doom2.plan"
expect_status 0 "freedoom2 menus"
check "main page rows" $checks rows "$shots/title2.png" "$shots/main2.png" "$iwad" 94 72 5
check "q moves to row 4" $checks cursor "$shots/main2.png" "$shots/quit_row.png" "$iwad" 94 72 4
check "skill page rows" $checks rows "$shots/title2.png" "$shots/skill2.png" "$iwad" 48 63 5
check "skill cursor on row 2" $checks cursor "$shots/title2.png" "$shots/skill2.png" "$iwad" 48 63 2
expect_dump "$shots/level.txt" game_state 2 "new game state"
expect_dump "$shots/level.txt" current_map MAP01 "new game map"
expect_dump "$shots/level.txt" skill 2 "new game skill"
a=$(dump_value "$shots/paused_a.txt" level_time)
b=$(dump_value "$shots/paused_b.txt" level_time)
c=$(dump_value "$shots/resumed.txt" level_time)
if [ -z "$a" ] || [ "$a" != "$b" ] || [ "$c" -le "$b" ]; then
    echo "FAIL (menus hold the level): level_time $a, $b with the menus, $c after"
    failures=$((failures + 1))
fi
expect_text "$game/morvane.cfg" "screen_hud" "the menus wrote the configuration"

# ---- freedoom1 with an add-on's main page pictures ---------------------------------------
python3 - "$work/pictures.wad" <<'PYTHON'
import struct, sys
# A 24 x 12 patch of palette index 112 (a green), no offsets, as M_NGAME and M_LOADG.
width, height = 24, 12
columns = b"".join(bytes([0, height, 0]) + bytes([112]) * height + bytes([0, 255])
                   for _ in range(width))
header = struct.pack("<hhhh", width, height, 0, 0)
offsets = b"".join(struct.pack("<I", 8 + 4 * width + x * (height + 5)) for x in range(width))
patch = header + offsets + columns
lumps = [(b"M_NGAME", patch), (b"M_LOADG", patch)]
data = b"".join(lump for _, lump in lumps)
directory = 12 + len(data)
with open(sys.argv[1], "wb") as out:
    out.write(b"PWAD" + struct.pack("<ii", len(lumps), directory) + data)
    position = 12
    for name, lump in lumps:
        out.write(struct.pack("<ii8s", position, len(lump), name))
        position += len(lump)
PYTHON

cat > "$work/doom1.plan" <<EOF
tics 2
screenshot $shots/title1.png
key press Escape
tics 2
key press o
tics 2
screenshot $shots/main1.png
key press n
tics 2
key press Enter
tics 2
screenshot $shots/episodes.png
key press 2
tics 2
key press Enter
tics 2
key press Enter
tics 5
dump $shots/e2m1.txt
quit
EOF
plan_run "$doom1" "$work/doom1.plan" -file "$work/pictures.wad"
expect_status 0 "freedoom1 menus"
check "add-on New Game patch" $checks patch "$shots/main1.png" "$doom1" M_NGAME 94 64 \
    "$work/pictures.wad"
check "episode page rows" $checks rows "$shots/title1.png" "$shots/episodes.png" "$doom1" 48 43 4
expect_dump "$shots/e2m1.txt" current_map E2M1 "second episode"
expect_dump "$shots/e2m1.txt" skill 2 "second episode skill"

finish "menu program"
