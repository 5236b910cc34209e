#!/bin/bash
# RTS scripts as the program reads them: a -file .rts script reaches the RTS reader, a bad
# one (as a file, an RSCRIPT lump and a package entry) stops the start-up naming its source
# and line, -strict turns a problem into a stop and -nowarn silences it.
# Usage: rts_startup_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

printf 'START_MAP map01\n  RADIUS_TRIGGER 0 0 64\n    WAIT 1\n  END_RADIUS_TRIGGER\nEND_MAP\n' \
    > "$work/t.rts"
size=$(stat -c %s "$work/t.rts")
run -file t.rts
expect_status 0 "good script"
expect_text "$game/morvane.log" "Reading RTS script: t.rts" "good script"
expect_text "$game/morvane.log" "Parsing RadTrig from: t.rts" "good script"
expect_text "$game/debug.txt" "RTS: Loading LUMP (size=$size)" "good script"

printf 'START_MAP map01\n  RADIUS_TRIGGER 0 0 64\n    TAG 5\n    TAG 6\n' > "$work/bad.rts"
run -file "$work/bad.rts"
expect_status 1 "bad script"
expect_text "$work/stderr.txt" "Script already has a tag: '5'" "bad script"
expect_text "$work/stderr.txt" "Error occurred near line 4 of $work/bad.rts" "bad script"
expect_text "$work/stderr.txt" "Line contents:     TAG 6" "bad script"

printf 'START_MAP map01\n  RADIUS_TRIGGER 0 0 64\n    FROBNICATE\n  END_RADIUS_TRIGGER\nEND_MAP\n' \
    > "$work/odd.rts"
run -file "$work/odd.rts"
expect_status 0 "problem"
expect_text "$game/morvane.log" "Found problem near line 3 of $work/odd.rts" "problem"
expect_text "$game/morvane.log" "Unknown primitive: FROBNICATE" "problem"

run -strict -file "$work/odd.rts"
expect_status 1 "strict"
expect_text "$work/stderr.txt" "Unknown primitive: FROBNICATE" "strict"

run -nowarn -file "$work/odd.rts"
expect_status 0 "nowarn"
expect_no_text "$game/morvane.log" "Unknown primitive" "nowarn"

# The same bad script as an RSCRIPT lump of a PWAD and as rscript.rts at the root of a zip:
# each message names where the text came from.
python3 - "$work/bad.rts" "$work/bad.wad" <<'PYTHON'
import struct, sys
text = open(sys.argv[1], 'rb').read()
directory = struct.pack('<ii8s', 12, len(text), b'RSCRIPT')
with open(sys.argv[2], 'wb') as wad:
    wad.write(b'PWAD' + struct.pack('<ii', 1, 12 + len(text)) + text + directory)
PYTHON
run -file "$work/bad.wad"
expect_status 1 "lump"
expect_text "$work/stderr.txt" "Error occurred near line 4 of RSCRIPT in bad.wad" "lump"

mkdir "$work/zip"
cp "$work/bad.rts" "$work/zip/rscript.rts"
(cd "$work/zip" && zip -q ../bad.zip rscript.rts)
run -file "$work/bad.zip"
expect_status 1 "package entry"
expect_text "$work/stderr.txt" "Script already has a tag: '5'" "package entry"
expect_text "$work/stderr.txt" "Error occurred near line 4 of rscript.rts in" "package entry"

# Live triggers in a real game: one around the player-1 start fires on the first tic and
# waits in its WAIT; one 512 units east never fires while the player stands still; one of
# MAP02 never exists on MAP01. The autopilot's dump shows them with their saved fields.
start=$(player_start "$iwad" MAP01)
x=${start%,*}
y=${start#*,}
cat > "$work/live.rts" << RTS
START_MAP map01
  RADIUS_TRIGGER $x $y 64
    NAME near
    WAIT 100T
  END_RADIUS_TRIGGER
  RADIUS_TRIGGER $((x + 512)) $y 64
    NAME far
    WAIT 1
  END_RADIUS_TRIGGER
END_MAP
START_MAP map02
  RADIUS_TRIGGER 0 0 64
    WAIT 1
  END_RADIUS_TRIGGER
END_MAP
RTS
printf 'tics 3\ndump %s\nquit\n' "$work/dump.txt" > "$work/plan.txt"
run_plan "$iwad" "$work/plan.txt" -file "$work/live.rts" -warp 1 -skill 3
expect_status 0 "live triggers"
expect_text "$work/dump.txt" "rts script B:MAP02:1:" "live triggers"
triggers=$(grep -c '^rts trigger ' "$work/dump.txt")
if [ "$triggers" != 2 ]; then
    echo "FAIL (live triggers): $triggers live triggers, expected 2"
    grep '^rts ' "$work/dump.txt"
    failures=$((failures + 1))
fi
expect_text "$work/dump.txt" "disabled 0 activated 1 players 1 repeats 1 delay 0 state 1 wait 97" \
    "near trigger"
expect_text "$work/dump.txt" "disabled 0 activated 0 players 0 repeats 1 delay 0 state 1 wait 35" \
    "far trigger"
expect_text "$work/dump.txt" "rts checksum " "live triggers"

finish "RTS start-up"
