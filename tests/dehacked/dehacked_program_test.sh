#!/bin/bash
# The DeHackEd converter in the real program: Freedoom's own DEHACKED lumps as a new user
# meets them (each IWAD converts its lump, with and without -strict, its texts reach the
# game's language entries and the map titles, freedoom1's cheat section gives working no
# clipping codes), the same fixture patch as a -file ".deh", a DEHACKED lump, a ".bex" entry
# of a zip and of a folder, and a rejected patch stopping the program. Every figure of the
# lumps comes from the test's own WAD reader and its own reading of the BEX text.
# Usage: dehacked_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../morv/program_checks.sh" "$1" "$2"

wads=/usr/share/games/doom
for name in freedoom1 freedoom2 freedm; do
    if [ ! -f "$wads/$name.wad" ]; then
        echo "SKIP: $wads/$name.wad is not installed"
        exit 0
    fi
done

# The converter's text table as (mnemonic, entry name) pairs, read from its source.
python3 - "$source/source_files/dehacked/deh_text_table.inc" > "$work/table.txt" <<'PYTHON'
import re, sys
text = open(sys.argv[1]).read()
for entry, mnemonic in re.findall(r'"([A-Za-z0-9_]+)", "([A-Z0-9_]+)", -?\d+\}', text):
    print(mnemonic, entry)
PYTHON

# The lump read by the test's own rules: "section NAME count fields" lines for the numbered
# sections, and "string MNEMONIC VALUE" for each [STRINGS] line, continuations joined and
# line feeds written as \n.
read_patch() {
    python3 - "$1" <<'PYTHON'
import re, sys
lines = open(sys.argv[1], "rb").read().decode("latin-1").replace("\r\n", "\n").split("\n")
sections, fields, current, strings = {}, {}, None, []
i = 0
while i < len(lines):
    line = lines[i]
    i += 1
    if line == "" or line.startswith("#"):
        continue
    header = re.match(r"^(Thing|Frame|Pointer|Weapon|Ammo|Misc|Sound|Cheat)\s+\d+", line)
    if header and "=" not in line:
        current = header.group(1)
        sections[current] = sections.get(current, 0) + 1
        continue
    if line.startswith("["):
        current = line.split("]")[0] + "]"
        continue
    if current == "[STRINGS]" and "=" in line:
        name, value = line.rstrip().split("=", 1)
        value = value.lstrip()
        while value.endswith("\\"):
            value = value[:-1]
            while lines[i].startswith("#"):
                i += 1
            more = lines[i].strip()
            i += 1
            if more == "":
                break
            value += more
        strings.append((name.strip(), value.replace("\\n", "\n")))
    elif current in sections and "=" in line:
        fields[current] = fields.get(current, 0) + 1
for name in sorted(sections):
    print("section", name, sections[name], fields.get(name, 0))
for name, value in strings:
    print("string", name, value.replace("\n", "\\n"))
PYTHON
}

# A HUD script that keeps the shipped HUD and prints, once, the language entries it is
# given and the map title.
write_hud() {  # lua file, entry names...
    local out=$1
    shift
    {
        echo 'local shipped_draw_all = draw_all'
        echo 'local done = false'
        echo 'local names = {'
        for entry in "$@"; do echo "  \"$entry\","; done
        echo '}'
        cat <<'LUA'
function draw_all()
    shipped_draw_all()
    if done then return end
    done = true
    for _, name in ipairs(names) do
        local text = string.gsub(hud.lookup_LDF(name), "\n", "\\n")
        sys.print("LDF " .. name .. "=" .. text)
    end
    sys.print("TITLE " .. hud.map_title())
end
LUA
    } > "$out"
}

# "ENTRY VALUE" for each language entry a patch's [STRINGS] lines replace, as the game must
# end up with it: the patch's last value of a mnemonic, the table's last mnemonic of an entry.
expected_entries() {  # facts file
    python3 - "$work/table.txt" "$1" <<'PYTHON'
import sys
table = [line.split() for line in open(sys.argv[1])]
values = {}
for line in open(sys.argv[2]):
    words = line.rstrip("\n").split(" ", 2)
    if words[0] == "string":
        values[words[1].upper()] = words[2] if len(words) > 2 else ""
entries = {}
for mnemonic, entry in table:
    if mnemonic in values:
        entries[entry] = values[mnemonic]
for entry, value in entries.items():
    print(entry, value)
PYTHON
}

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
        local frames
        frames=$(awk '$1 == "section" && $2 == "Frame" { print "[Frame] " $3 " sections, " $4 " fields" }' \
            "$work/$name.facts")
        expect_text "$log" "WARNING: DeHackEd patch DEHACKED in $name.wad: these sections are not converted yet and were skipped: $frames" "$case stage"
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

# One fixture patch by every route: the same converted text in the debug file with
# debug_dehacked 1, the same game, also under -strict; with debug_dehacked 0 none of it.
printf 'Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n[STRINGS]\nGOTARMOR = Fixture \\\n  armour\nHUSTR_1 = level 1: fixture hall\n\n[MUSIC]\nrunnin = stalks\n' \
    > "$work/fixture.deh"
write_hud "$work/fixture.lua" GotArmour Map01Desc
make_wad "$work/fixture-hud.wad" LUAHUDS "$work/fixture.lua"
make_wad "$work/fixture.wad" DEHACKED "$work/fixture.deh"
mkdir -p "$work/folder" "$work/zipped"
cp "$work/fixture.deh" "$work/folder/fixture.bex"
cp "$work/fixture.deh" "$work/zipped/fixture.bex"
(cd "$work/zipped" && zip -q ../fixture.zip fixture.bex)
cp "$work/fixture.deh" "$work/plain.deh"
printf 'tics 3\ndump %s\nquit\n' "$work/route.txt" > "$work/plan.txt"
expected='<LANGUAGES>

[ENGLISH]
GotArmour = "Fixture armour";
Map01Desc = "level 1: fixture hall";



<PLAYLISTS>

[01] MUSICINFO = MUS:LUMP:"D_STALKS";'
for route in "$work/plain.deh" "$work/fixture.wad" "$work/fixture.zip" "$work/folder"; do
    for strict in "" -strict; do
        case="route $(basename "$route") $strict"
        run_plan "$iwad" "$work/plan.txt" -file "$route" "$work/fixture-hud.wad" -warp 1 \
            -skill 3 -debug_dehacked 1 $strict
        expect_status 0 "$case"
        # The fixture's texts: the IWAD's own lump is dumped before them.
        dumped=$(awk '/^<LANGUAGES>$/ { block = "" } { block = block $0 "\n" }
            /D_STALKS/ { printf "%s", block; exit }' "$game/debug.txt")
        expect_equal "$dumped" "$expected" "$case dump"
        expect_line "$game/morvane.log" "LDF GotArmour=Fixture armour" "$case text"
        expect_line "$game/morvane.log" "TITLE level 1: fixture hall" "$case title"
        # MAP01's track, renamed to another Freedoom track, plays that lump.
        expect_line "$work/route.txt" "music entry 1 info D_STALKS" "$case music"
    done
done
expect_text "$game/morvane.log" "Converting DEH file: $work/folder/fixture.bex in folder" \
    "folder message"
run_plan "$iwad" "$work/plan.txt" -file "$work/fixture.zip" "$work/fixture-hud.wad" -warp 1 -skill 3
expect_text "$game/morvane.log" "Converting DEH file in MPK: fixture.bex in" "zip message"
expect_no_text "$game/debug.txt" 'GotArmour = "Fixture armour";' "debug_dehacked 0"
expect_line "$game/morvane.log" "LDF GotArmour=Fixture armour" "debug_dehacked 0 text"

# Sounds: a PWAD whose DEHACKED gives the pistol the lump PISTL2, which it carries (a tone).
# The pistol's shot, and the chaingun's (its sound follows the pistol's), are that tone in
# the capture of SDL's disk driver.
python3 - "$work/DSPISTL2.lump" <<'PYTHON'
import math, struct, sys
rate, count = 11025, 4410
samples = bytes(128 + int(100 * math.sin(2 * math.pi * 700 * i / rate)) for i in range(count))
open(sys.argv[1], "wb").write(struct.pack("<HHI", 3, rate, count + 32) + bytes([128]) * 16
                              + samples + bytes([128]) * 16)
PYTHON
printf 'Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n[SOUNDS]\npistol = PISTL2\n' \
    > "$work/sound.deh"
make_wad "$work/sound.wad" DEHACKED "$work/sound.deh" DSPISTL2 "$work/DSPISTL2.lump"
for weapon in pistol chaingun; do
    {
        echo "tics 35"
        if [ "$weapon" = chaingun ]; then
            echo "player weapon CHAINGUN"
            echo "key press 4"
            echo "tics 35"
        fi
        echo "key press Mouse1"
        echo "tics 50"
        echo "quit"
    } > "$work/$weapon.plan"
    capture_plan "$work/$weapon.plan" "$work/$weapon.raw" -file "$work/sound.wad" -warp 1 -skill 3
    expect_status 0 "$weapon shot"
    read -r rate channels < <(sed -n 's/.*StartupSound: Success @ \([0-9]*\) Hz, \([0-9]*\) channels.*/\1 \2/p' \
        "$game/debug.txt" | head -n 1)
    read -r _ correlation _ found_at <<< "$("$build/tests/find_sound" "$work/sound.wad" DSPISTL2 \
        "$work/$weapon.raw" "${rate:-44100}" "${channels:-2}")"
    read -r _ served _ _ <<< "$("$build/tests/find_sound" "$iwad" DSPISTOL \
        "$work/$weapon.raw" "${rate:-44100}" "${channels:-2}")"
    # The tone is heard (two chaingun shots overlap it), the served pistol sound is not.
    if ! awk "BEGIN { exit !(${correlation:-0} >= 0.6 && ${correlation:-0} >= ${served:-1} + 0.3) }"; then
        echo "FAIL ($weapon shot): the tone's correlation in the capture is ${correlation:-none}," \
            "DSPISTOL's ${served:-none}"
        failures=$((failures + 1))
    fi
done

# A patch the reader rejects stops the program, naming the reason and the patch.
printf 'Patch File for DeHackEd v3.2\n' > "$work/bad.deh"
run -file "$work/bad.deh"
expect_status 1 "rejected patch"
expect_text "$game/morvane.log" "- This patch file has an incorrect version number !" "rejected patch"
expect_text "$game/morvane.log" "[Version 3.2]" "rejected patch"
expect_text "$work/stderr.txt" "Failed to convert Dehacked file: $work/bad.deh" "rejected patch"

finish "DeHackEd program"
