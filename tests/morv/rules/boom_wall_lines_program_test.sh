#!/bin/bash
# The shipped Boom wall scrollers in the game on freedoom2, on a test map (line_maps.py
# boom-walls): line 254 on a wall 128 units long scrolls the two-sided line that shares its
# tag along the line's vector, 4 units a tic, on the tagged line's front side only; line 255,
# tagged too, scrolls its own wall by its own offsets (3, 2) and leaves the wall that shares
# its tag, with offsets (40, 0) of its own, alone. Checked over ten tics of play in the
# autopilot's dumps.
# Usage: boom_wall_lines_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

read -r front back own bystander <<< \
    "$(python3 "$source/tests/morv/rules/line_maps.py" boom-walls "$work/walls.wad")"
printf 'seed 0\ntics 5\ndump %s/a.txt\ntics 10\ndump %s/b.txt\nquit\n' "$work" "$work" \
    > "$work/plan.txt"
run_plan "$iwad" "$work/plan.txt" -file "$work/walls.wad" -warp 1 -skill 2
expect_status 0 "boom walls"

# How far a part of a side moved in the ten tics: "dx dy".
moved() {  # side, part (top, mid, bottom)
    python3 - "$work/a.txt" "$work/b.txt" "$1" "$2" << 'PYTHON'
import sys
def offsets(path, side, part):
    for line in open(path):
        words = line.split()
        if words[:2] == ["side", side]:
            i = words.index(part)
            return float(words[i + 3]), float(words[i + 4])
    return 0.0, 0.0
a = offsets(sys.argv[1], sys.argv[3], sys.argv[4])
b = offsets(sys.argv[2], sys.argv[3], sys.argv[4])
print("%g %g" % (b[0] - a[0], b[1] - a[1]))
PYTHON
}
for part in top mid bottom; do
    expect_equal "$(moved "$front" $part)" "0 -40" "254: the tagged line's front $part"
    expect_equal "$(moved "$back" $part)" "0 0" "254: the tagged line's back $part"
done
expect_equal "$(moved "$own" mid)" "-30 20" "255: its own wall"
expect_equal "$(moved "$bystander" mid)" "0 0" "255: the wall that shares its tag"
bystander_x=$(awk -v n="$bystander" '$1 == "side" && $2 == n { for (i = 1; i < NF; i++)
    if ($i == "mid") { print $(i + 3) + 0; exit } }' "$work/b.txt")
expect_equal "$bystander_x" 40 "255: the wall that shares its tag keeps its x offset"

finish "Boom wall line"
