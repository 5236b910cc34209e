#!/bin/bash
# RTS tip sounds in the running program, captured through SDL's disk driver on freedoom2
# MAP01 with no monsters and no music, so that nothing else sounds: a TIP with the sound flag
# plays DSTINK exactly once (one burst in the capture, matching the lump's samples brought to
# the capture's rate), and the same TIP without the flag leaves the capture silent. The
# lump comes from this test's own reading of the IWAD; the capture's rate and channels from
# the program's start-up line.
# Usage: rts_sound_capture_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
debug=$game/debug.txt

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# Runs a plan on the disk driver: capture_plan PLAN CAPTURE OPTIONS...; sets status.
capture_plan() {
    local plan=$1 capture=$2
    shift 2
    rm -f "$debug" "$capture"
    (cd "$work" && ulimit -f 262144 && env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$capture" \
        MORVANE_NO_ERROR_BOX=1 HOME="$work" XDG_DATA_HOME="$work/data" timeout 300 \
        "$build/morvane" -portable -game "$game" -iwad "$iwad" -windowed -testplan "$plan" \
        "$@" > /dev/null 2> "$work/stderr.txt")
    status=$?
}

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

finish "RTS sound capture"
