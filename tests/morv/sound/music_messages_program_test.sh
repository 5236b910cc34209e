#!/bin/bash
# Music that cannot be loaded, in the running program over freedoom2.wad: each warning names
# the lump and its WAD. MAP01's music lump as a module that does not load ("KXP: failure to
# load song!"), as a SID tune cut in its header ("SID: failure to load song!"), and a damaged
# GENMIDI bank under the OPL synthesizer ("MIDI: Error loading external OPL instruments!");
# the level plays each time. An MMCMP-packed module as MAP01's music lump plays as a module.
# Usage: music_messages_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

lump=D_RUNNIN  # the music of freedoom2's MAP01
printf 'tics 35\ndump %s\nquit\n' "$work/dump.txt" > "$work/plan.txt"

play_with() {  # case, wad
    rm -f "$work/dump.txt"
    run_plan "$iwad" "$work/plan.txt" -file "$2" -warp 1 -skill 3
    expect_status 0 "$1"
    expect_text "$work/dump.txt" "level_time 35" "$1"
}

printf 'IMPM%0200d' 0 > "$work/module.bin"
make_wad "$work/module.wad" "$lump" "$work/module.bin"
play_with "module" "$work/module.wad"
expect_line "$game/debug.txt" "WARNING: KXP: failure to load song! ($lump in module.wad)" "module"

python3 -c 'import sys; open(sys.argv[1], "wb").write(b"PSID" + bytes(40))' "$work/tune.bin"
make_wad "$work/tune.wad" "$lump" "$work/tune.bin"
play_with "SID tune" "$work/tune.wad"
expect_line "$game/debug.txt" "WARNING: SID: failure to load song! ($lump in tune.wad)" "SID tune"

printf '#VERSION 6\nmidi_soundfont\t\t"OPL Emulation"\n' > "$game/morvane.cfg"
printf '#OPL_II#%0100d' 0 > "$work/genmidi.bin"
make_wad "$work/bank.wad" GENMIDI "$work/genmidi.bin"
play_with "OPL bank" "$work/bank.wad"
expect_line "$game/debug.txt" "WARNING: MIDI: Error loading external OPL instruments! Falling \
back to default! (GENMIDI in bank.wad)" "OPL bank"
rm -f "$game/morvane.cfg"

# A ProTracker module of one looping square-wave note, packed into one stored MMCMP block;
# the sound effects are silent, so the capture holds the music alone.
python3 - "$work/packed.bin" << 'PYTHON'
import struct, sys
samples = b"".join((b"square".ljust(22, b"\0") + struct.pack(">HBBHH", 32, 0, 64, 0, 32))
                   if i == 0 else bytes(30) for i in range(31))
pattern = bytearray(1024)
pattern[0:4] = bytes([0x00 | (428 >> 8), 428 & 0xFF, 0x10, 0x00])
module = b"square tone".ljust(20, b"\0") + samples + bytes([1, 127]) + bytes(128) + b"M.K." + \
    bytes(pattern) + bytes([100] * 32 + [156] * 32)
module += bytes(max(0, 300 - len(module)))
header = b"ziRCONia" + struct.pack("<HHHII", 14, 0x131, 1, len(module), 22)
block = struct.pack("<IIIHHHH", len(module), len(module), 0, 1, 0, 0, 0) + \
    struct.pack("<II", 0, len(module))
image = header + struct.pack("<I", 26) + block + module
open(sys.argv[1], "wb").write(image)
PYTHON
make_wad "$work/packed.wad" "$lump" "$work/packed.bin"
printf '#VERSION 6\nsound_effect_volume\t\t0\n' > "$game/morvane.cfg"
capture_plan "$work/plan.txt" "$work/capture.raw" -file "$work/packed.wad" -warp 1 -skill 3
expect_status 0 "MMCMP module"
expect_no_text "$game/debug.txt" "ChangeMusic: unknown format" "MMCMP module"
expect_no_text "$game/debug.txt" "failure to load song" "MMCMP module"
loudest=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
count = len(data) // 4
print(max((abs(v) for v in struct.unpack("<%df" % count, data[:4 * count])), default=0.0))' \
    "$work/capture.raw" 2> /dev/null || echo 0)
if ! python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 0.01 else 1)' "$loudest"; then
    echo "FAIL (MMCMP module): the capture is silent (loudest $loudest)"
    failures=$((failures + 1))
fi
rm -f "$game/morvane.cfg"

finish "music message"
