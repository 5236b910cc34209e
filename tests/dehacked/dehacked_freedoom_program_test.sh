#!/bin/bash
# The DeHackEd converter in the real program on Freedoom's own DEHACKED lumps, as a new user
# meets them: each IWAD converts its lump, with and without -strict, its texts reach the
# game's language entries and the map titles, freedoom1's cheat section gives working no
# clipping codes, E1M8's story and a green armour's message are the lump's, and the music
# rows of the second game are its lumps, and its full-bright firing frames are bright states
# of the converted things, also after add-on patches that change those things otherwise. Every figure of the lumps comes from the test's own
# WAD reader and its own reading of the BEX text.
# Usage: dehacked_freedoom_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../morv/program_checks.sh" "$1" "$2"
source "$(dirname "$0")/dehacked_checks.sh"

check_iwad() {  # name, warp arguments...
    local name=$1
    shift
    local wad=$wads/$name.wad
    lump_of "$wad" DEHACKED "$work/$name.deh"
    read_patch "$work/$name.deh" > "$work/$name.facts"
    local entries=() unknown=0 mnemonic value entry
    while read -r kind mnemonic value; do
        [ "$kind" = string ] || continue
        entry=$(awk -v m="$mnemonic" '$1 == m { print $2; exit }' "$work/table.txt")
        if [ -z "$entry" ]; then
            unknown=$((unknown + 1))
        else
            entries+=("$entry")
        fi
    done < "$work/$name.facts"
    write_hud "$work/$name.lua" "${entries[@]}"
    make_wad "$work/$name-hud.wad" LUAHUDS "$work/$name.lua"
    printf 'tics 3\nquit\n' > "$work/plan.txt"

    for strict in "" -strict; do
        local case="$name $strict"
        run_plan "$wad" "$work/plan.txt" -file "$work/$name-hud.wad" "$@" $strict
        expect_status 0 "$case"
        local log=$game/morvane.log debug=$game/debug.txt
        expect_text "$log" "Converting [DEHACKED] lump in: $wad" "$case"
        expect_text "$log" "*** DeHackEd -> MORV Conversion ***" "$case"
        expect_no_text "$debug" "Dehacked: Error" "$case"
        expect_no_text "$debug" "ERROR:" "$case"
        expect_equal "$(grep -c 'Dehacked: Warning - Ignoring BEX \[PARS\] section.' "$debug")" 1 \
            "$case [PARS]"
        # The lump's frames are firing frames of the zombieman, the chaingunner and the
        # cyberdemon: their entries are written, nothing waits.
        expect_no_text "$log" "not written yet" "$case nothing waits"
        expect_no_text "$log" "sections are not converted yet" "$case no skipped sections"
        expect_equal "$(grep -c 'Dehacked: Warning - Line [0-9]*: unknown BEX string name' "$debug")" \
            "$unknown" "$case unknown names"
        expect_equal "$(grep 'Dehacked: Warning - ' "$debug" | grep -vc 'unknown BEX string name\|Ignoring BEX \[PARS\]')" \
            0 "$case other warnings"
        # Every text the table holds reaches the game as the lump has it; of mnemonics that
        # share an entry the one later in the table is written last.
        while read -r entry value; do
            expect_line "$log" "LDF $entry=$value" "$case $entry"
        done < <(expected_entries "$work/$name.facts")
    done
}

check_iwad freedoom1 -warp 1 1 -skill 3
title=$(awk '$1 == "string" && $2 == "HUSTR_E1M1" { $1 = ""; $2 = ""; print substr($0, 3) }' "$work/freedoom1.facts")
expect_line "$game/morvane.log" "TITLE $title" "freedoom1 E1M1 title"
check_iwad freedoom2 -warp 1 -skill 3
title=$(awk '$1 == "string" && $2 == "HUSTR_1" { $1 = ""; $2 = ""; print substr($0, 3) }' "$work/freedoom2.facts")
expect_line "$game/morvane.log" "TITLE $title" "freedoom2 MAP01 title"
check_iwad freedm -warp 1 -skill 3
title=$(awk '$1 == "string" && $2 == "HUSTR_1" { $1 = ""; $2 = ""; print substr($0, 3) }' "$work/freedm.facts")
expect_line "$game/morvane.log" "TITLE $title" "freedm MAP01 title"

# Freedoom1's cheat section: both no clipping codes toggle no clipping on E1M1, on and off.
{
    echo "tics 3"
    # A stray key first: a code half typed inside another leaves its sequence waiting.
    for code in idclip idspispopd; do
        type_word "x$code"
        echo "tics 2"
        echo "dump $work/cheat-$code-on.txt"
        type_word "x$code"
        echo "tics 2"
        echo "dump $work/cheat-$code-off.txt"
    done
    echo "quit"
} > "$work/cheats.txt"
run_plan "$wads/freedoom1.wad" "$work/cheats.txt" -warp 1 1 -skill 3
expect_status 0 "cheats"
for code in idclip idspispopd; do
    expect_line "$work/cheat-$code-on.txt" "player_cheats 0 1" "$code on"
    expect_line "$work/cheat-$code-off.txt" "player_cheats 0 0" "$code off"
done

# The text screen after freedoom1's E1M8 types out the lump's E1TEXT.
{
    printf 'console map E1M8\ntics 5\nexit normal\ntics 20\n'
    printf 'key press Mouse1\ntics 2\nkey press Mouse1\ntics 14\n'
    echo "dump $work/finale.txt"
    echo "quit"
} > "$work/finale.plan"
run_plan "$wads/freedoom1.wad" "$work/finale.plan" -warp 1 1 -skill 3
expect_status 0 "E1M8 finale"
e1text=$(awk '$1 == "string" && $2 == "E1TEXT" { $1 = ""; $2 = ""; print substr($0, 3) }' \
    "$work/freedoom1.facts")
expect_line "$work/finale.txt" "finale_text $e1text" "E1M8 finale text"

# On a one-room map over freedoom2 the player walks onto a green armour: the HUD message is
# the lump's GOTARMOR.
python3 - "$work" <<'PYTHON'
import struct, sys
work = sys.argv[1]
vertexes = [(0, 0), (0, 512), (512, 512), (512, 0)]
lumps = {
    "THINGS": struct.pack("<hhhhh", 128, 256, 0, 1, 7) + struct.pack("<hhhhh", 256, 256, 0, 2018, 7),
    "LINEDEFS": b"".join(struct.pack("<hhhhhhh", a, b, 1, 0, 0, i, -1)
                         for i, (a, b) in enumerate([(0, 1), (1, 2), (2, 3), (3, 0)])),
    "SIDEDEFS": b"".join(struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", b"STARTAN3", 0)
                         for _ in range(4)),
    "VERTEXES": b"".join(struct.pack("<hh", *v) for v in vertexes),
    "SECTORS": struct.pack("<hh8s8shhh", 0, 128, b"FLOOR4_8", b"CEIL3_5", 160, 0, 0),
}
for name, data in lumps.items():
    open("%s/armour-%s.lump" % (work, name), "wb").write(data)
open(work + "/empty.lump", "wb").close()
PYTHON
make_wad "$work/armour.wad" MAP01 "$work/empty.lump" THINGS "$work/armour-THINGS.lump" \
    LINEDEFS "$work/armour-LINEDEFS.lump" SIDEDEFS "$work/armour-SIDEDEFS.lump" \
    VERTEXES "$work/armour-VERTEXES.lump" SECTORS "$work/armour-SECTORS.lump"
{
    echo "tics 2"
    # The key goes down again every tic: a window that takes the focus lets go of held keys.
    for tic in $(seq 1 30); do
        echo "key down Up Arrow"
        echo "tics 1"
    done
    echo "key up Up Arrow"
    echo "dump $work/armour.txt"
    echo "quit"
} > "$work/armour.plan"
run_plan "$iwad" "$work/armour.plan" -file "$work/armour.wad" -warp 1 -skill 3
expect_status 0 "green armour"
gotarmor=$(awk '$1 == "string" && $2 == "GOTARMOR" { $1 = ""; $2 = ""; print substr($0, 3) }' \
    "$work/freedoom2.facts")
expect_line "$work/armour.txt" "hud_message $gotarmor" "green armour message"

# The music rows 33 to 64 of the converter's table are lumps of freedoom2.
python3 - "$source/source_files/dehacked/deh_sounds.cc" "$wads/freedoom2.wad" <<'PYTHON' || failures=$((failures + 1))
import re, struct, sys
text = open(sys.argv[1]).read()
rows = re.findall(r'\{"([a-z0-9_]*)",\s*(-?\d+)\}', text[text.index("kMusicTable[]"):])
data = open(sys.argv[2], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
lumps = {struct.unpack_from("<ii8s", data, directory + i * 16)[2].rstrip(b"\0").decode()
         for i in range(count)}
missing = [name for name, playlist in rows[33:65] if "D_" + name.upper() not in lumps]
if len(rows) < 68 or missing:
    print("FAIL (music rows): not lumps of freedoom2:", missing, len(rows))
    sys.exit(1)
PYTHON

# The lump's full-bright firing frames come out of the converter as DDF states the program
# reads strictly: the zombieman's and the cyberdemon's bright states are exactly the lump's
# frames (their served states are not bright), the chaingunner's named frame is bright among
# its served bright ones; a PWAD whose DEHACKED turns frames 185 and 419 back to subnumber 5
# has one bright state fewer in each of the two entries.
check_bright() {  # case, lump file, dumped debug file, counts file, bright (1) or dimmed (0)
    python3 - "$@" <<'PYTHON' || failures=$((failures + 1))
import re, sys
case, lump, debug, counts_file, bright = sys.argv[1:6]
bright = bright == "1"
owners = [(174, 206, "ZOMBIEMAN:3004", "POSS", True), (406, 441, "HEAVY_WEAPON_DUDE:65", "CPOS", False),
          (674, 700, "THE_CYBERDEMON:16", "CYBR", True)]
named = {}
for number, value in re.findall(r"Frame (\d+)\s*\nSprite subnumber = (\d+)", open(lump, encoding="latin-1").read()):
    for low, high, entry, sprite, exact in owners:
        if low <= int(number) <= high:
            named.setdefault(entry, []).append((sprite, chr(ord("A") + (int(value) & 0x7FFF))))
text = open(debug, encoding="latin-1").read()
counts = {}
if not bright:
    counts = dict(line.split() for line in open(counts_file))
failed = not named
for low, high, entry, sprite, exact in owners:
    frames = named.get(entry, [])
    if not frames:
        continue
    # The last converted entry of that name is the one the program keeps.
    found = [m.start() for m in re.finditer(re.escape("[" + entry + "]\n"), text)]
    if not found:
        print("FAIL (%s): no entry [%s] in the dump" % (case, entry))
        failed = True
        continue
    body = text[found[-1]:text.find("\n\n[", found[-1])]
    lit = sorted(re.findall(r"^\s*(\w{4}):(\w):-?\d+:BRIGHT:", body, re.M))
    if bright:
        missing = [frame for frame in frames if frame not in lit]
        if missing or (exact and lit != sorted(frames)):
            print("FAIL (%s): [%s] bright states %s, the lump names %s" % (case, entry, lit, frames))
            failed = True
        counts[entry] = len(lit)
    elif len(lit) != int(counts[entry]) - len(frames):
        print("FAIL (%s): [%s] %d bright states, %s less %d expected" % (case, entry, len(lit), counts[entry], len(frames)))
        failed = True
if bright:
    with open(counts_file, "w") as out:
        for entry, count in counts.items():
            out.write("%s %d\n" % (entry, count))
sys.exit(1 if failed else 0)
PYTHON
}
printf 'tics 2\nquit\n' > "$work/bright.plan"
for name in freedoom1 freedm freedoom2; do
    run_plan "$wads/$name.wad" "$work/bright.plan" -debug_dehacked 1 -strict
    expect_status 0 "$name bright frames"
    check_bright "$name bright frames" "$work/$name.deh" "$game/debug.txt" "$work/bright.counts" 1
done
printf 'Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\nFrame 185\nSprite subnumber = 5\n\nFrame 419\nSprite subnumber = 5\n' > "$work/dim.deh"
make_wad "$work/dim.wad" DEHACKED "$work/dim.deh"
run_plan "$iwad" "$work/bright.plan" -file "$work/dim.wad" -debug_dehacked 1 -strict
expect_status 0 "dimmed frames"
check_bright "dimmed frames" "$work/dim.deh" "$game/debug.txt" "$work/bright.counts" 0

# Add-on patches that touch the three monsters without naming their frames: a code pointer on
# a zombieman frame, as newer editors write it, and "Monsters Infight", which writes every
# monster again. Each edits what the IWAD's lump left, so the last entry of each monster,
# written by the add-on, still has exactly the lump's bright frames.
printf 'Patch File for DeHackEd v3.0\nDoom version = 21\nPatch format = 6\n\n[CODEPTR]\nFRAME 174 = A_Look\n' \
    > "$work/pointer.deh"
printf 'Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\nMisc 0\nMonsters Infight = 221\n' \
    > "$work/infight.deh"
for addon in pointer infight; do
    make_wad "$work/$addon.wad" DEHACKED "$work/$addon.deh"
    run_plan "$iwad" "$work/bright.plan" -file "$work/$addon.wad" -debug_dehacked 1 -strict
    expect_status 0 "$addon add-on"
    expect_equal "$(grep -c '^\[ZOMBIEMAN:3004\]$' "$game/debug.txt")" 2 "$addon add-on writes the zombieman again"
    check_bright "$addon add-on" "$work/freedoom2.deh" "$game/debug.txt" "$work/$addon.counts" 1
done
expect_equal "$(grep -c '^\[THE_CYBERDEMON:16\]$' "$game/debug.txt")" 2 "infight add-on writes the cyberdemon again"

finish "DeHackEd on Freedoom"
