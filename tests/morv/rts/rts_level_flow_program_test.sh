#!/bin/bash
# RTS level flow in the running program: HUB_EXIT between the two maps of a fixture hub pair
# (each map a plain room with the new-game start and a hub room whose sector type is a hub,
# tagged 1, with the hub start) goes to the other map's hub start with no intermission and,
# coming back, finds the first map as it was left (its light change kept, its spent trigger
# not run again); EXITGAME in a level returns to the title; EXITLEVEL 2 ends the level 70
# tics after it runs, SECRETEXIT leads to the secret map, and GOTOMAP MAP05 SKIP_ALL loads
# MAP05 with no intermission.
# Usage: rts_level_flow_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# ---- HUB_EXIT on a fixture hub pair ------------------------------------------------------
cat > "$work/hub.rts" << RTS
START_MAP MAP01
  RADIUS_TRIGGER 128 128 64
    WAIT 5T
    LIGHT_SECTOR 2 -40
    HUB_EXIT MAP02 1
  END_RADIUS_TRIGGER
END_MAP
START_MAP MAP02
  RADIUS_TRIGGER 640 128 64
    WAIT 20T
    HUB_EXIT MAP01 1
  END_RADIUS_TRIGGER
END_MAP
RTS
python3 - "$source/tests/morv/render" "$work/hub.wad" "$work/hub.rts" << 'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc

HUB_SECTOR_TYPE = 4001


def hub_map():
    """A 256-unit room (sector 0, tag 2, light 160) with the new-game start in its middle, and
    512 units east a room of the hub sector type (sector 1, tag 1) with the hub start."""
    vertexes, lines, sides, sectors = [], [], [], []
    for room, (special, tag) in enumerate(((0, 2), (HUB_SECTOR_TYPE, 1))):
        ox = room * 512
        first = len(vertexes)
        vertexes += [(ox, 0), (ox, 256), (ox + 256, 256), (ox + 256, 0)]  # clockwise
        for i in range(4):
            lines.append(struct.pack("<hhhhhhh", first + i, first + (i + 1) % 4, 1, 0, 0,
                                     len(sides), -1))
            sides.append(struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", b"STARTAN3", room))
        sectors.append(struct.pack("<hh8s8shhh", 0, 128, b"FLOOR4_8", b"CEIL3_5", 160, special,
                                   tag))
    things = struct.pack("<hhhhh", 128, 128, 0, 1, 7) + struct.pack("<hhhhh", 640, 128, 90, 1, 7)
    return [("THINGS", things), ("LINEDEFS", b"".join(lines)), ("SIDEDEFS", b"".join(sides)),
            ("VERTEXES", b"".join(struct.pack("<hh", *v) for v in vertexes)),
            ("SECTORS", b"".join(sectors))]


sectors_ddf = "<SECTORS>\n[%d]\nHUB = TRUE;\n" % HUB_SECTOR_TYPE
lumps = [("DDFSECT", sectors_ddf.encode()), ("RSCRIPT", open(sys.argv[3], "rb").read())]
for name in ("MAP01", "MAP02"):
    lumps += [(name, b"")] + hub_map()
fc.write_pwad(sys.argv[2], lumps)
PYTHON
{
    echo "tics 3"
    echo "dump $work/hub-first.txt"
    for tic in $(seq 1 20); do
        echo "tics 1"
        echo "dump $work/hub-going-$tic.txt"
    done
    echo "dump $work/hub-second.txt"
    echo "tics 40"
    echo "dump $work/hub-back.txt"
    echo "quit"
} > "$work/hub.txt"
run_plan "$iwad" "$work/hub.txt" -warp 1 -skill 3 -file "$work/hub.wad"
expect_status 0 "hub run"
expect_line "$work/hub-first.txt" "current_map MAP01" "hub: first map"
expect_text "$work/hub-first.txt" "sector 0 floor 0.000 ceiling 128.000 light 160" "hub: first light"
expect_text "$work/hub-first.txt" "pos 128.000 128.000 0.000" "hub: new-game start"
for dump in "$work"/hub-going-*.txt; do
    if grep -qx "game_state 3" "$dump"; then
        echo "FAIL (hub: no intermission): $(basename "$dump") is in the intermission"
        failures=$((failures + 1))
        break
    fi
done
expect_line "$work/hub-second.txt" "current_map MAP02" "hub: the second map"
expect_line "$work/hub-second.txt" "game_state 2" "hub: the second map"
expect_text "$work/hub-second.txt" "pos 640.000 128.000 0.000" "hub: at the second map's hub start"
expect_line "$work/hub-back.txt" "current_map MAP01" "hub: back on the first map"
expect_line "$work/hub-back.txt" "game_state 2" "hub: back on the first map"
expect_text "$work/hub-back.txt" "pos 640.000 128.000 0.000" "hub: at the first map's hub start"
expect_text "$work/hub-back.txt" "sector 0 floor 0.000 ceiling 128.000 light 120" \
    "hub: the first map as it was left"
expect_no_text "$work/hub-back.txt" "rts trigger " "hub: the spent trigger stays spent"

# ---- EXITGAME ----------------------------------------------------------------------------
printf 'START_MAP map01\n  RADIUS_TRIGGER 0 0 -1\n    WAIT 5T\n    EXITGAME\n  END_RADIUS_TRIGGER\nEND_MAP\n' \
    > "$work/exitgame.rts"
printf 'tics 3\ndump %s\ntics 20\ndump %s\nquit\n' "$work/exitgame-level.txt" \
    "$work/exitgame-title.txt" > "$work/exitgame.txt"
run_plan "$iwad" "$work/exitgame.txt" -warp 1 -skill 3 -file "$work/exitgame.rts"
expect_status 0 "exitgame run"
expect_line "$work/exitgame-level.txt" "game_state 2" "EXITGAME: in the level first"
expect_line "$work/exitgame-title.txt" "game_state 1" "EXITGAME: back at the title"

# ---- EXITLEVEL, SECRETEXIT and GOTOMAP ---------------------------------------------------
# One table ('+' for a blank): the map, the script's command (run at tic 5), the last tic
# the level must still go on at, its exit time then, and the lines the dump 20 tics later
# must hold. GOTOMAP's SKIP_ALL shows
# no intermission: every tic after the first dump is dumped and none may be in one.
while read -r warp map words still exit_at lines; do
    command=${words//+/ }
    name=$(echo "$words" | tr '+' '_')
    printf 'START_MAP %s
  RADIUS_TRIGGER 0 0 -1
    WAIT 5T
    %s
  END_RADIUS_TRIGGER
END_MAP
'         "$map" "$command" > "$work/$name.rts"
    {
        echo "tics $still"
        echo "dump $work/$name-still.txt"
        for tic in $(seq 1 20); do
            echo "tics 1"
            echo "dump $work/$name-$tic.txt"
        done
        echo "quit"
    } > "$work/$name.txt"
    run_plan "$iwad" "$work/$name.txt" -warp "$warp" -skill 3 -file "$work/$name.rts"
    expect_status 0 "$command run"
    expect_line "$work/$name-still.txt" "game_state 2" "$command: the level goes on first"
    expect_line "$work/$name-still.txt" "current_map $map" "$command: the level goes on first"
    expect_line "$work/$name-still.txt" "exit_time $exit_at" "$command: its delay"
    for line in ${lines//;/ }; do
        expect_line "$work/$name-20.txt" "${line//+/ }" "$command"
    done
    if [ "${command#GOTOMAP}" != "$command" ] && grep -qx "game_state 3" "$work/$name"-*.txt; then
        echo "FAIL ($command): an intermission was shown"
        failures=$((failures + 1))
    fi
done << TABLE
1 MAP01 EXITLEVEL+2 74 75 game_state+3;next_map+MAP02
15 MAP15 SECRETEXIT 14 15 game_state+3;next_map+MAP31
1 MAP01 GOTOMAP+MAP05+SKIP_ALL 9 10 game_state+2;current_map+MAP05
TABLE

finish "RTS level flow"
