#!/bin/bash
# The intermission in the running program on freedoom1, keys posted by the autopilot, shots
# at 640 x 400 checked region by region against the layout this test computes
# (intermission_checks.py), dumps read for the counts:
# - a new game from the menus, the exit from E1M1 with 5 kills, 7 items and 1 secret: the
#   statistics show the level's name and "Finished" as styled text over WIMAP0, the kills,
#   items and secrets rows count up 2 a tic to the percentages of the dump's counts, the time
#   row shows nothing for 0 seconds and the par row E1M1's 30 seconds; the first attack press
#   completes every number, the second leaves the statistics; the world map shows the splat
#   on E1M1 and the pointer on E1M2 (an add-on's pictures: freedoom's are empty) visible 20 of
#   every 32 tics; the entering screen names E1M2, and E1M2 then loads.
# - a fire button held across the level's end is no press, one pressed after is; a level
#   without par time (an add-on's E1M1) has no par row, and its name, too wide for the
#   screen, is narrowed to 310 units about the centre.
# - an add-on's WIOSTK: the kills row gets the picture label and picture digits (WINUM0 and
#   WIPCNT for "0%"), the items row keeps its text.
# - three bots: the cooperative table lists the four players under its header without frag
#   columns; with -deathmatch the frag table.
# Usage: intermission_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/screen_checks.sh" "$1" "$2"
declare -A heard
checks="python3 $source/tests/morv/screens/intermission_checks.py"

if [ ! -f "$doom1" ]; then
    echo "SKIP: freedoom1 is not installed"
    exit 0
fi

shots=$work/shots
mkdir -p "$shots"
# Screen wipes run on the wall clock, so a shot during one would depend on the machine's
# speed: the configuration turns them off.
printf '#VERSION 6\nwipe_method\t\t0\n' > "$game/morvane.cfg"

plan_run1() {  # plan, options: on freedoom1
    plan_run "$doom1" "$@"
}

new_game_steps() {  # the main page, New Game, the first episode, the default skill
    printf 'key press Escape\ntics 2\nkey press n\ntics 2\nkey press Enter\ntics 2\n'
    printf 'key press Enter\ntics 2\nkey press Enter\ntics 5\n'
}

# The add-on's world-map pictures: a 6 x 6 splat of palette index 112 (green) and an 8 x 8
# pointer of index 200 (blue), no offsets.
python3 - "$work/marks.wad" <<'PYTHON'
import struct, sys
def patch(size, index):
    columns = b"".join(bytes([0, size, 0]) + bytes([index]) * size + bytes([0, 255])
                       for _ in range(size))
    header = struct.pack("<hhhh", size, size, 0, 0)
    offsets = b"".join(struct.pack("<I", 8 + 4 * size + x * (size + 5)) for x in range(size))
    return header + offsets + columns
lumps = [(b"WISPLAT", patch(6, 112)), (b"WIURH0", patch(8, 200))]
data = b"".join(lump for _, lump in lumps)
with open(sys.argv[1], "wb") as out:
    out.write(b"PWAD" + struct.pack("<ii", len(lumps), 12 + len(data)) + data)
    position = 12
    for name, lump in lumps:
        out.write(struct.pack("<ii8s", position, len(lump), name))
        position += len(lump)
PYTHON

# The layout: the DOOM font's cell height h; the level name at y 6, the caption at
# (h + 6) x 5 / 4; the rows 1.5 x WINUM0's height apart from y 70; the time row at 168.
h=$($checks cell "$doom1")
caption=$(( (h + 6) * 5 / 4 ))
digit=$($checks height "$doom1" WINUM0)
row() { echo $(( 70 + $1 * digit * 3 / 2 )); }

# ---- the way through E1M1's intermission ----------------------------------------------------
{
    new_game_steps
    echo "player counts 5 7 1"
    echo "exit normal"
    for i in $(seq -w 0 99); do
        echo "tics 1"
        echo "dump $shots/count$i.txt"
    done
    echo "tics 70"
    echo "screenshot $shots/counted.png"
    echo "key press Mouse1"
    echo "tics 2"
    echo "dump $shots/first_press.txt"
    echo "screenshot $shots/final.png"
    echo "key press Mouse1"
    echo "tics 2"
    echo "dump $shots/second_press.txt"
    echo "tics 3"
    echo "dump $shots/map_a.txt"
    echo "screenshot $shots/map_a.png"
    echo "tics 12"
    echo "dump $shots/map_b.txt"
    echo "screenshot $shots/map_b.png"
    echo "tics 150"
    echo "dump $shots/e1m2.txt"
    echo "quit"
} > "$work/exit.plan"
plan_run1 "$work/exit.plan" -file "$work/marks.wad"
expect_status 0 "E1M1 intermission"

expect_word "$shots/count00.txt" current_map current_map E1M1 "the level before the exit"
check "rows count up 2 a tic" $checks countup "$shots"/count*.txt
check "WIMAP0 behind the statistics" $checks picture "$shots/counted.png" "$doom1" WIMAP0
check "level name" $checks text "$shots/counted.png" "$doom1" 140 180 6 $((6 + h))
check "Finished" $checks text "$shots/counted.png" "$doom1" 110 210 $caption $((caption + h))
for r in 0 1 2; do
    y=$(row $r)
    check "row $r label" $checks text "$shots/counted.png" "$doom1" 55 110 "$y" $((y + h))
    check "row $r value" $checks text "$shots/counted.png" "$doom1" 225 265 "$y" $((y + h))
    check "row $r value ends at 265" $checks notext "$shots/counted.png" "$doom1" 266 320 "$y" \
        $((y + h))
done
check "time label" $checks text "$shots/final.png" "$doom1" 16 60 168 $((168 + h))
check "no time for 0 seconds" $checks notext "$shots/final.png" "$doom1" 70 160 168 $((168 + h))
check "par label" $checks text "$shots/final.png" "$doom1" 170 200 168 $((168 + h))
check "par time" $checks text "$shots/final.png" "$doom1" 270 304 168 $((168 + h))

# Before the first press the secrets were still counting; the press completes all numbers.
expect_word "$shots/first_press.txt" intermission_state single_step 10 "first press"
expect_word "$shots/first_press.txt" intermission_shown secrets 50 "first press: secrets"
expect_word "$shots/first_press.txt" intermission_shown par 30 "first press: par"
expect_word "$shots/first_press.txt" intermission_state phase 0 "first press: statistics"
expect_word "$shots/second_press.txt" intermission_state phase 1 "second press: world map"

# The splat on E1M1 (185, 164) always; the pointer on E1M2 (148, 143) when the countdown
# modulo 32 is below 20.
for shot in map_a map_b; do
    countdown=$(dump_word "$shots/$shot.txt" intermission_state countdown)
    check "$shot: WIMAP0" $checks picture "$shots/$shot.png" "$doom1" WIMAP0
    check "$shot: splat" $checks patch "$shots/$shot.png" "$doom1" "$work/marks.wad" WISPLAT 185 164
    if [ $((countdown % 32)) -lt 20 ]; then
        check "$shot: pointer ($countdown)" $checks patch "$shots/$shot.png" "$doom1" \
            "$work/marks.wad" WIURH0 148 143
        shown=$shot
    elif $checks patch "$shots/$shot.png" "$doom1" "$work/marks.wad" WIURH0 148 143 > /dev/null; then
        echo "FAIL ($shot: the pointer shows at countdown $countdown)"
        failures=$((failures + 1))
    else
        hidden=$shot
    fi
    check "$shot: Entering" $checks text "$shots/$shot.png" "$doom1" 110 210 6 $((6 + h))
    check "$shot: E1M2" $checks text "$shots/$shot.png" "$doom1" 140 180 $caption $((caption + h))
done
if [ -z "${shown:-}" ] || [ -z "${hidden:-}" ]; then
    echo "FAIL (pointer blink): the shots did not catch both pointer states"
    failures=$((failures + 1))
fi
expect_word "$shots/e1m2.txt" current_map current_map E1M2 "E1M2 loads"
expect_word "$shots/e1m2.txt" game_state game_state 2 "E1M2 is played"
expect_text "$shots/e1m2.txt" "intermission_position E1M1 done 1" "E1M1 marked"
expect_text "$shots/e1m2.txt" "intermission_position E1M2 done 0" "E1M2 not marked"

# ---- a held button, and a level without par time ------------------------------------------
cat > "$work/levels.ddf" <<'EOF'
<LEVELS>
[E1M1]
LUMPNAME = "E1M1";
DESCRIPTION = "THE VERY LONG NAME OF A LEVEL THAT CANNOT FIT ON ONE LINE";
NAME_GRAPHIC = "WILV00";
SKY_TEXTURE = "SKY1";
EPISODE = DOOM1_1;
NEXT_MAP = E1M2;
EOF
make_wad "$work/no_par.wad" DDFLEVL "$work/levels.ddf"
{
    new_game_steps
    echo "key down Mouse1"
    echo "tics 5"
    echo "exit normal"
    echo "tics 120"
    echo "dump $shots/held.txt"
    echo "key up Mouse1"
    echo "tics 2"
    echo "key press Mouse1"
    echo "tics 2"
    echo "dump $shots/pressed.txt"
    echo "screenshot $shots/no_par.png"
    echo "quit"
} > "$work/held.plan"
plan_run1 "$work/held.plan" -file "$work/no_par.wad"
expect_status 0 "held button"
expect_word "$shots/held.txt" game_state game_state 3 "held: intermission"
if [ "$(dump_word "$shots/held.txt" intermission_state single_step)" = 10 ]; then
    echo "FAIL (held: a button held across the level's end counted as a press)"
    failures=$((failures + 1))
fi
expect_word "$shots/pressed.txt" intermission_state single_step 10 "pressed after release"
expect_word "$shots/pressed.txt" intermission_totals par 0 "no par time"
check "no par row" $checks notext "$shots/no_par.png" "$doom1" 165 320 168 $((168 + h))
check "time row" $checks text "$shots/no_par.png" "$doom1" 16 60 168 $((168 + h))
check "a wide name's left end" $checks text "$shots/no_par.png" "$doom1" 5 25 6 $((6 + h))
check "a wide name's right end" $checks text "$shots/no_par.png" "$doom1" 295 315 6 $((6 + h))
check "a wide name within 310" $checks notext "$shots/no_par.png" "$doom1" 0 4 6 $((6 + h))
check "a wide name within 310 (right)" $checks notext "$shots/no_par.png" "$doom1" 316 320 6 \
    $((6 + h))

# ---- an add-on's kills label -----------------------------------------------------------------
python3 - "$work/label.wad" <<'PYTHON'
import struct, sys
width, height = 40, 10
columns = b"".join(bytes([0, height, 0]) + bytes([112]) * height + bytes([0, 255])
                   for _ in range(width))
offsets = b"".join(struct.pack("<I", 8 + 4 * width + x * (height + 5)) for x in range(width))
lump = struct.pack("<hhhh", width, height, 0, 0) + offsets + columns
with open(sys.argv[1], "wb") as out:
    out.write(b"PWAD" + struct.pack("<ii", 1, 12 + len(lump)) + lump)
    out.write(struct.pack("<ii8s", 12, len(lump), b"WIOSTK"))
PYTHON
{
    new_game_steps
    echo "exit normal"
    echo "tics 10"
    echo "key press Mouse1"
    echo "tics 2"
    echo "screenshot $shots/label.png"
    echo "quit"
} > "$work/label.plan"
plan_run1 "$work/label.plan" -file "$work/label.wad"
expect_status 0 "an add-on's kills label"
check "kills label picture" $checks patch "$shots/label.png" "$doom1" "$work/label.wad" WIOSTK 55 70
zero_width=$($checks width "$doom1" WINUM0)
percent_width=$($checks width "$doom1" WIPCNT)
check "kills digits" $checks drawn "$shots/label.png" "$doom1" WINUM0 \
    $((265 - zero_width - percent_width)) 70
check "kills percent" $checks drawn "$shots/label.png" "$doom1" WIPCNT $((265 - percent_width)) 70
check "items label text" $checks text "$shots/label.png" "$doom1" 55 110 "$(row 1)" $(( $(row 1) + h ))

# ---- cooperative and deathmatch tables --------------------------------------------------------
for mode in coop deathmatch; do
    options="-warp 1 1 -bots 3"
    [ $mode = deathmatch ] && options="$options -deathmatch"
    printf 'tics 5\nexit normal\ntics 100\ndump %s\nscreenshot %s\nquit\n' \
        "$shots/$mode.txt" "$shots/$mode.png" > "$work/$mode.plan"
    plan_run1 "$work/$mode.plan" $options
    expect_status 0 "$mode table"
    for r in 0 1 2 3; do
        expect_text "$shots/$mode.txt" "intermission_rank $r player $r " "$mode: rank $r"
        y=$((82 + 12 * r))
        check "$mode row $r name" $checks text "$shots/$mode.png" "$doom1" 6 60 $y $((y + h))
    done
    check "$mode: four rows" $checks notext "$shots/$mode.png" "$doom1" 0 320 $((82 + 48)) 165
done
expect_word "$shots/coop.txt" intermission_state mode 1 "coop mode"
check "coop header" $checks text "$shots/coop.png" "$doom1" 6 200 70 $((70 + h))
check "coop: no frag columns" $checks notext "$shots/coop.png" "$doom1" 200 320 82 130
for r in 0 1 2 3; do
    y=$((82 + 12 * r))
    check "coop row $r secrets" $checks text "$shots/coop.png" "$doom1" 158 190 $y $((y + h))
done
expect_word "$shots/deathmatch.txt" intermission_state mode 2 "deathmatch mode"
check "deathmatch header" $checks text "$shots/deathmatch.png" "$doom1" 200 250 70 $((70 + h))
for r in 0 1 2 3; do
    y=$((82 + 12 * r))
    check "deathmatch row $r frags" $checks text "$shots/deathmatch.png" "$doom1" 100 150 $y \
        $((y + h))
    check "deathmatch row $r total" $checks text "$shots/deathmatch.png" "$doom1" 200 280 $y \
        $((y + h))
done

# ---- The statistics are heard: with no monsters and no music the level is silent, and the
# counting and done sounds of its intermission reach the audio device (SDL's disk driver).
capture_frames() {  # capture, debug file: frames above the silence floor in the first channel
    python3 - "$1" "$2" <<'PYTHON'
import array, re, sys
line = re.search(r"StartupSound: Success @ (\d+) Hz, (\d+) channels", open(sys.argv[2]).read())
channels = int(line.group(2)) if line else 2
frames = array.array("f")
with open(sys.argv[1], "rb") as capture:
    frames.frombytes(capture.read())
print(sum(1 for value in frames[::channels] if abs(value) > 1e-4))
PYTHON
}
for run in level intermission; do
    if [ $run = level ]; then
        printf 'tics 125\nframes 150\ndump %s\nquit\n' "$work/heard-$run.txt"
    else
        printf 'tics 5\nexit normal\ntics 120\nframes 150\ndump %s\nquit\n' "$work/heard-$run.txt"
    fi > "$work/heard-$run.plan"
    iwad=$doom1 capture_plan "$work/heard-$run.plan" "$work/heard-$run.raw" -warp 1 -skill 3 \
        -nomonsters -nomusic
    expect_status 0 "heard: $run"
    heard[$run]=$(capture_frames "$work/heard-$run.raw" "$game/debug.txt")
done
expect_word "$work/heard-intermission.txt" game_state game_state 3 "heard: in the intermission"
check "heard: the level alone is silent" [ "${heard[level]}" = 0 ]
check "heard: the intermission's sounds play" [ "${heard[intermission]:-0}" -gt 1000 ]

finish "intermission program"
