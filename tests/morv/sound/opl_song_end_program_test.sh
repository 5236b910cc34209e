#!/bin/bash
# OPL music as a player hears it, captured through SDL's disk driver with midi_soundfont
# "OPL Emulation", over a PWAD whose MAP01 song holds an organ chord and whose MAP02 and
# intermission songs are silent:
# - the chord ends with its song: after `map MAP02`, after a level exit, and after a change
#   of the MIDI instrument set in the sound options (to another set and back while MAP02
#   plays), the capture's level is below a tenth of the chord's;
# - a note panned hard left on program 19 (whose GENMIDI record stores both output bits)
#   sounds on the left only: right/left below 0.1.
# Usage: opl_song_end_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# A format 0 MIDI file on channel 0: program PROGRAM, pan PAN, the NOTES held for a minute
# (none: a minute of silence).
write_song() {  # path, program, pan, notes...
    python3 - "$@" << 'PYTHON'
import struct, sys
path, program, pan, notes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
def delta(ticks):
    out = [ticks & 0x7F]
    ticks >>= 7
    while ticks:
        out.insert(0, 0x80 | (ticks & 0x7F))
        ticks >>= 7
    return bytes(out)
events = delta(0) + bytes([0xC0, program]) + delta(0) + bytes([0xB0, 10, pan])
events += delta(0) + bytes([0xB0, 7, 127])
for note in notes:
    events += delta(0) + bytes([0x90, int(note), 112])
hold = 96 * 2 * 60  # a minute at 120 beats a minute, 96 ticks a beat
events += delta(hold) + bytes([0xB0, 7, 127])
for note in notes:
    events += delta(0) + bytes([0x80, int(note), 0])
events += delta(0) + bytes([0xFF, 0x2F, 0])
with open(path, "wb") as out:
    out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))
    out.write(b"MTrk" + struct.pack(">I", len(events)) + events)
PYTHON
}

# The RMS of the capture's left and right sides over [FROM, TO) seconds, counted from the
# first sound when FROM is not negative and from the end when it is.
capture_rms() {  # capture, from, to
    python3 - "$1" "$2" "$3" "$game/debug.txt" << 'PYTHON'
import array, math, re, sys
line = re.search(r"StartupSound: Success @ (\d+) Hz, (\d+) channels", open(sys.argv[4]).read())
rate, channels = int(line.group(1)), int(line.group(2))
frames = array.array("f")
frames.frombytes(open(sys.argv[1], "rb").read())
left, right = frames[0::channels], frames[1::channels]
start, end = float(sys.argv[2]), float(sys.argv[3])
if start >= 0:
    first = next((i for i, v in enumerate(left) if abs(v) > 1e-4), len(left))
    a, b = first + int(start * rate), first + int(end * rate)
else:
    a, b = len(left) + int(start * rate), len(left) + int(end * rate)
a, b = max(a, 0), min(b, len(left))
def rms(side):
    return math.sqrt(sum(v * v for v in side[a:b]) / max(b - a, 1))
print("%.6f %.6f" % (rms(left), rms(right)))
PYTHON
}

# Expects the level over the capture's last 1.5 seconds below a tenth of the chord's (its
# first two and a half seconds after the first half second).
expect_chord_ended() {  # capture, case
    local chord after
    chord=$(capture_rms "$1" 0.5 2.5 | awk '{ print $1 }')
    after=$(capture_rms "$1" -1.5 0 | awk '{ print $1 }')
    echo "$2: chord $chord, after $after"
    if ! python3 -c "import sys; c, a = float('${chord:-0}'), float('${after:-1}'); sys.exit(0 if c > 1e-3 and a < 0.1 * c else 1)"; then
        echo "FAIL ($2): the level after the song's end is $after against the chord's $chord"
        failures=$((failures + 1))
    fi
}

# Every run starts from this configuration: the OPL synthesizer, and sound effects (the
# intermission's counting, the menus) at volume 0, so that the capture holds the music alone.
write_config() {
    printf '#VERSION 6\nmidi_soundfont\t\t"OPL Emulation"\nsound_effect_volume\t\t"0"\n' \
        > "$game/morvane.cfg"
}
write_song "$work/chord.mid" 19 64 60 64 67
write_song "$work/silence.mid" 0 64
write_song "$work/left.mid" 19 0 60
make_wad "$work/songs.wad" D_RUNNIN "$work/chord.mid" D_STALKS "$work/silence.mid" \
    D_DM2INT "$work/silence.mid"
make_wad "$work/left.wad" D_RUNNIN "$work/left.mid"
options=(-warp 1 -skill 2 -nomonsters)

# ---- The chord's song switched, exited and changed in the options -----------------------
printf 'tics 105\nconsole map MAP02\ntics 105\nquit\n' > "$work/switch.plan"
write_config
capture_plan "$work/switch.plan" "$work/switch.raw" "${options[@]}" -file "$work/songs.wad"
expect_status 0 "map MAP02"
expect_chord_ended "$work/switch.raw" "map MAP02"

printf 'tics 105\nexit normal\ntics 105\nquit\n' > "$work/exit.plan"
write_config
capture_plan "$work/exit.plan" "$work/exit.raw" "${options[@]}" -file "$work/songs.wad"
expect_status 0 "level exit"
expect_chord_ended "$work/exit.raw" "level exit"

# The sound options: Escape, Options, Sound Options, MIDI Instrument Set, then a step
# right (away from "OPL Emulation") or left (back), and out through both option pages (the
# second Escape closes the menus). The menus keep their rows: only the first visit moves
# down to them.
instrument_set() {  # Right Arrow or Left Arrow, first or again
    local moves=0
    [ "$2" = first ] && moves=1
    echo "key press Escape"
    echo "tics 2"
    for ((row = 0; row < moves; row++)); do echo "key press Down Arrow"; done
    echo "key press Enter"
    echo "tics 2"
    for ((row = 0; row < 6 * moves; row++)); do echo "key press Down Arrow"; done
    echo "key press Enter"
    echo "tics 2"
    for ((row = 0; row < 2 * moves; row++)); do echo "key press Down Arrow"; done
    echo "key press $1"
    echo "tics 2"
    for ((level = 0; level < 2; level++)); do
        echo "key press Escape"
        echo "tics 2"
    done
}
{
    echo "tics 105"
    instrument_set "Right Arrow" first
    echo "tics 35"
    echo "console map MAP02"
    echo "tics 35"
    instrument_set "Left Arrow" again
    echo "tics 105"
    echo "quit"
} > "$work/options.plan"
write_config
capture_plan "$work/options.plan" "$work/options.raw" "${options[@]}" -file "$work/songs.wad"
expect_status 0 "instrument set"
expect_count "$game/debug.txt" "Restarting MIDI..." 2 "instrument set changed twice"
expect_text "$game/morvane.cfg" "OPL Emulation" "instrument set back to OPL Emulation"
expect_chord_ended "$work/options.raw" "instrument set"

# ---- A note panned hard left ------------------------------------------------------------
printf 'tics 105\nquit\n' > "$work/left.plan"
write_config
capture_plan "$work/left.plan" "$work/left.raw" "${options[@]}" -file "$work/left.wad"
expect_status 0 "hard left"
read -r left right <<< "$(capture_rms "$work/left.raw" 0.5 2.5)"
echo "hard left: left $left, right $right"
if ! python3 -c "import sys; l, r = float('${left:-0}'), float('${right:-1}'); sys.exit(0 if l > 1e-3 and r < 0.1 * l else 1)"; then
    echo "FAIL (hard left): right $right against left $left"
    failures=$((failures + 1))
fi

finish "OPL song end"
