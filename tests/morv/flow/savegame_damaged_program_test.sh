#!/bin/bash
# Saved games whose checksum holds over damaged contents, for real: a plan saves freedoom2
# MAP01 to slot 0, and this test's own writer of the chunk file makes damaged copies of it
# with a valid checksum (a wrong sector count, a cut data chunk, a field of a kind no reader
# knows, a weapon name the loaded data lacks, an object count no file can hold). Each is
# loaded by a plan step during a game of MAP02 and by -loadgame: the load is refused with
# "LOAD-GAME: Savegame is corrupt !" and a line saying what was wrong, the game in play (or
# the title) goes on as if no load had been asked for, and no slot's files change. A copy of
# slot 0 declaring its floats with the 4 bytes earlier builds gave them loads as the game
# saved.
# Usage: savegame_damaged_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi
slots=$game/savegame
# A load that made the records an absurd count asks for would stop here, not take the
# machine's memory (a sanitizer build keeps its own limit and needs its address space).
memory_limit_kb=6000000
grep -q "^MORV_SANITIZE:BOOL=ON" "$build/CMakeCache.txt" 2> /dev/null && memory_limit_kb=unlimited

cat > "$work/play.txt" << PLAN
seed 5
tics 5
key down Up Arrow
tics 40
key up Up Arrow
key press Mouse1
tics 30
save 0 "good"
dump $work/good.saved
quit
PLAN
run_plan "$iwad" "$work/play.txt" -warp 1 -skill 3
expect_status 0 "play and save"
[ -f "$slots/slot000/head.msv" ] || { echo "FAIL: nothing saved"; exit 1; }

# The test's own chunk-file writer: reads slot 0 into its top-level chunks, damages one,
# and writes the file again with its trailer and a valid Adler-32. A slot per damage.
python3 - "$slots" << 'PYTHON' || { echo "FAIL: the damaged copies could not be made"; exit 1; }
import os, struct, sys, zlib

slots = sys.argv[1]
data = open(os.path.join(slots, "slot000", "head.msv"), "rb").read()

def read_chunks(data):
    chunks, position = [], 16
    while data[position:position + 4] != b"ENDE":
        chunk_id = data[position:position + 4]
        stored, original = struct.unpack_from("<II", data, position + 4)
        body = data[position + 12:position + 12 + stored]
        if stored != original:
            body = zlib.decompress(body)
        chunks.append([chunk_id, bytearray(body)])
        position += 12 + stored
    return chunks

def write_file(path, chunks):
    out = bytearray(data[:16])
    for chunk_id, body in chunks:
        body = bytes(body) + b"\0" * (-len(body) % 4)
        packed = zlib.compress(body, 1)
        if len(packed) < len(body):
            out += chunk_id + struct.pack("<II", len(packed), len(body)) + packed
        else:
            out += chunk_id + struct.pack("<II", len(body), len(body)) + body
    out += b"ENDEMorvSave"
    out += struct.pack("<I", zlib.adler32(bytes(out)))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(out)

def read_string(body, offset):
    if body[offset] == 0xDE:
        return None, offset + 1
    length = struct.unpack_from("<H", body, offset + 1)[0]
    return bytes(body[offset + 3:offset + 3 + length]).decode(), offset + 3 + length

def find(chunks, chunk_id, name):
    # "Arry" and "Stru" begin with a u32 and then their name; "Data" with its name.
    for chunk in chunks:
        if chunk[0] != chunk_id:
            continue
        start = 0 if chunk_id == b"Data" else 4
        if read_string(chunk[1], start)[0] == name:
            return chunk[1]
    sys.exit("no %s %s" % (chunk_id, name))

def wrong_sector_count(chunks):
    body = find(chunks, b"Arry", "sectors")
    struct.pack_into("<I", body, 0, struct.unpack_from("<I", body, 0)[0] + 1)

def cut_data_chunk(chunks):
    body = find(chunks, b"Data", "mobjs")
    del body[len(body) // 2 + 1:]

def unknown_field_kind(chunks):
    body = find(chunks, b"Stru", "mobj_t")
    _, offset = read_string(body, 4)  # the struct's name
    _, offset = read_string(body, offset)  # its marker
    body[offset] = 9  # the first field's kind

def missing_weapon(chunks):
    body = find(chunks, b"Data", "players")
    text = bytes(body)
    if b"PISTOL:" not in text:
        sys.exit("no pistol state in the players")
    body[:] = text.replace(b"PISTOL:", b"PISTOX:")

def huge_object_count(chunks):
    struct.pack_into("<I", find(chunks, b"Arry", "mobjs"), 0, 0x7FFFFFFF)

def floats_of_four_bytes(chunks):
    # Every float of a field table as the builds before declared it: 4 bytes a float.
    for chunk_id, body in chunks:
        if chunk_id != b"Stru":
            continue
        count = struct.unpack_from("<I", body, 0)[0]
        _, offset = read_string(body, 4)
        _, offset = read_string(body, offset)
        for field in range(count):
            kind, size = body[offset], body[offset + 1]
            if kind == 1 and size in (6, 12, 18):
                body[offset + 1] = size * 2 // 3
            _, offset = read_string(body, offset + 4)
            if kind in (2, 4):
                _, offset = read_string(body, offset)

damages = [wrong_sector_count, cut_data_chunk, unknown_field_kind, missing_weapon,
           huge_object_count, floats_of_four_bytes]
for slot, damage in enumerate(damages, 1):
    chunks = read_chunks(data)
    damage(chunks)
    write_file(os.path.join(slots, "slot%03d" % slot, "head.msv"), chunks)
PYTHON
damaged_slots="1 2 3 4 5"
reasons=("" "LOADGAME: SECTOR MISMATCH !  (" "LOADGAME: Corrupt Savegame (reached end of [Data] chunk)."
         "SV_LoadStruct: BAD TYPE IN FIELD." "LOADGAME: no such weapon PISTOX for state"
         "LOADGAME: Corrupt savegame (ARRY bad count)")

# The bytes of every file of every slot ("current" among them).
slot_sums() {
    (cd "$slots" && find . -type f | sort | xargs sha1sum)
}
# Every new game empties "current" as it starts; it starts empty here.
rm -f "$slots/current/"*
slot_sums > "$work/slots.before"

# Each damaged load during a game of MAP02; the same plan with a tic in place of each load is
# the game that no load disturbed.
{
    echo "seed 9"
    echo "tics 20"
    echo "dump $work/before.txt"
    for slot in $damaged_slots; do
        echo "load $slot"
        echo "dump $work/after$slot.txt"
    done
    echo quit
} > "$work/loads.txt"
sed -e 's/^load .*/tics 1/' -e "s|$work/|$work/undisturbed_|" "$work/loads.txt" > "$work/undisturbed.txt"
run_plan "$iwad" "$work/undisturbed.txt" -warp 2 -skill 3
expect_status 0 "undisturbed game"
(ulimit -v $memory_limit_kb; run_plan "$iwad" "$work/loads.txt" -warp 2 -skill 3; exit $status)
status=$?
expect_status 0 "damaged loads in a game"
cp "$game/morvane.log" "$work/loads.log"
expect_same_game "$work/undisturbed_before.txt" "$work/before.txt" "before the loads"
corrupt=$(grep -c "^LOAD-GAME: Savegame is corrupt !" "$work/loads.log")
expect_equal "$corrupt" 5 "refusals in a game"
for slot in $damaged_slots; do
    expect_text "$work/after$slot.txt" "current_map MAP02" "slot $slot: the game in play"
    expect_same_game "$work/undisturbed_after$slot.txt" "$work/after$slot.txt" "slot $slot in a game"
    expect_text "$work/loads.log" "${reasons[$slot]}" "slot $slot: what was wrong"
done
# The message's second line says what was wrong.
grep -A1 "^LOAD-GAME: Savegame is corrupt !" "$work/loads.log" | grep -qF "${reasons[1]}" ||
    { echo "FAIL: the reason is not the line after the message"; failures=$((failures + 1)); }
[ -e "$slots/kept_game.msv" ] && { echo "FAIL: the kept game was left behind"; failures=$((failures + 1)); }
slot_sums > "$work/slots.after"
cmp -s "$work/slots.before" "$work/slots.after" ||
    { echo "FAIL: a slot's files changed"; diff "$work/slots.before" "$work/slots.after"; failures=$((failures + 1)); }

# A paused game stays paused after a refused load: its time stands still.
printf 'seed 9\ntics 20\nkey press Pause\ntics 2\ndump %s/paused_before.txt\nload 1\ndump %s/paused_after.txt\nquit\n' \
    "$work" "$work" > "$work/paused.txt"
run_plan "$iwad" "$work/paused.txt" -warp 2 -skill 3
expect_status 0 "a refused load in a paused game"
expect_same_game "$work/paused_before.txt" "$work/paused_after.txt" "a refused load in a paused game"

# Each damaged slot by -loadgame: the title screen, as without -loadgame.
printf 'tics 3\ndump %s/title.txt\nquit\n' "$work" > "$work/title_plan.txt"
run_plan "$iwad" "$work/title_plan.txt"
expect_status 0 "title"
grep -v "^random_index \|^simulation checksum " "$work/title.txt" > "$work/title_alone_kept.txt"
for slot in $damaged_slots; do
    rm -f "$work/title.txt"
    (ulimit -v $memory_limit_kb; run_plan "$iwad" "$work/title_plan.txt" -loadgame "$slot"; exit $status)
    status=$?
    expect_status 0 "-loadgame $slot"
    expect_text "$game/morvane.log" "LOAD-GAME: Savegame is corrupt !" "-loadgame $slot"
    expect_text "$game/morvane.log" "${reasons[$slot]}" "-loadgame $slot: what was wrong"
    expect_text "$work/title.txt" "game_state 1" "-loadgame $slot: title screen"
    # The game's draw at the title is keyed from the clock, so it differs run to run.
    grep -v "^random_index \|^simulation checksum " "$work/title.txt" > "$work/title_kept.txt"
    expect_same_game "$work/title_alone_kept.txt" "$work/title_kept.txt" "-loadgame $slot: the title"
done
slot_sums > "$work/slots.after"
cmp -s "$work/slots.before" "$work/slots.after" || { echo "FAIL: -loadgame changed a slot"; failures=$((failures + 1)); }

# Floats declared as 4 bytes, as earlier builds wrote them: the saved game comes back.
printf 'tics 1\ndump %s/legacy.saved\nquit\n' "$work" > "$work/legacy_plan.txt"
run_plan "$iwad" "$work/legacy_plan.txt" -loadgame 6
expect_status 0 "-loadgame of 4-byte floats"
expect_no_text "$game/morvane.log" "LOAD-GAME: Savegame is corrupt !" "4-byte floats"
expect_same_game "$work/good.saved" "$work/legacy.saved" "4-byte floats"

finish "damaged savegame program"
