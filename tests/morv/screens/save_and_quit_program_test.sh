#!/bin/bash
# Message boxes, the load page and quitting in the running program on freedoom2, keys posted
# by the autopilot:
# - the quit question (F10) with show_endoom 1 shows freedoom2's ENDOOM page: the cells'
#   backgrounds in the text-mode colours of their attributes, read from the lump by this
#   test's own reader; "n" closes it and the game goes on;
# - with show_endoom 0 the console's "quit" asks it in text: the lines of one of the QUITMSG
#   texts and "PressToQuit", centred on the middle of the frame (rows of the DOOM font's
#   height, the empty line between them untouched); "x" leaves it up; asked again on the
#   ENDOOM page, "y" writes the configuration file and ends the program with status 0;
# - the load page with a truncated header file in slot 3: choosing it is refused with its
#   message and the level goes on; choosing an empty slot loads nothing;
# - saving from the save page (F2, a description, Enter) fills the slot folder with the game,
#   the thumbnail of that moment and its marker; the page shown again has the thumbnail in
#   its panel; the first quick save chooses its slot on the save page, the next one (without
#   confirmation) saves the picture of its own moment; loading a row restores the game; the
#   level cheat's question takes the typed map name.
# Usage: save_and_quit_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# A header file that stops short after its magic.
mkdir -p "$game/savegame/slot003"
printf 'MorvSave\032\r\n\000\354\000\000\000Glob' > "$game/savegame/slot003/head.msv"

start=$(player_start "$iwad" MAP01)
{
    echo "tics 5"
    echo "camera ${start%,*} ${start#*,} 90"
    echo "frames 2"
    echo "screenshot $work/plain.png"
    echo "frames 1"
    # The ENDOOM page, then "n".
    echo "key press F10"
    echo "tics 1"
    echo "frames 2"
    echo "screenshot $work/endoom.png"
    echo "frames 1"
    echo "key press n"
    echo "tics 2"
    echo "dump $work/after_no.txt"
    # The question in text, asked by the console.
    echo "console show_endoom 0"
    echo "camera ${start%,*} ${start#*,} 90"
    echo "frames 2"
    echo "screenshot $work/plain2.png"
    echo "frames 1"
    echo "console quit"
    echo "frames 2"
    echo "screenshot $work/question.png"
    echo "frames 1"
    echo "key press x"
    echo "tics 2"
    echo "dump $work/after_x.txt"
    echo "key press Escape"
    echo "tics 2"
    # The load page: row 3 is refused, row 1 is empty.
    echo "key press F3"
    echo "tics 1"
    echo "key press 4"
    echo "key press Enter"
    echo "tics 1"
    echo "dump $work/refused.txt"
    echo "key press Space"
    echo "key press 2"
    echo "key press Enter"
    echo "tics 2"
    echo "key press Escape"
    echo "tics 2"
    echo "dump $work/after_load_page.txt"
    # The question once more, on the ENDOOM page; "y" ends the program.
    echo "console show_endoom 1"
    echo "key press F10"
    echo "tics 1"
    echo "key press y"
    echo "tics 2"
    # Not reached: "y" ends the program.
    echo "dump $work/not_reached.txt"
} > "$work/plan.txt"
run_plan "$iwad" "$work/plan.txt" -warp 1 -skill 3 -width 640 -height 400
expect_status 0 "quit answered yes"
expect_text "$game/debug.txt" "Saving system defaults..." "configuration saved on quitting"
expect_text "$game/debug.txt" "Exiting..." "quit message"
[ -f "$game/morvane.cfg" ] || { echo "FAIL (quit): no morvane.cfg"; failures=$((failures + 1)); }
# The load page's Escape wrote show_endoom 0; the quit wrote it again after the change.
grep -q '^/show_endoom.*"1"' "$game/morvane.cfg" ||
    { echo "FAIL (quit): the configuration was not written on quitting"; failures=$((failures + 1)); }
[ -f "$work/not_reached.txt" ] && { echo "FAIL (quit): the plan went on"; failures=$((failures + 1)); }

for dump in after_no refused after_load_page after_x; do
    expect_text "$work/$dump.txt" "game_state 2" "$dump: the level goes on"
    expect_text "$work/$dump.txt" "current_map MAP01" "$dump: still MAP01"
done
expect_text "$work/refused.txt" "game_action 0" "the unreadable slot is not loaded"
expect_text "$work/after_load_page.txt" "game_action 0" "the empty slot loads nothing"

python3 - "$source/tests/morv/render" "$iwad" "$work" "$source/morv_defs/language.ldf" <<'PYTHON'
import re, struct, sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc

wad = fc.Wad(sys.argv[2])
work = sys.argv[3]
failures = 0

def fail(text):
    global failures
    failures += 1
    print("FAIL (" + text + ")")

# ---- The ENDOOM page: the cells' backgrounds -------------------------------------------
TEXT_MODE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
             (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170)]
endoom = wad.lump("ENDOOM")
width, height, shot = fc.read_png(work + "/endoom.png")
f = min(height * 0.9 / 200 * 4, width / 80.0)
left = max(0.0, (width - 80 * f) / 2)
checked = wrong = 0
for row in range(25):
    for column in range(80):
        character, attribute = endoom[(row * 80 + column) * 2], endoom[(row * 80 + column) * 2 + 1]
        if character not in (0, 32):
            continue  # only blank cells show their whole background
        x = int(left + (column + 0.5) * f)
        y = int(2 * f * (row + 0.5))
        pixel = shot[y][x]
        expected = TEXT_MODE[(attribute >> 4) & 7]
        checked += 1
        if max(abs(pixel[c] - expected[c]) for c in range(3)) > 8:
            wrong += 1
if checked < 100 or wrong > checked // 50:
    fail("ENDOOM page: %d of %d blank cells in another colour" % (wrong, checked))

# ---- The question in text ----------------------------------------------------------------
# The DOOM font's height: the tallest of the STCFN patches.
cell = max(struct.unpack_from("<h", wad.lump(name), 2)[0]
           for name, _, _ in wad.entries if name.startswith("STCFN"))
texts = dict(re.findall(r'^(\w+) = "(.*)";', open(sys.argv[4]).read(), re.M))
lines = 3  # the QUITMSG text, an empty line, "PressToQuit"
scale = height / 200.0
top = int(100 - cell * lines * 0.5)
_, _, plain = fc.read_png(work + "/plain2.png")
_, _, question = fc.read_png(work + "/question.png")

def changed_rows(y1, y2, columns=None):
    """Changed pixels between virtual rows y1 and y2 (exclusive), in the given columns."""
    count = 0
    for y in range(int(y1 * scale), int(y2 * scale)):
        for x in (columns if columns is not None else range(width)):
            a, b = plain[y][x], question[y][x]
            if max(abs(a[c] - b[c]) for c in range(3)) > 24:
                count += 1
    return count

first = changed_rows(top, top + cell)
gap = changed_rows(top + cell + 1, top + 2 * cell - 1)
last = changed_rows(top + 2 * cell, top + 3 * cell)
# Below the text the weapon sprite's middle third is left out: a tic may pass between the two
# frames, and the weapon bobs.
beside_weapon = [x for x in range(width) if x < width // 3 or x >= 2 * width // 3]
outside = changed_rows(0, top - 2) + changed_rows(top + 3 * cell + 2, 168, beside_weapon)
if first < 50:
    fail("the QUITMSG line is not drawn at y %d (%d changed pixels)" % (top, first))
if last < 50:
    fail("the PressToQuit line is not drawn at y %d (%d)" % (top + 2 * cell, last))
# A few pixels may differ from frame to frame (the view's dithering); text would be many.
if gap > 10:
    fail("the empty line holds %d changed pixels" % gap)
if outside > 40:
    fail("%d changed pixels outside the text" % outside)
sys.exit(1 if failures else 0)
PYTHON
[ $? = 0 ] || failures=$((failures + 1))

# ---- Saving, quick saving and loading --------------------------------------------------

rm -rf "$game/savegame"
{
    echo "tics 5"
    echo "camera ${start%,*} ${start#*,} 90"
    echo "frames 2"
    echo "screenshot $work/view_a.png"
    echo "frames 1"
    echo "key press F2"
    echo "tics 1"
    echo "frames 2"
    echo "key press Enter"
    for key in a b c; do echo "key press $key"; done
    echo "key press Enter"
    echo "tics 3"
    echo "dump $work/saved.txt"
    echo "quit"
} > "$work/save_plan.txt"
run_plan "$iwad" "$work/save_plan.txt" -warp 1 -skill 3 -width 320 -height 200
expect_status 0 "save run"
for file in head.msv head.png head.replace; do
    [ -f "$game/savegame/slot000/$file" ] ||
        { echo "FAIL (save): slot000 has no $file"; failures=$((failures + 1)); }
done

{
    echo "tics 5"
    echo "console confirm_quicksave 0"
    echo "camera ${start%,*} ${start#*,} 90"
    echo "key press F2"
    echo "tics 1"
    echo "frames 2"
    echo "screenshot $work/reopened.png"
    echo "frames 1"
    echo "key press Escape"
    echo "tics 2"
    # The first quick save: the save page, row 1.
    echo "key press F6"
    echo "tics 1"
    echo "frames 2"
    echo "key press Down Arrow"
    echo "key press Enter"
    echo "key press q"
    echo "key press Enter"
    echo "tics 3"
    # The next one saves at once, with the picture of its moment.
    echo "camera ${start%,*} ${start#*,} 270"
    echo "frames 2"
    echo "screenshot $work/view_b.png"
    echo "frames 1"
    echo "key press F6"
    echo "tics 1"
    echo "frames 2"
    echo "tics 3"
    # Loading row 0.
    echo "key press F3"
    echo "tics 1"
    echo "key press 1"
    echo "key press Enter"
    echo "tics 3"
    echo "dump $work/loaded.txt"
    # The level cheat asks through a text-input box.
    type_word "$(language_text fusnop)"
    echo "tics 1"
    type_word map02
    echo "key press Enter"
    echo "tics 5"
    echo "dump $work/cheat.txt"
    echo "quit"
} > "$work/quick_plan.txt"
run_plan "$iwad" "$work/quick_plan.txt" -warp 1 -skill 3 -width 320 -height 200
expect_status 0 "quick save run"
[ -f "$game/savegame/slot001/head.msv" ] ||
    { echo "FAIL (quick save): slot001 has no game"; failures=$((failures + 1)); }
saved_time=$(sed -n 's/^level_time //p' "$work/saved.txt")
expect_text "$work/loaded.txt" "level_time $saved_time" "the loaded game's time"
expect_text "$work/loaded.txt" "current_map MAP01" "the loaded game's map"
expect_text "$work/cheat.txt" "current_map MAP02" "the level cheat's answer typed into its box"

python3 - "$source/tests/morv/render" "$work" "$game/savegame" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc

work, saves = sys.argv[2], sys.argv[3]
failures = 0

def mean(rows, x1=0, y1=0, x2=None, y2=None):
    x2 = len(rows[0]) if x2 is None else x2
    y2 = len(rows) if y2 is None else y2
    total, count = [0, 0, 0], 0
    for y in range(y1, y2):
        for x in range(x1, x2):
            for c in range(3):
                total[c] += rows[y][x][c]
            count += 1
    return [t / count for t in total]

def distance(a, b):
    return max(abs(a[c] - b[c]) for c in range(3))

_, _, view_a = fc.read_png(work + "/view_a.png")
_, _, view_b = fc.read_png(work + "/view_b.png")
w, h, first = fc.read_png(saves + "/slot000/head.png")
_, _, quick = fc.read_png(saves + "/slot001/head.png")
if distance(mean(view_a), mean(view_b)) < 8:
    print("FAIL (the two views look alike; the test cannot tell the thumbnails apart)")
    failures += 1
if distance(mean(first), mean(view_a)) > 4:
    print("FAIL (the saved thumbnail is not the moment of saving)")
    failures += 1
if distance(mean(quick), mean(view_b)) > 4 or distance(mean(quick), mean(view_a)) < 8:
    print("FAIL (the quick save's thumbnail is not of its own moment)")
    failures += 1

# The panel's picture: 95 wide at x HELP X_OFFSET - 3, its bottom one unit above the box's.
# The virtual frame is 200 units high and 320 wide at the pixel aspect 1.2, centred.
width, height, shown = fc.read_png(work + "/reopened.png")
scale_y = height / 200.0
scale_x = height * 1.2 / 320.0
left = (width - 320 * scale_x) / 2
th = 95.0 * h / w
x1, x2 = int(left + (210 - 3) * scale_x) + 3, int(left + (210 - 3 + 95) * scale_x) - 3
bottom = 2 + 28 + 114
y1, y2 = int((bottom - th) * scale_y) + 3, int(bottom * scale_y) - 3
if distance(mean(shown, x1, y1, x2, y2), mean(first)) > 12:
    print("FAIL (the panel does not show the slot's thumbnail)")
    failures += 1
sys.exit(1 if failures else 0)
PYTHON
[ $? = 0 ] || failures=$((failures + 1))

finish "message box, load page, save and quit"
