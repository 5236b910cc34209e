#!/bin/bash
# A new player's first session on freedoom2, as `make play` starts it, with the sound on
# SDL's disk driver and every step a key event of the autopilot (640 x 400, 2 pixels a unit):
# - the window opens on the title picture with the title music playing;
# - a key opens the main page; New Game shows the skill page; Enter starts MAP01, whose
#   frame has the status bar (read out of the shot by the status bar reader) and whose
#   music plays on its own;
# - the first shot is heard: the IWAD's pistol sound is found in the capture where the shot
#   was fired, and the ammunition drops by one;
# - Escape, Save Game, the first slot, a typed description, Enter: the slot is written;
#   Quit Game and "y" end the program with status 0;
# - the program started again: a key, Load Game, the first slot, Enter: the game goes on
#   where it was saved.
# Usage: new_player_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../screens/screen_checks.sh" "$1" "$2"
menus="python3 $source/tests/morv/screens/menu_checks.py"
pictures="python3 $source/tests/morv/core/picture_checks.py"
capture=$work/capture.raw

# The capture's times of the autopilot's passes after its timing step (one line a pass):
# "SECONDS_TO_LINE_N TOTAL_SECONDS". A captured plan mixes one tic of sound (1/35 s) a
# main-loop pass, however long the pass takes on the clock.
pass_seconds() {  # timing file, line count
    awk -v n="$2" 'END { printf "%.3f %.3f\n", n / 35, NR / 35 }' "$1"
}

# The RMS of the capture's first channel between two times (seconds), or from its first
# audible sample (above 1e-4) for SPAN seconds: capture_rms FROM TO | capture_rms first SPAN.
capture_rms() {
    python3 - "$capture" "$rate" "$channels" "$1" "$2" << 'PYTHON'
import array, math, sys
rate, channels = int(sys.argv[2]), int(sys.argv[3])
frames = array.array("f")
frames.frombytes(open(sys.argv[1], "rb").read())
first = frames[::channels]
if sys.argv[4] == "first":
    a = next((i for i, v in enumerate(first) if abs(v) > 1e-4), len(first))
    b = a + int(float(sys.argv[5]) * rate)
else:
    a, b = (max(0, int(float(t) * rate)) for t in sys.argv[4:6])
window = first[a:b]
print("%.4f" % math.sqrt(sum(v * v for v in window) / max(len(window), 1)))
PYTHON
}

# ---- The first session ------------------------------------------------------------------
{
    echo "tics 2"
    echo "screenshot $shots/title.png"
    echo "frames 300"  # the title music in real time, before any other sound
    echo "key press x"
    echo "tics 2"
    echo "screenshot $shots/main.png"
    echo "key press Enter"
    echo "tics 2"
    echo "screenshot $shots/skill.png"
    echo "key press Enter"
    echo "tics 35"
    echo "dump $work/before_shot.txt"
    echo "timing $work/timing.txt"
    echo "frames 150"  # the level's music alone: no tic, so no other sound; the wipe ends
    echo "screenshot $shots/level.png"
    echo "key press Mouse1"
    echo "tics 35"
    echo "frames 150"  # the shot's sound plays out
    echo "dump $work/after_shot.txt"
    echo "key press Escape"
    echo "tics 2"
    for ((row = 0; row < 3; row++)); do echo "key press Down Arrow"; done
    echo "key press Enter"  # Save Game
    echo "tics 2"
    echo "key press Enter"  # the first slot
    type_word first
    echo "key press Enter"
    echo "tics 2"
    echo "key press Escape"
    echo "tics 2"
    echo "key press q"  # Quit Game
    echo "key press Enter"
    echo "tics 2"
    echo "key press y"
    echo "tics 100"
    echo "dump $work/not_quit.txt"
} > "$work/first.plan"
capture_plan "$work/first.plan" "$capture" -res 640 400 -forced_pixel_aspect_ratio 0.8333333
expect_status 0 "first session"
check "quit by the menus" [ ! -f "$work/not_quit.txt" ]
line=$(grep -m1 -o "StartupSound: Success @ [0-9]* Hz, [0-9]* channels" "$game/debug.txt")
rate=$(echo "$line" | awk '{ print $4 }')
channels=$(echo "$line" | awk '{ print $6 }')

check "title picture" $pictures title "$shots/title.png" "$iwad" TITLEPIC 0 200
check "main page rows" $menus rows "$shots/title.png" "$shots/main.png" "$iwad" 94 72 5
check "skill page rows" $menus rows "$shots/title.png" "$shots/skill.png" "$iwad" 48 63 5
expect_dump "$work/before_shot.txt" current_map MAP01 "new game map"
expect_dump "$work/before_shot.txt" game_state 2 "new game state"
python3 "$source/tests/morv/script/read_status_bar.py" "$iwad" "$shots/level.png" 2 \
    > "$work/status_bar.txt"
expect_line "$work/status_bar.txt" "big: 50 100% 0%" "status bar numbers"
check "status bar picture" awk '/^stbar_match:/ { exit !($2 >= 0.9) }' "$work/status_bar.txt"
# The dump's "ammo 0:NOW/MAX ...": the bullets.
bullets() { dump_word "$1" player ammo | sed -e 's|^0:\([0-9]*\)/.*|\1|'; }
before=$(bullets "$work/before_shot.txt")
after=$(bullets "$work/after_shot.txt")
check "the shot uses a bullet ($before, then $after)" [ "${after:-x}" = "$((${before:-0} - 1))" ]

# The capture's time line: the timing step's pass ends the capture's length less the passes
# after it (and the shut-down, which the windows allow for).
length=$(python3 -c "import os; print('%.3f' % (os.path.getsize('$capture') / (4 * $channels * $rate)))")
read -r to_shot after_timing <<< "$(pass_seconds "$work/timing.txt" 151)"
level_start=$(echo "$length - $after_timing" | bc -l)
shot=$(echo "$level_start + $to_shot" | bc -l)
title_rms=$(capture_rms first 0.5)
music_rms=$(capture_rms "$(echo "$level_start + 0.2" | bc -l)" "$(echo "$shot - 0.4" | bc -l)")
check "the title music is heard (rms $title_rms)" awk "BEGIN { exit !($title_rms > 0.005) }"
check "the level's music is heard (rms $music_rms)" awk "BEGIN { exit !($music_rms > 0.005) }"
read -r _ correlation _ found_at <<< "$("$build/tests/find_sound" "$iwad" DSPISTOL "$capture" \
    "$rate" "$channels" "$(echo "$shot - 1" | bc -l)" "$(echo "$shot + 1" | bc -l)")"
check "the pistol is heard at the shot (correlation $correlation at $found_at, shot near $shot)" \
    awk "BEGIN { exit !($correlation >= 0.8) }"

for file in head.msv head.png; do
    check "the first slot holds $file" [ -f "$game/savegame/slot000/$file" ]
done

# ---- Started again: Load Game continues the saved game ---------------------------------
{
    echo "tics 2"
    echo "key press x"
    echo "tics 2"
    for ((row = 0; row < 2; row++)); do echo "key press Down Arrow"; done
    echo "key press Enter"  # Load Game
    echo "tics 2"
    echo "key press Enter"  # the first slot
    echo "tics 1"
    echo "dump $work/loaded.txt"
    echo "quit"
} > "$work/again.plan"
capture_plan "$work/again.plan" "$work/again.raw" -res 640 400 -forced_pixel_aspect_ratio 0.8333333
expect_status 0 "second session"
# The menus hold the level from the Escape before saving; the load runs a tic or two.
for key in current_map skill; do
    expect_dump "$work/loaded.txt" $key "$(dump_value "$work/after_shot.txt" $key)" "loaded $key"
done
saved_time=$(dump_value "$work/after_shot.txt" level_time)
loaded_time=$(dump_value "$work/loaded.txt" level_time)
check "the loaded time ($loaded_time) goes on from the saved one ($saved_time)" \
    [ "$((${loaded_time:-0} - ${saved_time:-0}))" -ge 0 -a "$((${loaded_time:-0} - ${saved_time:-0}))" -le 2 ]
expect_equal "$(grep '^player 0 ' "$work/loaded.txt")" "$(grep '^player 0 ' "$work/after_shot.txt")" \
    "the loaded player"

finish "new player"
