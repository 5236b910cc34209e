#!/bin/bash
# Message boxes, the load page and quitting in the running program on freedoom2, keys posted
# by the autopilot:
# - the quit question (F10) with show_endoom 1 shows freedoom2's ENDOOM page: the cells'
#   backgrounds in the text-mode colours of their attributes, read from the lump by this
#   test's own reader; "n" closes it and the game goes on;
# - with show_endoom 0 the console's "quit" asks it in text: the lines of one of the QUITMSG
#   texts and "PressToQuit", centred on the middle of the frame (rows of the DOOM font's
#   height, the empty line between them untouched); "x" leaves it up, "y" writes the
#   configuration file and ends the program with status 0;
# - the load page with a truncated header file in slot 3: choosing it is refused with its
#   message and the level goes on; choosing an empty slot loads nothing.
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
    # The question once more; "y" ends the program.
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
grep -q '^/show_endoom.*"0"' "$game/morvane.cfg" ||
    { echo "FAIL (quit): show_endoom 0 not saved"; failures=$((failures + 1)); }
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

def changed_rows(y1, y2):
    """Changed pixels between virtual rows y1 and y2 (exclusive)."""
    count = 0
    for y in range(int(y1 * scale), int(y2 * scale)):
        for x in range(width):
            a, b = plain[y][x], question[y][x]
            if max(abs(a[c] - b[c]) for c in range(3)) > 24:
                count += 1
    return count

first = changed_rows(top, top + cell)
gap = changed_rows(top + cell + 1, top + 2 * cell - 1)
last = changed_rows(top + 2 * cell, top + 3 * cell)
outside = changed_rows(0, top - 2) + changed_rows(top + 3 * cell + 2, 168)
if first < 50:
    fail("the QUITMSG line is not drawn at y %d (%d changed pixels)" % (top, first))
if last < 50:
    fail("the PressToQuit line is not drawn at y %d (%d)" % (top + 2 * cell, last))
if gap > 0:
    fail("the empty line holds %d changed pixels" % gap)
if outside > 0:
    fail("%d changed pixels outside the text" % outside)
sys.exit(1 if failures else 0)
PYTHON
[ $? = 0 ] || failures=$((failures + 1))

finish "message box, load page and quit"
