#!/bin/bash
# Positioned sounds in the running program, captured through SDL's disk driver:
# - two runs of one plan on freedoom2 MAP02 that fires the pistol and wakes the monsters
#   near the start give captures whose loudness, window by window (50 ms from the first
#   sound), agrees within 1 %: the mix is a function of the plan alone;
# - a sound 256 units away is heard with the spatial minimum distance of a point the
#   player can see (160) in a corridor (line_maps.py sight-rooms MAP01), and with that of an
#   unseen point (80) when a shut room stands between (MAP02): twice as loud when seen.
# Usage: positioned_sound_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# The RMS of the capture's first channel in windows of SECONDS from its first sound, one
# line of figures; a window counts from the first sample above 1e-4.
window_rms() {  # capture, seconds
    python3 - "$1" "$2" "$game/debug.txt" << 'PYTHON'
import array, math, re, sys
line = re.search(r"StartupSound: Success @ (\d+) Hz, (\d+) channels", open(sys.argv[3]).read())
rate, channels = int(line.group(1)), int(line.group(2))
frames = array.array("f")
frames.frombytes(open(sys.argv[1], "rb").read())
first = frames[::channels]
start = next((i for i, v in enumerate(first) if abs(v) > 1e-4), len(first))
size = int(float(sys.argv[2]) * rate)
figures = []
for a in range(start, len(first) - size + 1, size):
    window = first[a:a + size]
    figures.append("%.6f" % math.sqrt(sum(v * v for v in window) / size))
print(" ".join(figures))
PYTHON
}

# ---- Two runs of one plan --------------------------------------------------------------
cat > "$work/fight.plan" << PLAN
seed 0
tics 35
key press Mouse1
tics 105
dump $work/fight.txt
frames 35
quit
PLAN
for run in 1 2; do
    capture_plan "$work/fight.plan" "$work/fight$run.raw" -warp 2 -skill 2 -nomusic
    expect_status 0 "fight run $run"
    windows[$run]=$(window_rms "$work/fight$run.raw" 0.05)
done
awake=$(awk '$1 == "mobj" && $3 ~ /^(IMP|ZOMBIEMAN|SHOTGUN_GUY)$/ && $11 !~ /^SPAWN/' \
    "$work/fight.txt" | wc -l)
if [ "$awake" -lt 1 ]; then
    echo "FAIL (fight): no monster woke"
    failures=$((failures + 1))
fi
python3 - "${windows[1]}" "${windows[2]}" << 'PYTHON' || failures=$((failures + 1))
import sys
a = [float(v) for v in sys.argv[1].split()]
b = [float(v) for v in sys.argv[2].split()]
heard = sum(1 for v in a if v > 1e-3)
unlike = [(i, x, y) for i, (x, y) in enumerate(zip(a, b))
          if max(x, y) > 1e-3 and abs(x - y) > 0.01 * max(x, y)]
print("fight: %d and %d windows, %d heard, %d unlike" % (len(a), len(b), heard, len(unlike)))
if heard < 20 or abs(len(a) - len(b)) > 1 or unlike:
    for i, x, y in unlike[:5]:
        print("FAIL (fight): window %d at %.2f s: %.6f against %.6f" % (i, i * 0.05, x, y))
    if heard < 20:
        print("FAIL (fight): only %d windows heard" % heard)
    sys.exit(1)
PYTHON

# ---- A seen and an unseen point ------------------------------------------------------------
read -r sound_x sound_y distance <<< \
    "$(python3 "$source/tests/morv/rules/line_maps.py" sight-rooms "$work/sight.wad")"
for map in 1 2; do
    cat > "$work/sound$map.rts" << RTS
START_MAP map0$map
  RADIUS_TRIGGER 64 128 64
    WAIT 5T
    PLAYSOUND PISTOL $sound_x $sound_y
  END_RADIUS_TRIGGER
END_MAP
RTS
    printf 'tics 10\nframes 35\nquit\n' > "$work/sound.plan"
    capture_plan "$work/sound.plan" "$work/sound$map.raw" -warp "$map" -skill 2 -nomonsters \
        -nomusic -file "$work/sight.wad" "$work/sound$map.rts"
    expect_status 0 "sound in map $map"
    burst[$map]=$(window_rms "$work/sound$map.raw" 0.3 | awk '{ print $1 }')
done
ratio=$(python3 -c "print('%.3f' % (float('${burst[1]:-0}') / max(float('${burst[2]:-0}'), 1e-9)))")
if ! python3 -c "import sys; sys.exit(0 if abs($ratio - 2.0) < 0.05 else 1)"; then
    echo "FAIL (sight): the seen sound is $ratio times as loud as the unseen one, not 2" \
        "(${burst[1]:-none} and ${burst[2]:-none}, $distance units away)"
    failures=$((failures + 1))
fi

finish "positioned sound"
