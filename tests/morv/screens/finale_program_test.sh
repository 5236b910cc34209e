#!/bin/bash
# The finales in the running program, keys posted by the autopilot, shots at 640 x 400 checked
# region by region (intermission_checks.py), dumps read for the stages and their tics:
# - freedoom2: the exit from MAP06 leads through the intermission to MAP07's PRE text on its
#   flat SLIME16, tiled on a 266 x 200 frame (the background repeats every 64 units of that
#   frame and has the flat's chromaticity); the text grows a character every 3 tics, a key in
#   the first 35 tics is not used, the first key then shows the whole text and the second moves
#   on; without keys the whole text stays 250 tics, then MAP07 loads.
# - freedoom1: E1M8's END finale shows its text and then CREDIT, waiting for ever (a key does
#   nothing); E3M8's bunny scroller shows PFUB2 and PFUB1 side by side midway, a key before
#   tic 1100 jumps to 1100, END0 appears from tic 1130 and END6 at the end.
# - freedoom2 with an add-on whose MAP01 PRE finale is the cast alone and whose cast order 2
#   is a model thing (the model test's generated box): a new game from the menus starts the
#   cast with it, drawn with its skin; a key kills it, its death runs on to a state that lasts
#   for ever, which gives way 15 tics later to the next member (cast order 3); with a skin
#   number the model has no skin for, the placeholder skin is drawn.
# Usage: finale_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/screen_checks.sh" "$1" "$2"
checks="python3 $source/tests/morv/screens/intermission_checks.py"

# The finales are checked on the definitions package's one-line story texts, read after the
# IWAD: the Freedoom IWADs' own DEHACKED lumps replace them with their stories, which the
# DeHackEd program test checks.
story=$work/story/language.ldf
mkdir -p "$work/story"
{
    printf '<LANGUAGES>\n[ENGLISH]\n'
    grep -E '^[A-Za-z0-9]*Text = ' "$source/morv_defs/language.ldf"
} > "$story"

# Screen wipes run on the wall clock: off, so that the shots do not depend on the machine.
printf '#VERSION 6\nwipe_method\t\t0\n' > "$game/morvane.cfg"

# The map, its exit, and both presses of the statistics; the finale follows the intermission.
through_intermission() {  # map
    printf 'console map %s\ntics 5\nexit normal\ntics 20\n' "$1"
    printf 'key press Mouse1\ntics 2\nkey press Mouse1\ntics 14\n'
}

h=$($checks cell "$doom1")
line=$((h + 3))  # the style's scale 1: a line is the cell height plus 3

# ---- freedoom2: MAP07's PRE text ----------------------------------------------------------
text=$(sed -n -e 's/^Level7Text = "\(.*\)";.*/\1/p' "$story")
whole=$(( ${#text} * 3 ))
{
    through_intermission MAP06
    echo "dump $shots/text_start.txt"
    echo "tics 8"
    echo "key press x"
    echo "tics 1"
    echo "dump $shots/early_key.txt"
    echo "tics 25"
    echo "dump $shots/growing.txt"
    echo "screenshot $shots/growing.png"
    echo "tics $whole"
    echo "dump $shots/whole.txt"
    echo "screenshot $shots/whole.png"
    echo "tics 300"
    echo "dump $shots/map07.txt"
    echo "quit"
} > "$work/waiting.plan"
plan_run "$iwad" "$work/waiting.plan" -file "$story"
expect_status 0 "MAP07 text, waiting"
expect_word "$shots/text_start.txt" game_state game_state 4 "MAP07's PRE finale"
expect_word "$shots/text_start.txt" current_map current_map MAP07 "MAP07's PRE finale"
expect_word "$shots/text_start.txt" finale_state stage 0 "the text stage"
start=$(dump_word "$shots/text_start.txt" finale_state count)
early=$(dump_word "$shots/early_key.txt" finale_state count)
expect_word "$shots/early_key.txt" finale_state skip 0 "a key in the first 35 tics"
if [ "$early" -ge "$whole" ]; then
    echo "FAIL (a key in the first 35 tics showed the whole text)"
    failures=$((failures + 1))
fi
count=$(dump_word "$shots/growing.txt" finale_state count)
shown=$((count / 3))
# The first line at y = one line height; the characters shown so far from x 10.
check "flat tiled on 266 x 200" $checks tiled "$shots/growing.png" $((2 * line + 4)) 200 64 266
check "flat's colour" $checks chroma "$shots/growing.png" "$iwad" SLIME16 0 320 $((2 * line)) 200
check "text so far" $checks text "$shots/growing.png" "$iwad" 10 $((10 + shown * 5)) $line \
    $((line + h))
check "no text yet" $checks notext "$shots/growing.png" "$iwad" $((10 + (shown + 1) * 8 + 2)) \
    320 $line $((line + h))
check "whole text" $checks text "$shots/whole.png" "$iwad" $((10 + (${#text} - 4) * 5)) 320 \
    $line $((line + h))
expect_word "$shots/whole.txt" finale_state stage 0 "the whole text stays"
expect_word "$shots/map07.txt" game_state game_state 2 "MAP07 after the text's wait"
expect_word "$shots/map07.txt" current_map current_map MAP07 "MAP07 after the text's wait"

{
    through_intermission MAP06
    echo "tics 40"
    echo "key press x"
    echo "tics 2"
    echo "dump $shots/first_key.txt"
    echo "key press x"
    echo "tics 2"
    echo "dump $shots/second_key.txt"
    echo "quit"
} > "$work/keys.plan"
plan_run "$iwad" "$work/keys.plan" -file "$story"
expect_status 0 "MAP07 text, keys"
first=$(dump_word "$shots/first_key.txt" finale_state count)
if [ "$first" -lt "$whole" ] || [ "$first" -gt $((whole + 2)) ]; then
    echo "FAIL (first key): the count is $first, expected the whole text's $whole and a tic"
    failures=$((failures + 1))
fi
expect_word "$shots/second_key.txt" game_state game_state 2 "second key: MAP07 loads"

# ---- freedoom1: E1M8's text, then CREDIT for ever -------------------------------------------
{
    through_intermission E1M8
    echo "tics 40"
    echo "key press x"
    echo "tics 2"
    echo "dump $shots/e1m8_text.txt"
    echo "screenshot $shots/e1m8_text.png"
    echo "key press x"
    echo "tics 50"
    echo "key press x"
    echo "tics 2"
    echo "dump $shots/credit.txt"
    echo "screenshot $shots/credit.png"
    echo "quit"
} > "$work/e1m8.plan"
plan_run "$doom1" "$work/e1m8.plan" -file "$story"
expect_status 0 "E1M8 finale"
expect_word "$shots/e1m8_text.txt" finale_state stage 0 "E1M8: text"
check "E1M8: text" $checks text "$shots/e1m8_text.png" "$doom1" 10 100 $line $((line + h))
check "E1M8: flat" $checks chroma "$shots/e1m8_text.png" "$doom1" FLOOR4_8 0 320 $((2 * line)) 200
expect_word "$shots/credit.txt" finale_state stage 2 "E1M8: CREDIT after the text"
expect_word "$shots/credit.txt" finale_state skip 0 "E1M8: a key does nothing on CREDIT"
expect_word "$shots/credit.txt" game_state game_state 4 "E1M8: CREDIT stays"
check "E1M8: CREDIT" $checks picture "$shots/credit.png" "$doom1" CREDIT

# ---- freedoom1: E3M8's bunny scroller ---------------------------------------------------------
{
    through_intermission E3M8
    echo "tics 40"
    echo "key press x"
    echo "tics 2"
    echo "key press x"
    echo "tics 2"
    echo "dump $shots/bunny_start.txt"
    echo "tics 548"
    echo "dump $shots/bunny_mid.txt"
    echo "screenshot $shots/bunny_mid.png"
    echo "key press x"
    echo "tics 1"
    echo "dump $shots/bunny_jump.txt"
    echo "tics 20"
    echo "dump $shots/bunny_no_end.txt"
    echo "screenshot $shots/bunny_no_end.png"
    echo "tics 19"
    echo "dump $shots/bunny_end0.txt"
    echo "screenshot $shots/bunny_end0.png"
    echo "tics 90"
    echo "dump $shots/bunny_end6.txt"
    echo "screenshot $shots/bunny_end6.png"
    echo "quit"
} > "$work/e3m8.plan"
plan_run "$doom1" "$work/e3m8.plan" -file "$story"
expect_status 0 "E3M8 bunny"
expect_word "$shots/bunny_start.txt" finale_state stage 3 "E3M8: the bunny after the text"
# Midway (count 230 + 320) PFUB2's right half fills the left of the screen, PFUB1's left half
# the right.
count=$(dump_word "$shots/bunny_mid.txt" finale_state count)
scroll=$(( 320 - (count - 230) / 2 ))
check "bunny: PFUB2 on the left" $checks shifted "$shots/bunny_mid.png" "$doom1" PFUB2 \
    $((-scroll)) 4 $((320 - scroll - 4))
check "bunny: PFUB1 on the right" $checks shifted "$shots/bunny_mid.png" "$doom1" PFUB1 \
    $((320 - scroll - 1)) $((320 - scroll + 4)) 316
jump=$(dump_word "$shots/bunny_jump.txt" finale_state count)
if [ "$jump" != 1100 ] && [ "$jump" != 1101 ]; then
    echo "FAIL (bunny: a key jumps to tic 1100): the count is $jump"
    failures=$((failures + 1))
fi
# The end pictures are drawn at (108, 68) with their offsets.
if $checks drawn "$shots/bunny_no_end.png" "$doom1" END0 108 68 > /dev/null; then
    echo "FAIL (bunny: END0 before tic 1130)"
    failures=$((failures + 1))
fi
check "bunny: END0" $checks drawn "$shots/bunny_end0.png" "$doom1" END0 108 68
expect_word "$shots/bunny_end6.txt" finale_state bunny_end 6 "bunny: the last end picture"
check "bunny: END6" $checks drawn "$shots/bunny_end6.png" "$doom1" END6 108 68

# ---- freedoom2: the cast call of a model thing ---------------------------------------------
python3 - "$work" "$source/tests/morv/render" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[2])
import model_frame_checks as models
work = sys.argv[1]
things = """<THINGS>
[++ZOMBIEMAN]
CASTORDER = 0;
[CASTBOX]
CASTORDER = 2;
STATES(SPAWN) = MDLT:@1:-1:NORMAL:NOTHING;
STATES(CHASE) = MDLT:@1:4:NORMAL:NOTHING, MDLT:@1:6:NORMAL:NOTHING;
STATES(DEATH) = MDLT:@1:10:NORMAL:NOTHING, MDLT:@1:-1:NORMAL:NOTHING;
"""
images = "<IMAGES>\n[spr:MDLTSKN1]\nIMAGE_DATA = LUMP:MDLTSKIN;\n"
levels = "<LEVELS>\n[++MAP01]\nPRE.CAST = TRUE;\n"
models.write_wad(work + "/cast.wad", [
    ("DDFTHING", things.encode()), ("DDFIMAGE", images.encode()), ("DDFLEVL", levels.encode()),
    ("MDLTMD2", models.box_md2()), ("MDLTSKIN", models.solid_png(8, 8, models.SKIN))])
models.write_wad(work + "/skin5.wad", [("DDFTHING", b"<THINGS>\n[++CASTBOX]\nMODEL_SKIN = 5;\n")])
PYTHON
skin=$(cd "$source/tests/morv/render" &&
       python3 -c "import model_frame_checks as m; print('%02X%02X%02X' % m.SKIN)")
{
    printf 'key press x\ntics 2\nkey press n\ntics 2\nkey press Enter\ntics 2\nkey press Enter\n'
    echo "tics 3"
    echo "dump $shots/cast_start.txt"
    echo "screenshot $shots/cast_start.png"
    echo "tics 40"
    echo "key press x"
    for i in $(seq -w 0 39); do
        echo "tics 1"
        echo "dump $shots/cast_$i.txt"
    done
    echo "quit"
} > "$work/cast.plan"
plan_run "$iwad" "$work/cast.plan" -file "$story" "$work/cast.wad"
expect_status 0 "cast call"
expect_word "$shots/cast_start.txt" finale_state stage 4 "the cast alone"
expect_word "$shots/cast_start.txt" finale_cast member CASTBOX "cast order 2 first"
expect_word "$shots/cast_start.txt" finale_cast state_tics 4 "the first chase state"
check "the model with its skin" $checks colours "$shots/cast_start.png" 140 180 40 180 "$skin"
expect_word "$shots/cast_00.txt" finale_cast death 1 "a key kills the member"
expect_word "$shots/cast_00.txt" finale_cast state_tics 10 "the first death state"
for_ever="" next=""
for dump in "$shots"/cast_*.txt; do
    count=$(dump_word "$dump" finale_state count)
    member=$(dump_word "$dump" finale_cast member)
    if [ -z "$for_ever" ] && [ "$(dump_word "$dump" finale_cast state_tics)" = -1 ]; then
        for_ever=$count
    fi
    if [ -z "$next" ] && [ "$member" != CASTBOX ]; then
        next=$count
        [ "$member" = SHOTGUN_GUY ] || { echo "FAIL (next member): $member"; failures=$((failures + 1)); }
        expect_word "$dump" finale_cast death 0 "the next member lives"
    fi
done
if [ -z "$for_ever" ] || [ -z "$next" ] || [ $((next - for_ever)) != 15 ]; then
    echo "FAIL (a death for ever gives way 15 tics later): from $for_ever to $next"
    failures=$((failures + 1))
fi

printf 'key press x\ntics 2\nkey press n\ntics 2\nkey press Enter\ntics 2\nkey press Enter\ntics 3\nscreenshot %s\nquit\n' \
    "$shots/placeholder.png" > "$work/placeholder.plan"
plan_run "$iwad" "$work/placeholder.plan" -file "$story" "$work/cast.wad" "$work/skin5.wad"
expect_status 0 "cast call, missing skin"
check "the placeholder skin" $checks colours "$shots/placeholder.png" 140 180 40 180 FF77FF 993399

finish "finale program"
