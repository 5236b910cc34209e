#!/bin/bash
# The option menus and the bot match set-up in the running program, keys posted by the
# autopilot, shots checked region by region against the layout option_checks.py computes:
# - freedoom2 as a new user: F5 opens the option main page with the cursor on the key-binding
#   row; the video page's "Wipe method" steps with Right from None through every kind back to
#   None; Escape twice closes the menus and the configuration file holds the new wipe_method;
#   the next level start wipes with it (the old picture slides left).
# - the screen-mode page: a borderless pending mode hides and skips New Resolution; applying
#   windowed 800 x 600 sets the mode, the four toggle_windowed_ variables, and the next frame
#   reads back 800 x 600 with the menu drawn.
# - the bot match: freedoom2's one usable episode never changes ("none" twice in the debug
#   file); the Level entry offers only maps that exist (an add-on's level definition without a
#   map is skipped); Mode, Bots and Bot Skill wrap or stop at their ends; Start begins the
#   chosen map with the chosen skill, mode, flags and bots. freedoom1 steps through its four
#   episodes and starts the one chosen.
# Usage: options_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/screen_checks.sh" "$1" "$2"
checks="python3 $source/tests/morv/screens/option_checks.py"

# The configuration file's value of a key: a table row ("key<tab><tab>value") or a console
# variable ("/key<tab>"value"").
config_value() {  # key
    sed -n -e "s/^$1\t\t//p" -e "s/^\/$1\t\"\(.*\)\"$/\1/p" "$game/morvane.cfg" | head -n 1
}

expect_config() {  # key, value, case
    local value
    value=$(config_value "$1")
    if [ "$value" != "$2" ]; then
        echo "FAIL ($3): the configuration holds $1 '$value', expected '$2'"
        failures=$((failures + 1))
    fi
}

keys() {  # count, key name: that many presses
    local i
    for ((i = 0; i < $1; i++)); do
        echo "key press $2"
    done
}

# Rows and label positions of the pages the checks look at.
main_rows=17
main_x=164
video_rows=13
video_x=150
mode_rows=9
mode_x=150

# ---- freedoom2: the wipe method ---------------------------------------------------------
wipes=(None Melt Crossfade Pixelfade Top Bottom Left Right Spooky Doors)
{
    echo "tics 2"
    echo "key press F5"
    echo "tics 2"
    echo "screenshot $shots/main.png"
    keys 7 "Down Arrow"  # past the spacer to Video
    echo "key press Enter"
    keys 11 "Down Arrow"
    echo "tics 1"
    echo "screenshot $shots/wipe_first.png"
    echo "key press Left Arrow"
    echo "tics 1"
    echo "screenshot $shots/wipe_0.png"
    for step in $(seq 1 10); do
        echo "key press Right Arrow"
        echo "tics 1"
        echo "screenshot $shots/wipe_$step.png"
    done
    keys 6 "Right Arrow"  # Left
    echo "key press Escape"
    echo "key press Escape"
    echo "tics 2"
    echo "screenshot $shots/closed.png"
    echo "key press Escape"  # the main menu: New Game, the skill page, the second skill
    echo "key press n"
    echo "key press Enter"
    echo "tics 1"
    echo "key press Enter"
    echo "tics 1"
    echo "screenshot $shots/slide_a.png"
    echo "tics 8"
    echo "screenshot $shots/slide_b.png"
    echo "tics 40"
    echo "dump $shots/level.txt"
    echo "quit"
} > "$work/wipe.plan"
run_plan "$iwad" "$work/wipe.plan" -res 640 400 -forced_pixel_aspect_ratio 0.8333333
expect_status 0 "wipe method run"
check "main page label" $checks label "$shots/main.png" "$iwad" $main_rows 0 $main_x "Key Bindings"
check "main page cursor" $checks cursor "$shots/main.png" "$iwad" $main_rows 0 $((main_x + 4))
check "wipe row label" $checks label "$shots/wipe_first.png" "$iwad" $video_rows 11 $video_x \
    "Wipe method"
check "wipe row cursor" $checks cursor "$shots/wipe_first.png" "$iwad" $video_rows 11 \
    $((video_x + 4))
check "a new user's wipe" $checks value "$shots/wipe_first.png" "$iwad" $video_rows 11 \
    $((video_x + 15)) Melt
check "wipe None" $checks value "$shots/wipe_0.png" "$iwad" $video_rows 11 $((video_x + 15)) None
for step in $(seq 1 10); do
    name=${wipes[$((step % 10))]}
    check "wipe step $step" $checks value "$shots/wipe_$step.png" "$iwad" $video_rows 11 \
        $((video_x + 15)) "$name"
done
expect_config wipe_method 6 "the new wipe method saved"
expect_dump "$shots/level.txt" game_state 2 "a level after the menus"
check "the level start wipes to the left" $checks slide "$shots/slide_a.png" "$shots/slide_b.png"

# ---- freedoom2: the screen-mode page ------------------------------------------------------
{
    echo "tics 2"
    echo "key press F5"
    keys 8 "Down Arrow"  # Screen Mode
    echo "key press Enter"
    echo "tics 1"
    echo "screenshot $shots/mode_windowed.png"
    echo "key press Right Arrow"  # New Mode: borderless
    echo "tics 1"
    echo "screenshot $shots/mode_borderless.png"
    echo "key press Down Arrow"   # past the hidden New Resolution to Apply
    echo "key press Enter"
    echo "tics 2"
    echo "key press Up Arrow"     # New Mode again
    echo "key press Right Arrow"  # windowed: the listed 800 x 600
    echo "key press Down Arrow"   # New Resolution
    echo "key press Down Arrow"   # Apply
    echo "tics 1"
    echo "screenshot $shots/mode_apply_row.png"
    echo "key press Enter"
    echo "tics 2"
    echo "screenshot $shots/mode_800.png"
    echo "key press Escape"
    echo "key press Escape"
    echo "tics 2"
    echo "quit"
} > "$work/mode.plan"
run_plan "$iwad" "$work/mode.plan" -res 800 600 -forced_pixel_aspect_ratio 0.8333333
expect_status 0 "screen mode run"
check "New Resolution shown while windowed" $checks text "$shots/mode_windowed.png" "$iwad" \
    $mode_rows 4
check "the page opens on New Mode" $checks cursor "$shots/mode_windowed.png" "$iwad" $mode_rows 3 \
    $((mode_x + 4))
check "New Resolution hidden while borderless" $checks empty "$shots/mode_borderless.png" "$iwad" \
    $mode_rows 4
check "the cursor skips the hidden row" $checks cursor "$shots/mode_apply_row.png" "$iwad" \
    $mode_rows 5 $((mode_x + 4))
check "the frame after the change" $checks size "$shots/mode_800.png" 800 600
check "the menu drawn at 800 x 600" $checks cursor "$shots/mode_800.png" "$iwad" $mode_rows 5 \
    $((mode_x + 4))
# Start-up only tries its mode; the changes report the modes they made.
modes=$(sed -n -e 's/^SetScreenSize: mode now \([0-9x]*\) .*/\1/p' "$game/morvane.log" | tr '\n' ' ')
if [ "$modes" != "1280x1024 800x600 " ]; then
    echo "FAIL (applied borderless, then 800 x 600): the modes made were '$modes'"
    failures=$((failures + 1))
fi
expect_config toggle_windowed_width 800 "windowed width kept"
expect_config toggle_windowed_height 600 "windowed height kept"
expect_config toggle_windowed_depth 32 "windowed depth kept"
expect_config toggle_windowed_window_mode 0 "windowed mode kept"
expect_config displaymode 0 "the windowed mode saved"

# ---- freedoom2: the bot match --------------------------------------------------------------
python3 - "$work/levels.wad" <<'PYTHON'
import struct, sys
# A level definition whose map no loaded file holds.
text = b'<LEVELS>\n[MAP99]\nLUMPNAME = "MAP99";\nEPISODE = DOOM2;\n'
with open(sys.argv[1], "wb") as out:
    out.write(b"PWAD" + struct.pack("<ii", 1, 12 + len(text)) + text)
    out.write(struct.pack("<ii8s", 12, len(text), b"DDFLEVL"))
PYTHON
{
    echo "tics 2"
    echo "key press F5"
    keys 3 "Up Arrow"  # Start Bot Match
    echo "key press Enter"
    echo "tics 1"
    echo "screenshot $shots/host.png"
    echo "key press Right Arrow"  # Episode: the only one
    echo "key press Left Arrow"
    echo "key press Down Arrow"   # Level
    echo "key press Left Arrow"   # wraps to the last map that exists
    echo "tics 1"
    echo "screenshot $shots/host_last_level.png"
    echo "key press Right Arrow"  # MAP01
    echo "key press Right Arrow"  # MAP02
    echo "key press Down Arrow"   # Mode
    echo "key press Left Arrow"   # 0 -> 2
    echo "key press Right Arrow"  # 2 -> 0
    echo "key press Right Arrow"  # 1
    echo "key press Down Arrow"   # Skill
    echo "key press Right Arrow"  # 3
    echo "key press Down Arrow"   # Bots
    echo "key press Left Arrow"   # 0 -> 15
    echo "key press Right Arrow"  # 15 -> 0
    keys 2 "Right Arrow"          # 2
    echo "key press Down Arrow"   # Bot Skill
    keys 3 "Right Arrow"          # 2 -> 4, and stays
    echo "key press Down Arrow"   # Player Damage Resistance
    echo "key press Down Arrow"   # Monsters
    echo "key press Right Arrow"  # FAST
    echo "key press Down Arrow"   # Item Respawn
    echo "key press Right Arrow"  # ON
    echo "key press Down Arrow"   # Team Damage
    echo "key press Down Arrow"   # Start
    echo "tics 1"
    echo "screenshot $shots/host_start.png"
    echo "key press Enter"
    echo "tics 5"
    echo "dump $shots/bots.txt"
    echo "quit"
} > "$work/bots.plan"
run_plan "$iwad" "$work/bots.plan" -res 640 400 -forced_pixel_aspect_ratio 0.8333333 \
    -file "$work/levels.wad"
expect_status 0 "bot match run"
expect_text "$game/debug.txt" "DIR: 1  CURRENT: DOOM2   CLOSEST: none   FURTHEST: none" \
    "one usable episode forwards"
expect_text "$game/debug.txt" "DIR: -1  CURRENT: DOOM2   CLOSEST: none   FURTHEST: none" \
    "one usable episode backwards"
# The host page's rows are the font's height and two units apart from y 40.
height=$(python3 -c "import struct,sys; sys.path.insert(0, '$source/tests/morv/core')
from picture_checks import read_wad
print(struct.unpack_from('<h', read_wad('$iwad')['STCFN077'], 2)[0])")
check "the first episode's first map" $checks at "$shots/host.png" "$iwad" $((40 + height + 2)) \
    170 MAP01
check "Level skips a map that does not exist" $checks at "$shots/host_last_level.png" "$iwad" \
    $((40 + height + 2)) 170 MAP32
expect_dump "$shots/bots.txt" current_map MAP02 "the chosen level"
expect_dump "$shots/bots.txt" skill 3 "the chosen skill"
expect_dump "$shots/bots.txt" deathmatch 1 "the chosen mode"
expect_dump "$shots/bots.txt" fast_monsters 1 "fast monsters"
expect_dump "$shots/bots.txt" no_monsters 0 "monsters on"
expect_dump "$shots/bots.txt" item_respawn 1 "item respawn"
expect_dump "$shots/bots.txt" team_damage 0 "team damage"
expect_dump "$shots/bots.txt" total_players 3 "one player and two bots"
expect_config bot_skill 4.00000 "bot skill stops at 4"

# ---- freedoom1: four episodes --------------------------------------------------------------
{
    echo "tics 2"
    echo "key press F5"
    keys 3 "Up Arrow"
    echo "key press Enter"
    keys 5 "Right Arrow"  # round the four episodes, then one on
    keys 10 "Down Arrow"  # Start
    echo "key press Enter"
    echo "tics 5"
    echo "dump $shots/episode.txt"
    echo "quit"
} > "$work/episodes.plan"
run_plan "$doom1" "$work/episodes.plan" -res 640 400 -forced_pixel_aspect_ratio 0.8333333
expect_status 0 "freedoom1 bot match run"
episodes=$(sed -n -e 's/^DIR: 1  CURRENT: \([^ ]*\) .*/\1/p' "$game/debug.txt" | tr '\n' ' ')
if [ "$episodes" != "DOOM1_1 DOOM1_2 DOOM1_3 DOOM1_4 DOOM1_1 " ]; then
    echo "FAIL (four episodes): the episode steps went from '$episodes'"
    failures=$((failures + 1))
fi
expect_dump "$shots/episode.txt" current_map E2M1 "the second episode started"

finish "option menu program"
