#!/bin/bash
# Shared set-up for the scripted tests that run the program: sourced (not run) with
# BUILD_DIR and SOURCE_DIR. Makes a scratch folder with a portable game folder in it,
# and defines run (starts the program with the given options), the expect_* checks that
# count failures (expect_count and expect_order among them), expect_same_game for two dumps
# of one game, make_wad and lump_of for WADs, dump_living for the autopilot's dumps,
# language_text and type_word for the autopilot's typing, and finish (prints the outcome and
# exits).
# Usage: source program_checks.sh BUILD_DIR SOURCE_DIR

set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
iwad=/usr/share/games/doom/freedoom2.wad
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

game=$work/game
mkdir "$game"
ln -s "$source/morv_defs" "$game/morv_defs"
ln -s "$source/morv_base" "$game/morv_base"

# Runs the program in the portable game folder with the given options; sets status and
# leaves stderr in $work/stderr.txt and the log in $game/morvane.log.
run() {
    rm -f "$game/morvane.log"
    (cd "$work" && env SDL_AUDIODRIVER=dummy \
        MORVANE_NO_ERROR_BOX=1 HOME="$work" XDG_DATA_HOME="$work/data" \
        bash "$source/tests/morv/run_program.sh" "$game/debug.txt" \
        "$build/morvane" -portable -game "$game" -iwad "$iwad" -windowed "$@" \
        > /dev/null 2> "$work/stderr.txt")
    status=$?
}

expect_status() {  # status, case
    if [ "$status" != "$1" ]; then
        echo "FAIL ($2): exit status $status, expected $1"
        cat "$work/stderr.txt"
        failures=$((failures + 1))
    fi
}

expect_equal() {  # actual, expected, case
    if [ "$1" != "$2" ]; then
        echo "FAIL ($3): '$1', expected '$2'"
        failures=$((failures + 1))
    fi
}

expect_line() {  # file, exact line, case
    if ! grep -qxF -- "$2" "$1"; then
        echo "FAIL ($3): no line '$2' in $1"
        grep -m3 -F -- "${2%% *}" "$1"
        failures=$((failures + 1))
    fi
}

expect_text() {  # file, text, case
    if ! grep -qF -- "$2" "$1"; then
        echo "FAIL ($3): '$2' not found in $1"
        failures=$((failures + 1))
    fi
}

expect_no_text() {  # file, text, case
    if grep -qF -- "$2" "$1"; then
        echo "FAIL ($3): '$2' found in $1"
        failures=$((failures + 1))
    fi
}

# Runs a plan to its end: run_plan IWAD PLAN OPTIONS...; sets status. The program is stopped
# after plan_timeout seconds (300 unless the test sets it).
run_plan() {
    local wad=$1 plan=$2
    shift 2
    rm -f "$game/debug.txt"
    (cd "$work" && env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" timeout "${plan_timeout:-300}" "$build/morvane" -portable \
        -game "$game" -iwad "$wad" -windowed -testplan "$plan" "$@" > /dev/null \
        2> "$work/stderr.txt")
    status=$?
}

# Two dumps hold the same game: every line alike except what the screen alone decides (the
# frame's figures, the HUD's messages, and the automap's seen-line bit 0x100 that the first
# frame after a load sets from the view before any tic moves it, so the lines' checksum
# too); the objects' and the simulation's checksums of raw bits must agree as well.
expect_same_game() {  # first, second, case
    if ! python3 - "$1" "$2" <<'PYTHON'
import re, sys
def game_lines(path):
    kept = []
    for line in open(path):
        if re.match(r"(frame |hud_message |important_message |lines checksum )", line):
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

# Runs a plan with the audio on SDL's disk driver: capture_plan PLAN CAPTURE OPTIONS...;
# sets status. The capture holds interleaved float frames; the debug file's start-up line
# "StartupSound: Success @ RATE Hz, CHANNELS channels" gives their rate and channels.
capture_plan() {
    local plan=$1 capture=$2
    shift 2
    rm -f "$game/debug.txt" "$capture"
    (cd "$work" && ulimit -f 262144 && env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture" \
        MORVANE_NO_ERROR_BOX=1 HOME="$work" XDG_DATA_HOME="$work/data" timeout 300 \
        "$build/morvane" -portable -game "$game" -iwad "$iwad" -windowed -testplan "$plan" \
        "$@" > /dev/null 2> "$work/stderr.txt")
    status=$?
}

# The first player-1 start (type 1) of a map, read from its THINGS lump: "x,y".
player_start() {  # wad, map
    python3 - "$1" "$2" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
names = [struct.unpack_from("<ii8s", data, directory + i * 16) for i in range(count)]
marker = [i for i, entry in enumerate(names) if entry[2].rstrip(b"\0") == sys.argv[2].encode()][0]
position, size, _ = names[marker + 1]
for offset in range(position, position + size, 10):
    x, y, angle, kind, options = struct.unpack_from("<hhhhh", data, offset)
    if kind == 1:
        print("%d,%d" % (x, y))
        break
PYTHON
}

# The live map objects of a thing name in an autopilot dump.
dump_living() {  # dump, thing name
    awk -v name="$2" '$1 == "mobj" && $3 == name { for (i = 4; i < NF; i++)
        if ($i == "health" && $(i + 1) + 0 > 0) n++ } END { print n + 0 }' "$1"
}

# The English text of a language entry as the game has it with the IWAD $iwad: what the
# IWAD's own DEHACKED lump gives the entry ([STRINGS] lines and Cheat fields, through the
# converter's tables), else the definitions package's text.
language_text() {
    rm -f "$work/language_text.deh"
    lump_of "$iwad" DEHACKED "$work/language_text.deh"
    python3 - "$1" "$work/language_text.deh" "$source" <<'PYTHON'
import os, re, sys
entry, patch, source = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(patch, "rb").read().decode("latin-1") if os.path.exists(patch) else ""
strings, cheats, section, lines, i = {}, {}, None, text.replace("\r\n", "\n").split("\n"), 0
while i < len(lines):
    line = lines[i].rstrip()
    i += 1
    if line.startswith("#") or "=" not in line:
        if line.startswith("[") or re.match(r"^[A-Za-z]+ \d+", line):
            section = line.split()[0]
        continue
    name, value = [part.strip() for part in line.split("=", 1)]
    if section == "[STRINGS]":
        while value.endswith("\\") and i < len(lines):
            more = lines[i].strip()
            i += 1
            value = value[:-1] + more
        strings[name.upper()] = value
    elif section == "Cheat":
        cheats[name.lower()] = value
found = None
table = open(source + "/source_files/dehacked/deh_text_table.inc").read()
for row_entry, mnemonic in re.findall(r'"([A-Za-z0-9_]+)", "([A-Z0-9_]+)", -?\d+\}', table):
    if row_entry == entry and mnemonic in strings:
        found = strings[mnemonic]
cheat_rows = open(source + "/source_files/dehacked/deh_text.cc").read()
for code, row_entry, field in re.findall(r'\{"([a-z]+)",\s*"([a-z0-9]+)",\s*"([^"]+)"\}', cheat_rows):
    if row_entry == entry and field.lower() in cheats:
        found = cheats[field.lower()][:len(code)]
if found is None:
    for line in open(source + "/morv_defs/language.ldf"):
        match = re.match(r'^' + re.escape(entry) + r' = "(.*)";', line)
        if match:
            found = match.group(1)
            break
print(found if found is not None else "")
PYTHON
}

# Key presses for every letter of a word.
type_word() {
    local word=$1 i
    for ((i = 0; i < ${#word}; i++)); do
        echo "key press ${word:$i:1}"
    done
}

# Writes a PWAD of the lumps given as names and files: make_wad PATH NAME FILE [NAME FILE...].
make_wad() {
    python3 - "$@" <<'PYTHON'
import struct, sys
path, pairs = sys.argv[1], sys.argv[2:]
body, entries = b"", []
for name, source in zip(pairs[0::2], pairs[1::2]):
    data = open(source, "rb").read()
    entries.append((12 + len(body), len(data), name))
    body += data
with open(path, "wb") as out:
    out.write(b"PWAD" + struct.pack("<ii", len(entries), 12 + len(body)) + body)
    for position, size, name in entries:
        out.write(struct.pack("<ii8s", position, size, name.encode()))
PYTHON
}

# Copies a lump of a WAD into a file (nothing when the WAD has none): lump_of WAD NAME OUT.
lump_of() {
    python3 - "$1" "$2" "$3" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4) if len(data) >= 12 else (0, 0)
for i in range(count):
    position, size, name = struct.unpack_from("<ii8s", data, directory + i * 16)
    if name.rstrip(b"\0").decode() == sys.argv[2]:
        open(sys.argv[3], "wb").write(data[position:position + size])
        break
PYTHON
}

expect_count() {  # file, text, count, case
    local found
    found=$(grep -cF -- "$2" "$1")
    if [ "$found" != "$3" ]; then
        echo "FAIL ($4): '$2' appears $found times in $1, expected $3"
        failures=$((failures + 1))
    fi
}

expect_order() {  # file, first text, second text, case
    local first second
    first=$(grep -nF -m1 -- "$2" "$1" | cut -d: -f1)
    second=$(grep -nF -m1 -- "$3" "$1" | cut -d: -f1)
    if [ -z "$first" ] || [ -z "$second" ] || [ "$first" -ge "$second" ]; then
        echo "FAIL ($4): '$2' (line $first) is not before '$3' (line $second)"
        failures=$((failures + 1))
    fi
}

# Exits with 1 when any check failed, else prints that all the named cases passed.
finish() {  # name of the cases
    if [ "$failures" != 0 ]; then
        echo "$failures failure(s)"
        exit 1
    fi
    echo "all $1 cases passed"
}
