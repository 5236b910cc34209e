#!/bin/bash
# Walk lines whose only action is a line effect, a sector effect or an ambient sound, on a
# test map of the game (line_maps.py effects-only): the player walks east over the three
# lines of COUNT 1, back west and east again. Each activation that applied its effect counts:
# every line is used up after the first crossing, and the vector scroller the first line
# puts on its tagged wall scrolls it as fast after three crossings as after one.
# Usage: effect_lines_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

read -r scroll_line light_line sound_line wall_side <<< \
    "$(python3 "$source/tests/morv/rules/line_maps.py" effects-only "$work/effects.wad")"

# Walks with the key held for a number of tics (pressed again each tic, as the map plans do).
hold() {  # key, tics
    local tic
    for ((tic = 0; tic < $2; tic++)); do
        echo "key down $1"
        echo "tics 1"
    done
    echo "key up $1"
    echo "tics 20"
}
{
    echo "seed 0"
    echo "tics 2"
    hold "Up Arrow" 60  # over the three lines to the east wall
    echo "dump $work/once_a.txt"
    echo "tics 10"
    echo "dump $work/once_b.txt"
    hold "Down Arrow" 60
    hold "Up Arrow" 60
    echo "dump $work/again_a.txt"
    echo "tics 10"
    echo "dump $work/again_b.txt"
    echo "quit"
} > "$work/plan.txt"
run_plan "$iwad" "$work/plan.txt" -file "$work/effects.wad" -warp 1 -skill 2
expect_status 0 "effects-only lines"

for line in "$scroll_line" "$light_line" "$sound_line"; do
    count=$(awk -v n="$line" '$1 == "line" && $2 == n { print $8, $10 }' "$work/once_a.txt")
    expect_equal "$count" "0 0" "line $line after one crossing: count and special"
done

# The scrolled wall's middle offsets: "x y".
wall_offsets() {  # dump
    awk -v n="$wall_side" '$1 == "side" && $2 == n {
        for (i = 3; i < NF; i++) if ($i == "mid") { print $(i + 3), $(i + 4); exit } }' "$1"
}
moved() {  # first dump, second dump
    python3 -c "import sys; a = [float(v) for v in sys.argv[1].split()]; \
b = [float(v) for v in sys.argv[2].split()]; print('%.3f' % (abs(b[0] - a[0]) + abs(b[1] - a[1])))" \
        "$(wall_offsets "$1")" "$(wall_offsets "$2")"
}
once=$(moved "$work/once_a.txt" "$work/once_b.txt")
again=$(moved "$work/again_a.txt" "$work/again_b.txt")
if [ "$once" = "0.000" ]; then
    echo "FAIL (scroller): the tagged wall does not scroll"
    failures=$((failures + 1))
fi
expect_equal "$again" "$once" "scroll speed after three crossings"

finish "effects-only line"
