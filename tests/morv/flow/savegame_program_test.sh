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

largest=$(largest_map "$iwad")
# freedoom2 MAP01 last: the checks below start from its save in slot 0.
maps="freedoom2:$largest freedoom2:MAP01"
[ -f "$freedoom1" ] && maps="freedoom1:E1M1 $maps"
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

# ---- Nothing is lost -------------------------------------------------------------------
# Slot 0 holds the freedoom2 MAP01 game saved last above.

# A whole savegame file: its magic, the trailer and the sum over everything before it.
expect_whole_save() {  # file, case
    if ! python3 - "$1" <<'PYTHON'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
good = (data[:8] == b"MorvSave" and data[-16:-4] == b"ENDEMorvSave" and
        zlib.adler32(data[:-4]) == struct.unpack("<I", data[-4:])[0])
sys.exit(0 if good else 1)
PYTHON
    then
        echo "FAIL ($2): $1 is not a whole savegame"
        failures=$((failures + 1))
    fi
}

# Damaged copies of slot 0: one byte flipped (slot 1) and cut at two places (slots 2, 3).
python3 - "$slots" <<'PYTHON'
import os, random, sys
slots = sys.argv[1]
data = open(os.path.join(slots, "slot000", "head.msv"), "rb").read()
chooser = random.Random(44)
flipped = bytearray(data)
flipped[chooser.randrange(16, len(data) - 4)] ^= 0x20
damaged = [bytes(flipped), data[:chooser.randrange(16, len(data) // 2)],
           data[:chooser.randrange(len(data) // 2, len(data) - 1)]]
for number, contents in enumerate(damaged, 1):
    os.makedirs(os.path.join(slots, "slot%03d" % number), exist_ok=True)
    open(os.path.join(slots, "slot%03d" % number, "head.msv"), "wb").write(contents)
PYTHON
# MAP01 again in a PWAD with its first sector's floor 8 units higher.
python3 - "$iwad" "$work/changed.wad" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
entries = [struct.unpack_from("<ii8s", data, directory + i * 16) for i in range(count)]
marker = [i for i, e in enumerate(entries) if e[2].rstrip(b"\0") == b"MAP01"][0]
lumps = [(entries[marker][2], b"")]
for position, size, name in entries[marker + 1:marker + 11]:
    body = bytearray(data[position:position + size])
    if name.rstrip(b"\0") == b"SECTORS":
        struct.pack_into("<h", body, 0, struct.unpack_from("<h", body, 0)[0] + 8)
    lumps.append((name, bytes(body)))
out, table = b"", b""
for name, body in lumps:
    table += struct.pack("<ii8s", 12 + len(out), len(body), name)
    out += body
open(sys.argv[2], "wb").write(b"PWAD" + struct.pack("<ii", len(lumps), 12 + len(out)) + out + table)
PYTHON
for slot in 000 001 002 003; do cp "$slots/slot$slot/head.msv" "$work/slot$slot.copy"; done
cat > "$work/refused.txt" << PLAN
tics 5
dump $work/before.txt
load 1
load 2
load 3
load 0
dump $work/after.txt
quit
PLAN
run_plan "$iwad" "$work/refused.txt" -file "$work/changed.wad" -warp 2
expect_status 0 "refused loads"
corrupt=$(grep -c "LOAD-GAME: Savegame is corrupt !" "$game/morvane.log")
[ "$corrupt" = 3 ] || { echo "FAIL (damaged slots): $corrupt refusals, not 3"; failures=$((failures + 1)); }
expect_text "$game/morvane.log" "LOAD-GAME: Level data does not match !  Check WADs" "changed map"
for line in "game_state 2" "current_map MAP02"; do
    expect_text "$work/after.txt" "$line" "the game after the refused loads"
done
time_before=$(sed -n 's/^level_time //p' "$work/before.txt")
time_after=$(sed -n 's/^level_time //p' "$work/after.txt")
[ "$time_after" = $((time_before + 4)) ] || {
    echo "FAIL (refused loads): level time $time_before, then $time_after"
    failures=$((failures + 1))
}
[ -e "$slots/current/head.msv" ] && { echo "FAIL (refused loads): current was replaced"; failures=$((failures + 1)); }
for slot in 000 001 002 003; do
    cmp -s "$slots/slot$slot/head.msv" "$work/slot$slot.copy" || {
        echo "FAIL (refused loads): slot $slot changed"
        failures=$((failures + 1))
    }
done

# A save the system will not let grow: the message, the game goes on, slot 0 stays.
cp "$slots/slot000/head.msv" "$work/before_full.msv"
printf 'tics 30\nsave 0 "too big"\ntics 1\nquit\n' > "$work/full_plan.txt"
(trap '' XFSZ; ulimit -f 24; run_plan "$iwad" "$work/full_plan.txt" -warp 1)
expect_status 0 "file size limit"
expect_text "$game/morvane.log" "Unable to create savegame file: " "file size limit"
cmp -s "$slots/slot000/head.msv" "$work/before_full.msv" || {
    echo "FAIL (file size limit): slot 0 changed"
    failures=$((failures + 1))
}

# Saves killed at two moments: slot 0 is always a whole save, the old or a new one.
{
    echo "tics 1"
    for round in $(seq 1 400); do printf 'save 0 "round %d"\ntics 2\n' "$round"; done
    echo quit
} > "$work/saves.txt"
for delay in 0.03 0.11; do
    before=$(stat -c %y "$slots/slot000/head.msv")
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" "$build/morvane" -portable -game "$game" -iwad "$iwad" \
        -windowed -testplan "$work/saves.txt" -loadgame 0 > /dev/null 2>&1) &
    program=$!
    # Killed a moment after its first save: amid a later one or between two.
    for poll in $(seq 1 600); do
        [ "$(stat -c %y "$slots/slot000/head.msv")" != "$before" ] && break
        sleep 0.1
    done
    sleep "$delay"
    kill -KILL "$program" 2> /dev/null
    wait "$program" 2> /dev/null
    expect_whole_save "$slots/slot000/head.msv" "killed $delay s after a save"
done
cmp -s "$slots/slot000/head.msv" "$work/before_full.msv" && {
    echo "FAIL (killed saves): no save was made before the kills"
    failures=$((failures + 1))
}

# -loadgame of no slot: a warning and the title screen.
printf 'tics 1\ndump %s/title.txt\nquit\n' "$work" > "$work/title_plan.txt"
for slot in 1000 -1 7; do
    rm -f "$work/title.txt"
    run_plan "$iwad" "$work/title_plan.txt" -loadgame "$slot"
    expect_status 0 "-loadgame $slot"
    expect_text "$game/morvane.log" "-loadgame: no savegame in slot $slot" "-loadgame $slot"
    expect_text "$work/title.txt" "game_state 1" "-loadgame $slot: title screen"
done

finish "savegame program"
