#!/bin/bash
# CHANGE_TEX SKY in a real frame at 1280 x 720: on freedoom2 MAP01, from under a sky ceiling
# looking 20 degrees up, the top band shows the level's sky before the script runs and the
# texture the script names once it has run (far from the old sky's colour, near the new
# one's). The expected colours are the chromaticity of each sky texture's upper half, from
# the frame checks' own WAD reader (frame_checks.py); the new sky is the IWAD's sky texture
# farthest in colour from the level's own.
# Usage: rts_sky_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/../render/frame_test_support.sh"

clear=$($checks clear-colour "$iwad")
read -r x y z angle sr sg sb <<< "$($checks sky-camera "$iwad" MAP01)"
read -r sky nr ng nb <<< "$(python3 - "$source/tests/morv/render" "$iwad" "$sr $sg $sb" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc

wad = fc.Wad(sys.argv[2])
own = [float(v) for v in sys.argv[3].split()]
colours = fc.palette(wad)
best = None
for name in ("SKY2", "SKY3", "SKY4"):
    picture = fc.compose_texture(wad, name)
    if picture is None:
        continue
    upper = [colours[i] for row in picture[:len(picture) // 2] for i in row if i is not None]
    sums = [0.0, 0.0, 0.0]
    for colour in upper:
        sums = [s + v for s, v in zip(sums, fc.chromaticity(colour))]
    mean = [s / len(upper) for s in sums]
    distance = max(abs(a - b) for a, b in zip(mean, own))
    if best is None or distance > best[0]:
        best = (distance, name, mean)
print("%s %.5f %.5f %.5f" % ((best[1],) + tuple(best[2])))
PYTHON
)"

cat > "$work/sky.rts" << RTS
START_MAP map01
  RADIUS_TRIGGER 0 0 -1
    WAIT 10T
    CHANGE_TEX SKY $sky
  END_RADIUS_TRIGGER
END_MAP
RTS
{
    echo "tics 1"
    echo "clearcolour $clear"
    echo "camera $x $y $z $angle 20"
    echo "frames 3"
    echo "screenshot $work/before.png"
    echo "tics 15"
    echo "camera $x $y $z $angle 20"
    echo "frames 3"
    echo "screenshot $work/after.png"
    echo "quit"
} > "$work/sky.txt"
run_plan "$work/sky.txt" -warp 1 -skill 2 -mlook -file "$work/sky.rts"
expect_status 0 "sky run"
chroma "$work/before.png" 0 1 0 0.1 "$sr" "$sg" "$sb" "the level's own sky first"
# The new sky is less even than the level's own, so its top band is matched by nearness: far
# from the old sky's colour and nearer to the new one's.
read -r ar ag ab _ <<< "$($checks region "$work/after.png" "$clear" 0 1 0 0.1)"
if ! python3 - "$ar $ag $ab" "$sr $sg $sb" "$nr $ng $nb" <<'PYTHON'
import sys
seen, old, new = ([float(v) for v in text.split()] for text in sys.argv[1:4])
to_old = max(abs(a - b) for a, b in zip(seen, old))
to_new = max(abs(a - b) for a, b in zip(seen, new))
print("after CHANGE_TEX SKY: %.3f from the old sky's colour, %.3f from the new one's"
      % (to_old, to_new))
sys.exit(0 if to_old > 0.2 and to_new < to_old / 2 else 1)
PYTHON
then
    echo "FAIL (the sky $sky after CHANGE_TEX SKY)"
    failures=$((failures + 1))
fi

finish "RTS sky frame"
