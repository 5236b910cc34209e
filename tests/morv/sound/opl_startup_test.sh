#!/bin/bash
# The OPL route as a new player meets it: with midi_soundfont "OPL Emulation" in the
# configuration file the program starts MIDI without a SoundFont load and plays the title
# music through the OPL synthesizer; the disk driver's capture holds it.
# Usage: opl_startup_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
debug=$game/debug.txt
capture=$work/capture.raw

printf '#VERSION 6\nmidi_soundfont\t\t"OPL Emulation"\n' > "$game/morvane.cfg"
rm -f "$debug" "$capture"
(cd "$work" && ulimit -f 262144 && exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture" \
    MORVANE_NO_ERROR_BOX=1 HOME="$work" XDG_DATA_HOME="$work/data" \
    "$build/morvane" -portable -game "$game" -iwad "$iwad" -windowed \
    > /dev/null 2> "$work/stderr.txt") &
pid=$!
for ((tries = 0; tries < 2400; tries++)); do
    kill -0 "$pid" 2> /dev/null || break
    grep -qs -e '- Entering game loop' "$debug" && break
    sleep 0.05
done
sleep 4  # the title music
kill -TERM "$pid" 2> /dev/null
wait "$pid"
status=$?
expect_status 0 "OPL Emulation"
expect_text "$debug" "Initializing MIDI..." "OPL Emulation"
expect_no_text "$debug" "MIDI: Cannot find previously used soundfont" "OPL Emulation"
expect_no_text "$debug" "MIDI: Initialization failure." "OPL Emulation"
expect_no_text "$debug" "MIDI: Error loading external OPL instruments" "OPL Emulation"
expect_text "$game/morvane.cfg" "OPL Emulation" "the choice kept"

# The capture (stereo 32-bit floats): the title music sounds in it.
loudest=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
count = len(data) // 4
values = struct.unpack("<%df" % count, data[:4 * count]) if count else ()
print(max((abs(v) for v in values), default=0.0))' "$capture" 2> /dev/null || echo 0)
if ! python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 0.01 else 1)' "$loudest"; then
    echo "FAIL (OPL Emulation): the capture is silent (loudest $loudest)"
    failures=$((failures + 1))
fi

finish "OPL start-up"
