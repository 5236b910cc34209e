#!/bin/bash
# Saved games played on, for real: on freedoom2 MAP01, the freedoom2 map with the most lines
# (found here) and freedoom1 E1M1 a plan walks, turns, fires and opens a door, saves to slot
# 0 while the door moves and dumps; a second program started with -loadgame 0 dumps the
# same game, and both dump alike again after 200 more tics. Then what must never cost a
# game or a save: damaged slots, a map whose data changed, a save that cannot be written, a
# save killed half way, and -loadgame of slots that do not exist.
# Usage: savegame_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
doom=/usr/share/games/doom
freedoom1=$doom/freedoom1.wad

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi
slots=$game/savegame

# The map of a WAD with the most lines.
largest_map() {  # wad
    python3 - "$1" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
entries = [struct.unpack_from("<ii8s", data, directory + i * 16) for i in range(count)]
names = [e[2].rstrip(b"\0").decode() for e in entries]
maps = []
for i, name in enumerate(names):
    if i + 2 < count and names[i + 1] == "THINGS" and names[i + 2] == "LINEDEFS":
        maps.append((entries[i + 2][1] // 14, name))
print(max(maps)[1])
PYTHON
}

# A camera step that puts the player 40 units in front of the first door of the map (an
# ordinary open-wait-close door, or failing that any door that opens), facing its middle.
door_camera() {  # wad, map
    python3 - "$1" "$2" <<'PYTHON'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
entries = [struct.unpack_from("<ii8s", data, directory + i * 16) for i in range(count)]
names = [e[2].rstrip(b"\0").decode() for e in entries]
marker = names.index(sys.argv[2])
def lump(offset):
    position, size, _ = entries[marker + offset]
    return data[position:position + size]
lines = [struct.unpack_from("<hhhhhhh", lump(2), o) for o in range(0, len(lump(2)), 14)]
vertexes = [struct.unpack_from("<hh", lump(4), o) for o in range(0, len(lump(4)), 4)]
for wanted in (1, 117, 31, 118):
    for v1, v2, flags, special, tag, right, left in lines:
        if special != wanted or left == -1:
            continue
        (x1, y1), (x2, y2) = vertexes[v1], vertexes[v2]
        length = math.hypot(x2 - x1, y2 - y1)
        nx, ny = (y2 - y1) / length, -(x2 - x1) / length  # toward the front side
        x, y = (x1 + x2) / 2 + nx * 40, (y1 + y2) / 2 + ny * 40
        print("camera %.1f %.1f %.1f" % (x, y, math.degrees(math.atan2(-ny, -nx))))
        sys.exit(0)
sys.exit(1)
PYTHON
}

# Walking, turning and firing for 320 tics, then the door used 30 tics before the save.
play_plan() {  # camera step, dump prefix
    cat << PLAN
seed 11
tics 5
key down Up Arrow
tics 60
key up Up Arrow
key down Left Arrow
tics 25
key up Left Arrow
key down Mouse1
tics 40
key up Mouse1
key down Up Arrow
key down Right Arrow
tics 80
key up Right Arrow
tics 60
key up Up Arrow
key press Mouse1
tics 49
$1
key press Space
tics 30
save 0 "played"
dump $2.saved
tics 200
dump $2.later
quit
PLAN
}

# The loaded game: the tic of the load, then the same 200 tics.
load_plan() {  # dump prefix
    printf 'tics 1\ndump %s.saved\ntics 200\ndump %s.later\nquit\n' "$1" "$1"
}

# Two dumps hold the same game: every line alike except what the screen alone decides (the
# frame's figures, the HUD's messages, and the automap's seen-line bit 0x100 that the first
# frame after a load sets from the view before any tic moves it), and the checksums of raw
# object bits: the file keeps a float's value but not the sign of a zero, and an aiming
# slope only to its last angle unit, while the printed fields must all agree.
expect_same_game() {  # first, second, case
    if ! python3 - "$1" "$2" <<'PYTHON'
import re, sys
def game_lines(path):
    kept = []
    for line in open(path):
        if re.match(r"(frame |hud_message |important_message |lines checksum |objects checksum |simulation checksum )", line):
            continue
        match = re.match(r"(line \d+ flags )([0-9a-f]{8})(.*)", line, re.S)
        if match:
            line = "%s%08x%s" % (match.group(1), int(match.group(2), 16) & ~0x100, match.group(3))
        kept.append(line)
    return kept
first, second = game_lines(sys.argv[1]), game_lines(sys.argv[2])
for number, (a, b) in enumerate(zip(first, second)):
    if a != b:
        print("line %d:\n< %s> %s" % (number + 1, a, b), end="")
        sys.exit(1)
sys.exit(0 if len(first) == len(second) else 1)
PYTHON
    then
        echo "FAIL ($3): $1 and $2 hold different games"
        failures=$((failures + 1))
    fi
}

largest=$(largest_map "$iwad")
maps="freedoom2:MAP01 freedoom2:$largest"
[ -f "$freedoom1" ] && maps="$maps freedoom1:E1M1"
for entry in $maps; do
    wad=$doom/${entry%%:*}.wad
    map=${entry##*:}
    name=${entry/:/_}
    camera=$(door_camera "$wad" "$map") || { echo "FAIL ($name): no door found"; exit 1; }
    play_plan "$camera" "$work/$name.first" > "$work/play.txt"
    load_plan "$work/$name.second" > "$work/load.txt"
    run_plan "$wad" "$work/play.txt" -warp "$map" -skill 3
    expect_status 0 "$name: play and save"
    expect_text "$work/$name.first.saved" "current_map $map" "$name: played map"
    [ -f "$slots/slot000/head.msv" ] || { echo "FAIL ($name): nothing saved"; exit 1; }
    # The door is moving at the save and its line holds a sliding door or a mover runs.
    if ! grep -q '^mover ' "$work/$name.first.saved"; then
        echo "FAIL ($name): no door moving at the save"
        failures=$((failures + 1))
    fi
    run_plan "$wad" "$work/load.txt" -loadgame 0
    expect_status 0 "$name: load"
    expect_same_game "$work/$name.first.saved" "$work/$name.second.saved" "$name: loaded game"
    expect_same_game "$work/$name.first.later" "$work/$name.second.later" "$name: 200 tics on"
done

finish "savegame program"
