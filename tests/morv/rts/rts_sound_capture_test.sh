#!/bin/bash
# RTS sounds and music in the running program, captured through SDL's disk driver, on
# freedoom2 MAP01 with no monsters (and no music but in the music cases), so that nothing
# else sounds: a TIP with the sound flag
# plays DSTINK exactly once (one burst in the capture, matching the lump's samples brought to
# the capture's rate), and the same TIP without the flag leaves the capture silent. The
# lump comes from this test's own reading of the IWAD; the capture's rate and channels from
# the program's start-up line. CHANGE_MUSIC to a playlist entry of a fixture PWAD (MP3 tones
# made here) makes the capture end in that entry's tone. PLAYSOUND of a trigger with no
# height band is heard at the player standing on its floor, the trigger's KILLSOUND cuts it,
# and another trigger's sound plays on; PLAYSOUND_BOSSMAN of a far point plays out at the
# player. A MUSINFO music changer in a fixture map changes the
# music 30 tics after the player walks into its sector, and fires again on coming back.
# Usage: rts_sound_capture_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
debug=$game/debug.txt

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

start=$(player_start "$iwad" MAP01)
for flag in TRUE FALSE; do
    cat > "$work/tip-$flag.rts" << RTS
START_MAP map01
  RADIUS_TRIGGER ${start%,*} ${start#*,} 64
    WAIT 5T
    TIP "RTS TIP" 1 $flag
  END_RADIUS_TRIGGER
END_MAP
RTS
done
# Frames without tics hold the game while the device thread plays on in real time.
printf 'tics 10\nframes 300\nquit\n' > "$work/plan.txt"
for flag in TRUE FALSE; do
    capture_plan "$work/plan.txt" "$work/capture-$flag.raw" -warp 1 -skill 3 -nomonsters -nomusic \
        -file "$work/tip-$flag.rts"
    expect_status 0 "tip sound $flag"
    cp "$debug" "$work/debug-$flag.txt" 2> /dev/null
done
line=$(grep -o 'StartupSound: Success @ [0-9]* Hz, [0-9]* channels' "$work/debug-TRUE.txt")
rate=$(echo "$line" | awk '{print $4}')
channels=$(echo "$line" | awk '{print $6}')
if [ -z "$rate" ]; then
    echo "FAIL (capture): no start-up line"
    failures=$((failures + 1))
fi

python3 - "$iwad" "$work" "${rate:-0}" "${channels:-0}" <<'PYTHON'
import array, math, struct, sys

iwad, work, rate, channels = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(iwad, "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
for i in range(count):
    position, size, name = struct.unpack_from("<ii8s", data, directory + 16 * i)
    if name.rstrip(b"\0") == b"DSTINK":
        _, lump_rate, samples = struct.unpack_from("<HHI", data, position)
        break
# DMX sounds: 8 header bytes, then the count's samples with 16 padding bytes at each end.
unsigned = data[position + 8 + 16:position + 8 + samples - 16]
sound = [(byte - 128) / 128.0 for byte in unsigned]
# The lump at the capture's rate, by linear interpolation.
resampled = []
for k in range(int(len(sound) * rate / lump_rate)):
    t = k * lump_rate / float(rate)
    i = int(t)
    following = sound[i + 1] if i + 1 < len(sound) else 0.0
    resampled.append(sound[i] + (following - sound[i]) * (t - i))


def first_channel(path):
    frames = array.array("f")
    with open(path, "rb") as capture:
        frames.frombytes(capture.read())
    return frames[::channels]


def bursts(samples):
    """(first, last) sample of the stretches louder than the floor, apart by over 50 ms."""
    found = []
    for index, value in enumerate(samples):
        if abs(value) <= 1e-4:
            continue
        if not found or index - found[-1][1] > 0.05 * rate:
            found.append([index, index])
        found[-1][1] = index
    return found


def best_match(samples, near):
    """The highest normalised correlation of the resampled lump with the capture, starting
    within 10 ms of the given sample."""
    own = math.sqrt(sum(v * v for v in resampled))
    best = 0.0
    for lag in range(max(0, near - rate // 100), near + rate // 100):
        window = samples[lag:lag + len(resampled)]
        if len(window) < len(resampled):
            break
        energy = math.sqrt(sum(v * v for v in window))
        if energy > 0:
            best = max(best, sum(a * b for a, b in zip(window, resampled)) / (energy * own))
    return best


failed = False
with_flag = first_channel(work + "/capture-TRUE.raw")
found = bursts(with_flag)
silent = not bursts(first_channel(work + "/capture-FALSE.raw"))
print("with the sound flag: %d burst(s) at %s s; without: %s" % (
    len(found), ["%.2f" % (begin / float(rate)) for begin, _ in found],
    "silent" if silent else "not silent"))
if len(found) != 1:
    print("FAIL (tip sound): %d bursts with the sound flag, expected 1" % len(found))
    failed = True
else:
    match = best_match(with_flag, found[0][0])
    print("DSTINK matches the burst at %.3f" % match)
    if match < 0.95:
        print("FAIL (tip sound): the burst is not DSTINK")
        failed = True
if not silent:
    print("FAIL (tip without sound): the capture is not silent")
    failed = True
sys.exit(1 if failed else 0)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))

# ---- PLAYSOUND and KILLSOUND -------------------------------------------------------------
# Triggers at the player start with no height band, each playing the pistol's sound: alone
# it plays out; its own KILLSOUND a tic later cuts it; another trigger's sound plays on.
sound_trigger() {  # name, kill
    echo "  RADIUS_TRIGGER ${start%,*} ${start#*,} 64"
    echo "    NAME $1"
    echo "    WAIT 5T"
    echo "    PLAYSOUND PISTOL"
    if [ "$2" = kill ]; then
        echo "    WAIT 1T"
        echo "    KILLSOUND"
    fi
    echo "  END_RADIUS_TRIGGER"
}
# PLAYSOUND_BOSSMAN plays at the player, wherever its point: here 3000 units east of the
# start. (Only its playing is checked here; how loud positioned sounds are in a capture
# is checked by positioned_sound_program_test.sh.)
far_sound() {  # command
    echo "  RADIUS_TRIGGER ${start%,*} ${start#*,} 64"
    echo "    WAIT 5T"
    echo "    $1 PISTOL $((${start%,*} + 3000)) ${start#*,}"
    echo "  END_RADIUS_TRIGGER"
}
for variant in full cut other boss; do
    {
        echo "START_MAP map01"
        case $variant in
            full) sound_trigger shot keep ;;
            cut) sound_trigger shot kill ;;
            other) sound_trigger shot kill; sound_trigger other_shot keep ;;
            boss) far_sound PLAYSOUND_BOSSMAN ;;
        esac
        echo "END_MAP"
    } > "$work/sound-$variant.rts"
    capture_plan "$work/plan.txt" "$work/capture-$variant.raw" -warp 1 -skill 3 -nomonsters \
        -nomusic -file "$work/sound-$variant.rts"
    expect_status 0 "PLAYSOUND $variant"
done
python3 - "$work" "${rate:-0}" "${channels:-0}" << 'PYTHON'
import array, sys
work, rate, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])


def first_channel(variant):
    frames = array.array("f")
    with open("%s/capture-%s.raw" % (work, variant), "rb") as capture:
        frames.frombytes(capture.read())
    return frames[::channels]


def loud_seconds(variant):
    loud = [i for i, v in enumerate(first_channel(variant)) if abs(v) > 1e-4]
    return (loud[-1] - loud[0]) / float(rate) if loud else 0.0


full, cut, other, boss = (loud_seconds(v) for v in ("full", "cut", "other", "boss"))
print("the pistol's sound: %.3f s alone, %.3f s cut by KILLSOUND, %.3f s with another "
      "trigger's, %.3f s through PLAYSOUND_BOSSMAN" % (full, cut, other, boss))
failed = False
if full < 0.1:
    print("FAIL (PLAYSOUND): the sound is not heard at the trigger's floor")
    failed = True
if cut > full / 2:
    print("FAIL (KILLSOUND): the trigger's own sound is not cut")
    failed = True
if abs(other - full) > 0.2 * full:
    print("FAIL (KILLSOUND): another trigger's sound does not play on")
    failed = True
if abs(boss - full) > 0.2 * full:
    print("FAIL (PLAYSOUND_BOSSMAN): the sound does not play out at the player")
    failed = True
sys.exit(1 if failed else 0)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))

# ---- CHANGE_MUSIC: the playlist entry given plays --------------------------------------
# A PWAD with two playlist entries of MP3 tones (made here with lame from a WAV of a pure
# tone) and a script that changes to the second once the level's own music has begun.
python3 - "$work" << 'PYTHON'
import math, struct, sys
work = sys.argv[1]
for name, frequency in (("TONE1", 440), ("TONE2", 1000)):
    rate, seconds = 44100, 4
    samples = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * frequency * i / rate)))
                       for i in range(rate * seconds))
    header = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(samples))
    open("%s/%s.wav" % (work, name), "wb").write(header + samples)
PYTHON
for name in TONE1 TONE2; do
    lame --silent "$work/$name.wav" "$work/$name.mp3"
done
printf '<PLAYLISTS>
[901] MUSICINFO = MP3:LUMP:"TONE1";
[902] MUSICINFO = MP3:LUMP:"TONE2";
' \
    > "$work/playlist.ddf"
cat > "$work/music.rts" << RTS
START_MAP map01
  RADIUS_TRIGGER 0 0 -1
    WAIT 5T
    CHANGE_MUSIC 902
  END_RADIUS_TRIGGER
END_MAP
RTS
python3 - "$source/tests/morv/render" "$work" << 'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
work = sys.argv[2]
fc.write_pwad(work + "/music.wad", [
    ("DDFPLAY", open(work + "/playlist.ddf", "rb").read()),
    ("RSCRIPT", open(work + "/music.rts", "rb").read()),
    ("TONE1", open(work + "/TONE1.mp3", "rb").read()),
    ("TONE2", open(work + "/TONE2.mp3", "rb").read())])
PYTHON
printf 'tics 10\nframes 200\nquit\n' > "$work/music-plan.txt"
capture_plan "$work/music-plan.txt" "$work/capture-music.raw" -warp 1 -skill 3 -nomonsters \
    -file "$work/music.wad"
expect_status 0 "CHANGE_MUSIC run"
python3 - "$work/capture-music.raw" "${rate:-0}" "${channels:-0}" << 'PYTHON'
import array, math, sys
path, rate, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
frames = array.array("f")
with open(path, "rb") as capture:
    frames.frombytes(capture.read())
mono = frames[::channels]
# The last half second but the final 50 ms: the share of its power at each tone (Goertzel).
window = mono[-int(0.55 * rate):-int(0.05 * rate)]
total = sum(v * v for v in window) * len(window) / 2.0


def power(frequency):
    k = 2 * math.cos(2 * math.pi * frequency / rate)
    a = b = 0.0
    for v in window:
        a, b = v + k * a - b, a
    return a * a + b * b - k * a * b


shares = {f: power(f) / total if total > 0 else 0.0 for f in (440, 1000)}
print("music at the end: %.2f of its power at 1000 Hz, %.2f at 440 Hz" % (shares[1000], shares[440]))
sys.exit(0 if shares[1000] > 0.8 and shares[440] < 0.05 else 1)
PYTHON
if [ $? -ne 0 ]; then
    echo "FAIL (CHANGE_MUSIC): the capture does not end in the second entry's tone"
    failures=$((failures + 1))
fi

# ---- A music changer (MUSINFO) ---------------------------------------------------------
# A fixture MAP01 of two rooms side by side (sector 0 with the player start facing east,
# sector 1 with the music changer of track 64) and a MUSINFO naming the second tone for that
# track. Walking into sector 1 fires the changer's trigger, whose CHANGE_MUSIC runs 30 tics
# later and ends its run; back in the first room it stays idle, and walking in again fires it
# again. The capture then ends in the tone.
python3 - "$source/tests/morv/render" "$work" << 'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
work = sys.argv[2]
vertexes = [(0, 0), (0, 512), (512, 512), (512, 0), (1024, 512), (1024, 0)]
walls = [(0, 1, 0), (1, 2, 0), (3, 0, 0), (2, 4, 1), (4, 5, 1), (5, 3, 1)]
lines, sides = [], []
for first, second, sector in walls:
    lines.append(struct.pack("<hhhhhhh", first, second, 1, 0, 0, len(sides), -1))
    sides.append(struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", b"STARTAN3", sector))
# The shared wall: the first room on its right, the second on its left.
lines.append(struct.pack("<hhhhhhh", 2, 3, 4, 0, 0, len(sides), len(sides) + 1))
for sector in (0, 1):
    sides.append(struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", b"-", sector))
sectors = b"".join(struct.pack("<hh8s8shhh", 0, 128, b"FLOOR4_8", b"CEIL3_5", 160, 0, 0)
                   for _ in range(2))
things = struct.pack("<hhhhh", 256, 256, 0, 1, 7) + struct.pack("<hhhhh", 768, 256, 0, 14164, 7)
fc.write_pwad(work + "/changer.wad", [
    ("MUSINFO", b"MAP01\n64 TONE2\n"), ("TONE2", open(work + "/TONE2.mp3", "rb").read()),
    ("MAP01", b""), ("THINGS", things), ("LINEDEFS", b"".join(lines)),
    ("SIDEDEFS", b"".join(sides)),
    ("VERTEXES", b"".join(struct.pack("<hh", *v) for v in vertexes)), ("SECTORS", sectors)])
PYTHON
# The key goes down again every tic: when another program's window takes the focus (the
# tests share one display), the program lets go of every held key.
walk_in() {  # dump prefix: walk east for 40 tics and 40 more standing, a dump each tic
    for tic in $(seq 1 80); do
        [ "$tic" -le 40 ] && echo "key down Up Arrow"
        [ "$tic" = 41 ] && echo "key up Up Arrow"
        echo "tics 1"
        echo "dump $work/$1-$tic.txt"
    done
}
{
    echo "tics 2"
    walk_in first
    echo "camera 256 256 0"
    echo "tics 20"
    echo "dump $work/away.txt"
    walk_in again
    echo "frames 200"
    echo "quit"
} > "$work/changer-plan.txt"
capture_plan "$work/changer-plan.txt" "$work/capture-changer.raw" -warp 1 -skill 3 \
    -file "$work/changer.wad"
expect_status 0 "music changer run"
expect_no_text "$game/morvane.log" "not supported yet" "music changer: no stage problem"
python3 - "$work" << 'PYTHON'
import sys
work = sys.argv[1]


def state(path):
    """(player x, the changer trigger's activated flag) in a dump."""
    x = activated = None
    for line in open(path):
        words = line.split()
        if words[:2] == ["player", "0"]:
            x = float(words[words.index("pos") + 1])
        elif words[:2] == ["rts", "trigger"] and words[3].startswith("B:MAP01:"):
            activated = int(words[words.index("activated") + 1])
    return x, activated


failed = False
for prefix in ("first", "again"):
    states = [state("%s/%s-%d.txt" % (work, prefix, tic)) for tic in range(1, 81)]
    entered = next((tic for tic, (x, _) in enumerate(states, 1) if x is not None and x > 512),
                   None)
    fired = next((tic for tic, (_, a) in enumerate(states, 1) if a == 1), None)
    ended = next((tic for tic, (_, a) in enumerate(states, 1)
                  if fired is not None and tic > fired and a == 0), None)
    print("%s walk: in the second room at tic %s, the changer fires at %s and changes the "
          "music at %s" % (prefix, entered, fired, ended))
    # The triggers run before the map objects move: a step into the sector is seen by the
    # trigger on its tic or, when the body moved after the triggers ran, on the next.
    if entered is None or fired not in (entered, entered + 1):
        print("FAIL (music changer, %s walk): it does not fire on entering the sector" % prefix)
        failed = True
    elif ended is None or not 29 <= ended - fired <= 31:
        print("FAIL (music changer, %s walk): the change is not 30 tics later" % prefix)
        failed = True
if state(work + "/away.txt")[1] != 0:
    print("FAIL (music changer): it stays fired outside its sector")
    failed = True
sys.exit(1 if failed else 0)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))
python3 - "$work/capture-changer.raw" "${rate:-0}" "${channels:-0}" << 'PYTHON'
import array, math, sys
path, rate, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
frames = array.array("f")
with open(path, "rb") as capture:
    frames.frombytes(capture.read())
window = frames[::channels][-int(0.55 * rate):-int(0.05 * rate)]
total = sum(v * v for v in window) * len(window) / 2.0
k = 2 * math.cos(2 * math.pi * 1000 / rate)
a = b = 0.0
for v in window:
    a, b = v + k * a - b, a
share = (a * a + b * b - k * a * b) / total if total > 0 else 0.0
print("after the music changer: %.2f of the power at 1000 Hz" % share)
sys.exit(0 if share > 0.8 else 1)
PYTHON
if [ $? -ne 0 ]; then
    echo "FAIL (music changer): the capture does not end in track 64's tone"
    failures=$((failures + 1))
fi

finish "RTS sound capture"
