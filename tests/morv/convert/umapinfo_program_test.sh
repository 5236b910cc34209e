#!/bin/bash
# UMAPINFO in the running program over freedoom2.wad: a PWAD whose UMAPINFO lump renames
# MAP01, gives it a sky, a music, a par time, an intermission text and MAP05 as the next map
# plays that music (the dump's music entry), shows the name on entering, on the automap (the
# title band of two runs that differ only in the name differs where the longer name's end
# lies, by the font's own glyph widths) and through hud.map_title(), that sky, the par time
# in the intermission, the text screen on FLOOR4_8 (its backdrop in the flat's colours,
# tiled), and then MAP05; a malformed UMAPINFO from a lump, from UMAPINFO.txt in a folder and
# in a zip stops the program with status 1 and its message. A boss action on MAP01's former
# humans with a tag found by the test's own map reader lowers the tagged floor once all of
# them are dead, and not before; endpic (CREDIT, checked against the test's decode), endbunny
# and endcast end the game after MAP01 on their screens, endgame returns to the title after
# the intermission; two episodes on MAP01 and MAP12 give a New Game page of their two
# pictures, the second starting MAP12; an episode on freedoom1's E2M1 changes the second
# episode's title and picture in place; bossaction = clear on freedoom1's E1M8 leaves the
# tag-666 floor where it is when the barons die.
# Usage: umapinfo_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../screens/screen_checks.sh" "$1" "$2"
source "$(dirname "$0")/../flow/map_plans.sh"
checks="python3 $source/tests/morv/screens/intermission_checks.py"

facts() {
    python3 "$source/tests/morv/rts/boss_map_facts.py" "$@"
}

# Screen wipes run on the wall clock: off, so that the key presses meet the same screens.
printf '#VERSION 6\nwipe_method\t\t0\n' > "$game/morvane.cfg"

write_umapinfo_wad() {  # out.wad, UMAPINFO text, further lumps as NAME FILE...
    python3 - "$source/tests/morv/render" "$@" << 'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
lumps = [("UMAPINFO", sys.argv[3].encode())]
extra = sys.argv[4:]
lumps += [(extra[i], open(extra[i + 1], "rb").read()) for i in range(0, len(extra), 2)]
fc.write_pwad(sys.argv[2], lumps)
PYTHON
}

title_music=$(awk '/^\[DOOM2\]/ { found = 1 } found && /^TITLE_MUSIC/ { gsub(/[^0-9]/, ""); print; exit }' \
    "$source/morv_defs/games.ddf")

# ---- A renamed MAP01 leading to MAP05 ----------------------------------------------------
# A HUD script that keeps the shipped HUD and prints the map title once.
cat > "$work/title.lua" << 'LUA'
local shipped_draw_all = draw_all
local printed = false
function draw_all()
    shipped_draw_all()
    if not printed then
        printed = true
        sys.print("TITLE [" .. hud.map_title() .. "]")
    end
end
LUA
renamed_map01() {  # level name
    printf '%s\n' 'MAP MAP01 {' "  levelname = \"$1\"" '  author = "Tester"' \
        '  next = "MAP05"' '  skytexture = "SKY3"' '  music = "D_STALKS"' \
        '  intertext = "First line", "Second line"' '  partime = 45' '}'
}
write_umapinfo_wad "$work/mapinfo.wad" "$(renamed_map01 "Umap Hall")" LUAHUDS "$work/title.lua"
write_umapinfo_wad "$work/annex.wad" "$(renamed_map01 "Umap Hall Annex")"
# The level, then the automap for a few tics: both runs are alike up to its screenshot.
level_and_automap() {  # screenshot
    echo "tics 5"
    echo "dump $work/level.txt"
    echo "key press Tab"
    echo "tics 2"
    echo "screenshot $1"
    echo "tics 1"
    echo "key press Tab"
    echo "tics 1"
}
{
    level_and_automap "$work/automap.png"
    echo "exit normal"
    echo "tics 5"
    echo "key press Mouse1"
    echo "tics 2"
    echo "dump $work/stats.txt"
    echo "key press Mouse1"
    echo "tics 5"
    echo "key press Mouse1"
    echo "tics 60"
    echo "dump $work/text.txt"
    echo "screenshot $work/text.png"
    echo "key press x"
    echo "tics 2"
    echo "key press x"
    echo "tics 20"
    echo "dump $work/next.txt"
    echo "quit"
} > "$work/plan.txt"
plan_run "$iwad" "$work/plan.txt" -warp 1 -skill 3 -file "$work/mapinfo.wad"
expect_status 0 "renamed MAP01 run"
expect_text "$game/debug.txt" "Parsing UMAPINFO lump in $work/mapinfo.wad" "the lump is read"
expect_text "$game/debug.txt" "Entering  Umap Hall " "the level name"
expect_line "$game/morvane.log" "TITLE [ Umap Hall ]" "hud.map_title() gives the level name"
expect_text "$game/debug.txt" "Sky is: SKY3." "the sky"
expect_line "$work/level.txt" "current_map MAP01" "MAP01 first"
expect_line "$work/level.txt" "music entry 2 info D_STALKS" "the level's music"
expect_line "$work/stats.txt" "game_state 3" "the intermission"
expect_line "$work/stats.txt" "next_map MAP05" "next is MAP05"
expect_text "$work/stats.txt" "par 1575 level MAP01" "the par time of 45 s"
expect_line "$work/text.txt" "game_state 4" "the text screen"
expect_line "$work/text.txt" "finale_text  First line\nSecond line " "the text screen's two lines"
expect_line "$work/next.txt" "current_map MAP05" "MAP05 after the text"
expect_line "$work/next.txt" "game_state 2" "MAP05 is played"

# The text screen's backdrop below its two lines (a line is the font's cell and 3): FLOOR4_8
# tiled on the 266 x 200 frame, every pixel one of the flat's colours.
line=$(($($checks cell "$iwad") + 3))
backdrop_top=$((3 * line + 2))
check "backdrop tiled" $checks tiled "$work/text.png" "$backdrop_top" 200 64 266
check "backdrop colour" $checks chroma "$work/text.png" "$iwad" FLOOR4_8 0 320 \
    "$backdrop_top" 200
flat_colours=$(python3 - "$source/tests/morv/render" "$iwad" << 'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
wad = fc.Wad(sys.argv[2])
colours = fc.palette(wad)
print(" ".join(sorted({"%02x%02x%02x" % tuple(colours[i][:3]) for i in wad.lump("FLOOR4_8")})))
PYTHON
)
# shellcheck disable=SC2086
check "backdrop pixels of the flat" $checks colours "$work/text.png" 0 320 \
    "$backdrop_top" $((backdrop_top + 64)) $flat_colours

# The automap's title: a second run whose name is longer draws the same map; above the status
# bar (whose face may look another way from run to run) the two shots differ only in the
# title band, from the end of the shorter name to the end of the longer one, as wide as the
# DOOM font's glyphs make them.
{
    level_and_automap "$work/annex.png"
    echo "quit"
} > "$work/annex.txt"
plan_run "$iwad" "$work/annex.txt" -warp 1 -skill 3 -file "$work/annex.wad"
expect_status 0 "longer name run"
check "the automap title" python3 - "$source/tests/morv/core" "$iwad" "$work/automap.png" \
    "$work/annex.png" " Umap Hall" " Umap Hall Annex" << 'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
from picture_checks import pixel, read_png, read_wad
lumps = read_wad(sys.argv[2])
def patch_width(name):
    return struct.unpack_from("<h", lumps[name], 0)[0]
def text_width(text):
    # Glyph widths as the font gives them: the patch of the capital, a space 0.6 of "M".
    return sum(0.6 * patch_width("STCFN077") if c == " " else patch_width("STCFN%03d" % ord(c.upper()))
               for c in text)
width, height, short = read_png(sys.argv[3])
_, _, long_ = read_png(sys.argv[4])
scale = width // 320
left, x0 = 2, 2 + text_width(sys.argv[5])
x1 = 2 + text_width(sys.argv[6])
columns = []
for y in range(168 * scale):
    for x in range(width):
        a, b = pixel(short, width, x, y), pixel(long_, width, x, y)
        if max(abs(a[i] - b[i]) for i in range(3)) > 24:
            columns.append((x / scale, y / scale))
if len(columns) < 20:
    sys.exit("FAIL: the two titles differ in %d pixels" % len(columns))
xs = [x for x, _ in columns]
ys = [y for _, y in columns]
print("differences x %.1f..%.1f y %.1f..%.1f, expected x %.1f..%.1f" % (min(xs), max(xs), min(ys),
      max(ys), x0, x1))
if min(xs) < x0 - 1 or max(xs) > x1 + 1 or max(xs) < x1 - 3:
    sys.exit("FAIL: the titles differ outside the longer name's end")
if min(ys) < 150:
    sys.exit("FAIL: the titles differ above the band over the status bar")
PYTHON

# ---- The normal and the secret exit's texts ----------------------------------------------
# MAP01 with both texts: the normal exit shows only intertext on the way to MAP02, the secret
# exit only intertextsecret on the way to MAP31. The same lump saved with a byte-order mark
# and block comments reads the same; one with a syntax error on line 7 stops the program with
# that line and the lump's file in the message.
exit_texts='MAP MAP01 {
  next = "MAP02"
  nextsecret = "MAP31"
  intertext = "Normal", "exit"
  intertextsecret = "Secret exit"
}'
write_umapinfo_wad "$work/exits.wad" "$exit_texts"
write_umapinfo_wad "$work/exits-commented.wad" $'\xef\xbb\xbf'"/* Both exits
   of MAP01 */
MAP MAP01 { /* its two ways out */
  next = \"MAP02\" nextsecret = /* the hidden one */ \"MAP31\"
  intertext = \"Normal\", \"exit\" // the usual way
  intertextsecret = \"Secret exit\"
}
/* end */"
exit_plan() {  # normal or secret, dump prefix
    echo "tics 5"
    echo "exit $1"
    for step in 1 2 3 4 5 6 7 8; do
        echo "tics 30"
        echo "dump $2-$step.txt"
        echo "key press Mouse1"
    done
    echo "tics 30"
    echo "dump $2-end.txt"
    echo "quit"
}
# The finale texts the dumps of a run saw, one a line.
texts_seen() {  # dump prefix
    cat "$1"-*.txt | sed -n 's/^finale_text  *\(.*[^ ]\) *$/\1/p' | sort -u
}
while read -r wad way next expected; do
    exit_plan "$way" "$work/$wad-$way" > "$work/$wad-$way.plan"
    plan_run "$iwad" "$work/$wad-$way.plan" -warp 1 -skill 3 -file "$work/$wad.wad"
    expect_status 0 "$wad: $way exit"
    expect_line "$work/$wad-$way-end.txt" "current_map $next" "$wad: the $way exit leads to $next"
    expect_equal "$(texts_seen "$work/$wad-$way")" "$expected" "$wad: the text of the $way exit only"
done << 'CASES'
exits normal MAP02 Normal\nexit
exits secret MAP31 Secret exit
exits-commented normal MAP02 Normal\nexit
exits-commented secret MAP31 Secret exit
CASES
write_umapinfo_wad "$work/line7.wad" "$(printf '%s\n' 'MAP MAP01' '{' '  levelname = "A"' \
    '  /* one' '  two */' '' '  author "B"' '}')"
printf 'tics 5\nquit\n' > "$work/line7-plan.txt"
run_plan "$iwad" "$work/line7-plan.txt" -warp 1 -skill 3 -file "$work/line7.wad"
expect_status 1 "syntax error on line 7"
for message in "Malformed UMAPINFO lump: missing '='" \
    "Error occurred near line 7 of UMAPINFO in line7.wad"; do
    if ! grep -qF -- "$message" "$work/stderr.txt" "$game/debug.txt" 2> /dev/null; then
        echo "FAIL (syntax error on line 7): no message '$message'"
        failures=$((failures + 1))
    fi
done

# ---- End sequences after MAP01 ----------------------------------------------------------------
# One table: the key and its value, and the finale stage that must be showing 80 and 280 tics
# after the intermission is left (2 the end picture, waiting for a key; 3 the bunny scroller;
# 4 the cast call), with a line the later dump must hold ('+' for a blank).
while read -r key value stage line; do
    write_umapinfo_wad "$work/$key.wad" "MAP MAP01 { $key = $value }"
    {
        echo "tics 5"
        echo "exit normal"
        echo "tics 5"
        for press in 1 2 3; do
            echo "key press Mouse1"
            echo "tics 3"
        done
        echo "tics 80"
        echo "dump $work/$key-1.txt"
        echo "tics 200"
        echo "dump $work/$key-2.txt"
        echo "screenshot $work/$key.png"
        echo "quit"
    } > "$work/$key.txt"
    plan_run "$iwad" "$work/$key.txt" -warp 1 -skill 3 -file "$work/$key.wad"
    expect_status 0 "$key run"
    for dump in "$work/$key-1.txt" "$work/$key-2.txt"; do
        expect_line "$dump" "game_state 4" "$key: the finale"
        expect_line "$dump" "next_map none" "$key: the game ends after MAP01"
        expect_text "$dump" "finale_state stage $stage " "$key: finale stage $stage"
    done
    expect_text "$work/$key-2.txt" "${line//+/ }" "$key"
done << TABLE
endpic "CREDIT" 2 picture+0
endbunny true 3 bunny_end+0
endcast true 4 finale_cast+member+ZOMBIEMAN
TABLE
check "endpic: CREDIT on the screen" $checks picture "$work/endpic.png" "$iwad" CREDIT

# endgame: after the intermission (freedoom2 has no world map: the statistics, then the
# leaving phase) the title comes back with its music.
write_umapinfo_wad "$work/endgame.wad" 'MAP MAP01 { endgame = true }'
{
    echo "tics 5"
    echo "exit normal"
    echo "tics 5"
    echo "key press Mouse1"
    echo "tics 3"
    echo "key press Mouse1"
    echo "tics 2"
    echo "dump $work/endgame-leaving.txt"
    echo "tics 30"
    echo "dump $work/endgame-title.txt"
    echo "quit"
} > "$work/endgame.txt"
run_plan "$iwad" "$work/endgame.txt" -warp 1 -skill 3 -file "$work/endgame.wad"
expect_status 0 "endgame run"
expect_line "$work/endgame-leaving.txt" "game_state 3" "endgame: the intermission first"
expect_line "$work/endgame-leaving.txt" "next_map none" "endgame: no next map"
expect_line "$work/endgame-title.txt" "game_state 1" "endgame: the title after the intermission"
expect_line "$work/endgame-title.txt" "music $title_music" "endgame: the title's music"
expect_text "$work/endgame-title.txt" "players checksum" "endgame: a dump of the title"
if grep -q "^player 0 " "$work/endgame-title.txt"; then
    echo "FAIL (endgame): the player of the ended game is left"
    failures=$((failures + 1))
fi

# ---- Episodes: MAP01 and MAP12 -------------------------------------------------------------
# Pictures of 40 x 12 of one colour each (a green and a blue of PLAYPAL) name the episodes:
# M_EPI1 and M_EPI2 here (an add-on's own M_EPI pictures turn the page to pictures), and for
# freedoom1 below an add-on's page title M_EPISOD with the picture UEPI2. The page's rows
# start at (48, 43), one picture high each. The current row is tinted, so each picture is
# read while the cursor is on another row.
python3 - "$source/tests/morv/render" "$work/pictures.wad" "$work/e2m1-pictures.wad" << 'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
def patch(index, width=40, height=12):
    column = bytes([0, height, 0]) + bytes([index]) * height + bytes([0, 255])
    offsets = b"".join(struct.pack("<I", 8 + 4 * width + x * len(column)) for x in range(width))
    return struct.pack("<hhhh", width, height, 0, 0) + offsets + column * width
fc.write_pwad(sys.argv[2], [("M_EPI1", patch(112)), ("M_EPI2", patch(200))])
fc.write_pwad(sys.argv[3], [("M_EPISOD", patch(112)), ("UEPI2", patch(200))])
PYTHON
write_umapinfo_wad "$work/episodes.wad" 'MAP MAP01 { episode = "M_EPI1", "Hall Run" }
MAP MAP12 { episode = "M_EPI2", "Far Run", "f" }'
cat > "$work/episodes.txt" << PLAN
tics 2
key press x
tics 2
key press n
tics 2
key press Enter
tics 2
screenshot $work/episodes-1.png
key press 2
tics 2
screenshot $work/episodes-2.png
key press Enter
tics 2
key press Enter
tics 5
dump $work/episode-two.txt
quit
PLAN
plan_run "$iwad" "$work/episodes.txt" -file "$work/pictures.wad" \
    -file "$work/episodes.wad"
expect_status 0 "episodes run"
menu_checks="python3 $source/tests/morv/screens/menu_checks.py"
check "episode page: the second picture" $menu_checks patch "$work/episodes-1.png" "$iwad" \
    M_EPI2 48 55 "$work/pictures.wad"
check "episode page: the first picture" $menu_checks patch "$work/episodes-2.png" "$iwad" \
    M_EPI1 48 43 "$work/pictures.wad"
expect_line "$work/episode-two.txt" "current_map MAP12" "the second episode starts at MAP12"
expect_line "$work/episode-two.txt" "game_state 2" "the second episode is played"

# freedoom1: an episode on E2M1 changes the existing second episode in place. With the page
# as texts (the IWAD's own pictures), its second row shows the new title and the first row is
# as the plain game has it; with an add-on's page title the page turns to pictures and the
# second row is the entry's picture. Text rows are a cell and a line apart.
write_umapinfo_wad "$work/e2m1.wad" 'MAP E2M1 { episode = "UEPI2", "Hell Below" }'
for variant in plain titled pictures; do
    printf 'tics 2\nkey press x\ntics 2\nkey press n\ntics 2\nkey press Enter\ntics 2\n%s\nquit\n' \
        "screenshot $work/e1-$variant.png" > "$work/e1-$variant.txt"
done
plan_run "$doom1" "$work/e1-plain.txt"
expect_status 0 "freedoom1 episodes"
plan_run "$doom1" "$work/e1-titled.txt" -file "$work/e2m1.wad"
expect_status 0 "freedoom1 episode on E2M1"
plan_run "$doom1" "$work/e1-pictures.txt" -file "$work/e2m1-pictures.wad" -file "$work/e2m1.wad"
expect_status 0 "freedoom1 episode on E2M1 with pictures"
check "E2M1: the second row's new title" python3 - "$source/tests/morv/core" "$doom1" \
    "$work/e1-plain.png" "$work/e1-titled.png" << 'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
from picture_checks import font_cell_height, pixel, read_png, read_wad
h = font_cell_height(read_wad(sys.argv[2]))
width, _, plain = read_png(sys.argv[3])
_, _, titled = read_png(sys.argv[4])
def changed(row):
    top = 43 + row * (h + 1)
    return sum(1 for y in range(top * 2, (top + h) * 2) for x in range(48 * 2, 320 * 2)
               if max(abs(a - b) for a, b in zip(pixel(plain, width, x, y),
                                                 pixel(titled, width, x, y))) > 24)
first, second = changed(0), changed(1)
if first != 0 or second < 20:
    sys.exit("FAIL: %d pixels changed in the first row, %d in the second" % (first, second))
PYTHON
first_picture=$($checks height "$doom1" M_EPI1)
check "E2M1: the second row's picture" python3 "$source/tests/morv/screens/menu_checks.py" patch \
    "$work/e1-pictures.png" "$doom1" UEPI2 48 $((43 + first_picture)) "$work/e2m1-pictures.wad"

# ---- A boss action on MAP01's former humans ------------------------------------------------
# The tag: the first on MAP01 whose one sector's lowest neighbour floor lies below its own.
for tag in $(seq 1 99); do
    tagged=$(facts tagged "$iwad" MAP01 "$tag")
    if [ -n "$tagged" ] && [ "${tagged#*;}" = "$tagged" ]; then
        read -r sector floor _ lowest _ <<< "$tagged"
        [ "$lowest" -lt "$floor" ] && break
    fi
done
write_umapinfo_wad "$work/boss.wad" "MAP MAP01 { bossaction = ZombieMan, 23, $tag }"
{
    god_mode
    echo "tics 100"
    echo "dump $work/boss-before.txt"
    echo "damage ZOMBIEMAN 10000"
    echo "tics 300"
    echo "dump $work/boss-after.txt"
    echo "quit"
} > "$work/boss.txt"
run_plan "$iwad" "$work/boss.txt" -warp 1 -skill 3 -file "$work/boss.wad"
expect_status 0 "boss action run"
expect_equal "$(facts living "$work/boss-before.txt" ZOMBIEMAN)" \
    "$(facts bosses "$iwad" MAP01 3004)" "the former humans live at first"
expect_equal "$(facts sector "$work/boss-before.txt" "$sector" | cut -d' ' -f1)" "$floor.000" \
    "tag $tag: the floor stays while a former human lives"
expect_equal "$(facts living "$work/boss-after.txt" ZOMBIEMAN)" 0 "every former human is dead"
expect_equal "$(facts sector "$work/boss-after.txt" "$sector" | cut -d' ' -f1)" "$lowest.000" \
    "tag $tag: the floor lowers to its lowest neighbour"

# ---- bossaction = clear disarms E1M8's shipped ending -----------------------------------------
read -r sector floor _ <<< "$(facts tagged "$doom1" E1M8 666 | cut -d';' -f1)"
write_umapinfo_wad "$work/clear.wad" "MAP E1M8 { bossaction = clear }"
{
    god_mode
    echo "tics 5"
    echo "damage BARON_OF_HELL 10000"
    echo "tics 300"
    echo "dump $work/clear-after.txt"
    echo "quit"
} > "$work/clear.txt"
run_plan "$doom1" "$work/clear.txt" -warp 18 -skill 3 -file "$work/clear.wad"
expect_status 0 "E1M8 clear run"
expect_equal "$(facts living "$work/clear-after.txt" BARON_OF_HELL)" 0 "E1M8: the barons die"
expect_equal "$(facts sector "$work/clear-after.txt" "$sector" | cut -d' ' -f1)" \
    "$floor.000" "E1M8: with the ending cleared the tag-666 floor stays"
expect_text "$work/clear-after.txt" "game_state 2" "E1M8: the level goes on"

# ---- Malformed texts stop the program ------------------------------------------------------
bad_text='MAP MAP01 { levelpic = "ABCDEFGHI" }'
message='UMAPINFO: Entry for "levelpic" over 8 characters!'
write_umapinfo_wad "$work/bad.wad" "$bad_text"
mkdir -p "$work/badfolder"
printf '%s\n' "$bad_text" > "$work/badfolder/UMAPINFO.txt"
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("UMAPINFO.txt", sys.argv[2])' "$work/bad.zip" "$bad_text"
for bad in bad.wad badfolder bad.zip; do
    printf 'tics 5\nquit\n' > "$work/bad-plan.txt"
    run_plan "$iwad" "$work/bad-plan.txt" -warp 1 -skill 3 -file "$work/$bad"
    expect_status 1 "malformed UMAPINFO in $bad"
    if ! grep -qF -- "$message" "$work/stderr.txt" "$game/debug.txt" 2> /dev/null; then
        echo "FAIL (malformed UMAPINFO in $bad): no message '$message'"
        failures=$((failures + 1))
    fi
done

finish "UMAPINFO program"
