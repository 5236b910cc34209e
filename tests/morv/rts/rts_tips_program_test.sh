#!/bin/bash
# RTS in the running program: the shipped boss scripts read cleanly under -strict on both
# IWADs; on freedoom2 MAP01 a TIP draws its text centred in the middle of the screenshot in
# grey, within the width of the DOOM font's glyphs (STCFN, read by this test's own reader),
# a red tip in slot 2 draws left-aligned at (0.2, 0.25), and 110 tics later the frame is the
# plain one there again; a graphic tip in slot 2 is the IWAD patch doubled, equal to this
# test's own decode, at (0.2, 0.25); under the open automap tips count down but draw nothing;
# TIP_SET_TRANS 50% 2 fades by fractions of the rest to 0.5 in 70 tics and the text then
# blends half way with the view; a
# script menu shows in the autopilot's dump, stops the level clock and takes its pick from a
# key through the input queue, the cheat keys do nothing while it is open, the save key
# shows the refusal instead of the save page, and leaving the level closes it.
# Usage: rts_tips_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# The shipped scripts: nothing reported, exactly the boss scripts of the six maps.
printf 'tics 1\ndump %s\nquit\n' "$work/startup.txt" > "$work/startup-plan.txt"
for wad in "$iwad" "$(dirname "$iwad")/freedoom1.wad"; do
    [ -f "$wad" ] || continue
    run_plan "$wad" "$work/startup-plan.txt" -warp 1 -skill 3 -strict
    expect_status 0 "strict start-up on $(basename "$wad")"
    expect_no_text "$game/morvane.log" "RTS" "no RTS problem on $(basename "$wad")"
    maps=$(grep '^rts script ' "$work/startup.txt" | cut -d: -f2 | sort | tr '\n' ' ')
    if [ "$maps" != "E1M8 E2M8 E3M8 E4M6 E4M8 MAP07 MAP07 " ]; then
        echo "FAIL (shipped scripts on $(basename "$wad")): $maps"
        failures=$((failures + 1))
    fi
done

start=$(player_start "$iwad" MAP01)
x=${start%,*}
y=${start#*,}
cat > "$work/tips.rts" << RTS
START_MAP map01
  RADIUS_TRIGGER $x $y 64
    WAIT 5T
    TIP "RTS TIP"
    TIP_SLOT 2
    TIP_SET_COLOUR #FF0000
    TIP "RED"
  END_RADIUS_TRIGGER
END_MAP
RTS
# A graphic tip: an IWAD patch with offsets of its own, in slot 2.
graphic=STFST00
cat > "$work/graphic.rts" << RTS
START_MAP map01
  RADIUS_TRIGGER $x $y 64
    WAIT 5T
    TIP_SLOT 2
    TIP_GRAPHIC $graphic
  END_RADIUS_TRIGGER
END_MAP
RTS
cp "$work/tips.rts" "$work/automap-tips.rts"
for variant in plain tips graphic automap-plain automap-tips; do
    {
        # With the automap open (Tab) before the tips begin, none may be drawn.
        case $variant in automap-*) echo "tics 3"; echo "key press Tab"; echo "tics 7" ;;
            *) echo "tics 10" ;; esac
        echo "camera $x $y 90"
        echo "frames 2"
        echo "screenshot $work/$variant-shown.png"
        echo "dump $work/$variant-dump.txt"
        echo "tics 10"
        echo "dump $work/$variant-later.txt"
        echo "tics 100"
        echo "frames 2"
        echo "screenshot $work/$variant-after.png"
        echo "quit"
    } > "$work/$variant.txt"
    files=()
    [ -f "$work/$variant.rts" ] && files=(-file "$work/$variant.rts")
    run_plan "$iwad" "$work/$variant.txt" -warp 1 -skill 3 -res 640 400 \
        -forced_pixel_aspect_ratio 0.8333333 "${files[@]}"
    expect_status 0 "$variant run"
done
expect_text "$work/graphic-dump.txt" "rts tip 1 delay 99 text - graphic 1 x 0.200 y 0.250 left 1" \
    "graphic tip slot"
# Under the automap the tips count down all the same but draw nothing.
tip_delay() {  # dump
    sed -n -e 's/^rts tip 0 delay \([0-9]*\) text RTS TIP .*/\1/p' "$1"
}
shown_delay=$(tip_delay "$work/automap-tips-dump.txt")
later_delay=$(tip_delay "$work/automap-tips-later.txt")
if [ -z "$shown_delay" ] || [ "$later_delay" != "$((shown_delay - 10))" ]; then
    echo "FAIL (automap): the tip's delay went from '$shown_delay' to '$later_delay' in 10 tics"
    failures=$((failures + 1))
fi
expect_text "$work/automap-tips-dump.txt" "automap active 1" "automap open"
# Above the status bar: the face there glances by the wall clock, so two runs may show it
# otherwise.
if ! python3 - "$source/tests/morv/render" "$work" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
width, height, plain = fc.read_png(sys.argv[2] + "/automap-plain-shown.png")
_, _, tips = fc.read_png(sys.argv[2] + "/automap-tips-shown.png")
sys.exit(0 if plain[:height * 168 // 200] == tips[:height * 168 // 200] else 1)
PYTHON
then
    echo "FAIL (automap): the frame with tips differs from the plain automap frame"
    failures=$((failures + 1))
fi
expect_text "$work/tips-dump.txt" "rts tip 0 delay 99 text RTS TIP graphic 0 x 0.500 y 0.500 left 0" \
    "tip slot"
expect_text "$work/tips-dump.txt" "rts tip 1 delay 99 text RED graphic 0 x 0.200 y 0.250 left 1" \
    "red tip slot"
expect_text "$work/tips-dump.txt" "color ff0000ff" "red tip colour"

python3 - "$source/tests/morv/render" "$iwad" "$work" <<'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc

wad = fc.Wad(sys.argv[2])
work = sys.argv[3]
widths = {}
for name, _, _ in wad.entries:
    if name.startswith("STCFN"):
        widths[chr(int(name[5:8]))] = struct.unpack_from("<h", wad.lump(name), 0)[0]
space = 4
text_width = sum(widths.get(c, space) for c in "RTS TIP") * 2  # two pixels a unit

width, height, plain = fc.read_png(work + "/plain-shown.png")
_, _, shown = fc.read_png(work + "/tips-shown.png")
_, _, plain_after = fc.read_png(work + "/plain-after.png")
_, _, after = fc.read_png(work + "/tips-after.png")

failed = False
status_bar = height * 168 // 200
centre = []
red = []
for y in range(status_bar):
    for x in range(width):
        if plain[y][x] == shown[y][x]:
            continue
        if abs(y - height // 2) <= 16:
            centre.append((x, y, shown[y][x]))
        elif abs(y - height // 4) <= 16 and x >= width // 5 - 2:
            red.append((x, y, shown[y][x]))
        else:
            print("FAIL (elsewhere): the tips changed pixel %d,%d" % (x, y))
            failed = True
            break
    if failed:
        break
if len(centre) < 50:
    print("FAIL (centre): %d pixels changed" % len(centre))
    failed = True
else:
    xs = [p[0] for p in centre]
    left, right = min(xs), max(xs)
    # The first slot's default colour is white: the glyphs' shades turn grey.
    grey = sum(1 for p in centre if max(p[2]) - min(p[2]) <= 40)
    print("centre: %d pixels, x %d..%d (text %d wide), %d grey"
          % (len(centre), left, right, text_width, grey))
    if grey * 2 < len(centre):
        failed = True
        print("FAIL (centre): not drawn in grey shades")
    if abs((left + right) / 2 - width / 2) > 4 or right - left > text_width + 4:
        failed = True
        print("FAIL (centre): not centred within the text's width")
if len(red) < 20:
    print("FAIL (red): %d pixels changed" % len(red))
    failed = True
else:
    reddish = sum(1 for _, _, p in red if p[0] > 2 * p[1] and p[0] > 2 * p[2])
    left = min(p[0] for p in red)
    print("red: %d pixels from x %d, %d red" % (len(red), left, reddish))
    if reddish * 2 < len(red) or abs(left - width // 5) > 4:
        failed = True
        print("FAIL (red): not red or not left-aligned at 0.2")
# Where the tips were, the view is back (the rest of the frame may move on its own).
for x, y, _ in centre + red:
    if plain_after[y][x] != after[y][x]:
        print("FAIL (after): pixel %d,%d still differs once the tips are over" % (x, y))
        failed = True
        break
sys.exit(1 if failed else 0)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))

# The graphic tip is the patch doubled, pixel for pixel its own decode through PLAYPAL, left-
# aligned at (0.2, 0.25) of the 320 x 200 frame, centred there vertically, moved by its offsets.
python3 - "$source/tests/morv" "$iwad" "$work" "$graphic" <<'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1] + "/core")
from picture_checks import decode_patch, pixel, read_png, read_wad

lumps = read_wad(sys.argv[2])
work, name = sys.argv[3], sys.argv[4]
playpal = lumps["PLAYPAL"]
palette = [tuple(playpal[i * 3:i * 3 + 3]) for i in range(256)]
w, h, pixels = decode_patch(lumps[name], palette)
_, _, left_offset, top_offset = struct.unpack_from("<hhhh", lumps[name], 0)
left = 2 * (320 * 0.2 - left_offset)
top = 2 * (200 * 0.25 - h / 2.0 - top_offset)
width, height, plain = read_png(work + "/plain-shown.png")
_, _, shown = read_png(work + "/graphic-shown.png")
_, _, after = read_png(work + "/graphic-after.png")
_, _, plain_after = read_png(work + "/plain-after.png")
wrong = 0
opaque = 0
for py in range(h):
    for px in range(w):
        if pixels[py][px] is None:
            continue
        opaque += 1
        for dy in range(2):
            for dx in range(2):
                x, y = int(left) + 2 * px + dx, int(top) + 2 * py + dy
                p = pixel(shown, width, x, y)
                if max(abs(p[i] - pixels[py][px][i]) for i in range(3)) > 12:
                    wrong += 1
                if pixel(after, width, x, y) != pixel(plain_after, width, x, y):
                    wrong += 1
# Outside the patch's rectangle the frame is the plain one.
outside = 0
for y in range(height * 168 // 200):
    for x in range(width):
        inside = left <= x < left + 2 * w and top <= y < top + 2 * h
        if not inside and pixel(shown, width, x, y) != pixel(plain, width, x, y):
            outside += 1
print("graphic %s %dx%d at %.0f,%.0f: %d opaque, %d wrong pixels, %d changed outside"
      % (name, w, h, left, top, opaque, wrong, outside))
sys.exit(1 if wrong or outside or opaque == 0 else 0)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))

# A fade: TIP_SET_TRANS 50% 2 takes the slot's translucency t to t + (0.5 - t) / n each tic
# (n the tics left), reaching 0.5 after 70 tics, where the text's pixels are half way
# between the plain frame's and the opaque text's of the same tic.
for variant in opaque fading; do
    {
        echo "START_MAP map01"
        echo "  RADIUS_TRIGGER $x $y 64"
        echo "    WAIT 5T"
        echo "    TIP \"RTS TIP\" 5"
        [ "$variant" = fading ] && echo "    TIP_SET_TRANS 50% 2"
        echo "  END_RADIUS_TRIGGER"
        echo "END_MAP"
    } > "$work/$variant.rts"
    {
        echo "tics 5"
        echo "camera $x $y 90"
        for tic in $(seq 1 75); do
            echo "tics 1"
            echo "dump $work/$variant-$tic.txt"
        done
        echo "frames 2"
        echo "screenshot $work/$variant.png"
        echo "quit"
    } > "$work/$variant-plan.txt"
    run_plan "$iwad" "$work/$variant-plan.txt" -warp 1 -skill 3 -res 640 400 \
        -forced_pixel_aspect_ratio 0.8333333 -file "$work/$variant.rts"
    expect_status 0 "$variant run"
done
sed -e "s|$work/opaque|$work/plain-fade|g" "$work/opaque-plan.txt" > "$work/plain-fade-plan.txt"
run_plan "$iwad" "$work/plain-fade-plan.txt" -warp 1 -skill 3 -res 640 400 \
    -forced_pixel_aspect_ratio 0.8333333
expect_status 0 "plain fade run"
python3 - "$source/tests/morv/core" "$work" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
from picture_checks import pixel, read_png

work = sys.argv[2]
failed = False
seen = []
for tic in range(1, 76):
    for line in open("%s/fading-%d.txt" % (work, tic)):
        words = line.split()
        if words[:3] == ["rts", "tip", "0"]:
            fade = words[words.index("fade") + 1].split("/")
            seen.append((float(words[words.index("trans") + 1]), int(fade[0])))
# From the tic the fade begins (70 tics left), each tic follows the rule.
start = next(i for i, (_, left) in enumerate(seen) if left == 69)
expected = 1.0
for index, (trans, left) in enumerate(seen[start:start + 71]):
    n = 70 - index
    if n > 0:
        expected = 0.5 if n == 1 else expected + (0.5 - expected) / n
    if abs(trans - expected) > 0.0006:
        print("FAIL (fade): %d tics into the fade the translucency is %.4f, expected %.4f"
              % (index + 1, trans, expected))
        failed = True
        break
if seen[start + 69] != (0.5, 0):
    print("FAIL (fade): after 70 tics %s, expected (0.5, 0)" % (seen[start + 69],))
    failed = True
width, height, plain = read_png(work + "/plain-fade.png")
_, _, opaque = read_png(work + "/opaque.png")
_, _, fading = read_png(work + "/fading.png")
text = halfway = 0
for y in range(height // 2 - 16, height // 2 + 17):
    for x in range(width):
        p, o, f = pixel(plain, width, x, y), pixel(opaque, width, x, y), pixel(fading, width, x, y)
        if max(abs(p[i] - o[i]) for i in range(3)) < 40:
            continue
        text += 1
        halfway += max(abs(f[i] - (p[i] + o[i]) / 2.0) for i in range(3)) <= 12
print("fade: %d text pixels, %d of them half way between the view and the opaque text"
      % (text, halfway))
if text < 50 or halfway < 0.9 * text:
    print("FAIL (fade): the text does not blend by half")
    failed = True
sys.exit(1 if failed else 0)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))

# A menu: open in the dump with its options, the level clock standing still, then '2'.
cat > "$work/menu.rts" << RTS
START_MAP map01
  RADIUS_TRIGGER $x $y 64
    SHOW_MENU "Choose" "Red" "Blue"
    JUMP_ON MENU red blue
    LABEL red
    TIP "picked red"
    JUMP done
    LABEL blue
    TIP "picked blue"
    LABEL done
  END_RADIUS_TRIGGER
END_MAP
RTS
{
    echo "tics 5"
    echo "dump $work/menu-open.txt"
    echo "tics 20"
    echo "dump $work/menu-still.txt"
    # A cheat of letters the menu does not take (idkfa: no Q, X or Y).
    type_word "$(language_text wumpo)"
    echo "tics 2"
    echo "dump $work/menu-cheat.txt"
    echo "key press 2"
    echo "tics 5"
    echo "dump $work/menu-closed.txt"
    echo "quit"
} > "$work/menu.txt"
run_plan "$iwad" "$work/menu.txt" -warp 1 -skill 3 -file "$work/menu.rts"
expect_status 0 "menu run"

# The menu on screen, against the same first tic without it: the title and the two options
# in the RTS_MENU style's DOOM font, one cell high each (its reference glyph "M", STCFN077,
# read here), centred on x 160 from y = 100 - (l x (options + 1) + h) / 2, the options one
# line below the title's block: the title white (no colourmap), the options light blue.
for variant in menu-frame plain-menu; do
    printf 'tics 1\nframes 2\nscreenshot %s\nquit\n' "$work/$variant.png" > "$work/$variant.txt"
    files=()
    [ "$variant" = menu-frame ] && files=(-file "$work/menu.rts")
    run_plan "$iwad" "$work/$variant.txt" -warp 1 -skill 3 -res 640 400 \
        -forced_pixel_aspect_ratio 0.8333333 "${files[@]}"
    expect_status 0 "$variant run"
done
python3 - "$source/tests/morv/core" "$iwad" "$work" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
from picture_checks import pixel, read_png, read_wad

lumps = read_wad(sys.argv[2])
work = sys.argv[3]
cell = lumps["STCFN077"][2] | lumps["STCFN077"][3] << 8
options = 2
top = 100 - (cell * (options + 1) + cell) / 2.0
bands = {"title": top, "option 1": top + 2 * cell, "option 2": top + 3 * cell}
width, height, plain = read_png(work + "/plain-menu.png")
_, _, shown = read_png(work + "/menu-frame.png")
found = {name: [] for name in bands}
stray = 0
# Above the status bar, whose face glances by the wall clock.
for y in range(height * 168 // 200):
    for x in range(width):
        if pixel(plain, width, x, y) == pixel(shown, width, x, y):
            continue
        virtual_y = y / 2.0
        name = next((n for n, b in bands.items() if b - 1 <= virtual_y < b + cell + 1), None)
        if name is None:
            stray += 1
        else:
            found[name].append((x, pixel(shown, width, x, y)))
failed = False
print("menu cell %d, title at y %.1f: %s, %d changed elsewhere" % (
    cell, top, ", ".join("%s %d" % (n, len(p)) for n, p in found.items()), stray))
if stray:
    print("FAIL (menu frame): pixels changed outside the title's and options' lines")
    failed = True
for name, pixels in found.items():
    if len(pixels) < 20:
        print("FAIL (menu frame): %s is not drawn" % name)
        failed = True
        continue
    xs = [x for x, _ in pixels]
    if abs((min(xs) + max(xs)) / 2.0 - width / 2.0) > 12:
        print("FAIL (menu frame): %s is not centred (x %d..%d)" % (name, min(xs), max(xs)))
        failed = True
    # Shades of the colour keep its proportions: white's are equal, 0xADD8E6's blue is 1.33
    # times its red.
    grey = sum(1 for _, p in pixels if p[0] > 10 and abs(p[2] / float(p[0]) - 1) < 0.1)
    blue = sum(1 for _, p in pixels if p[0] > 10 and abs(p[2] / float(p[0]) - 230 / 173.0) < 0.1)
    if name == "title" and grey * 2 < len(pixels):
        print("FAIL (menu frame): the title is not white")
        failed = True
    if name != "title" and blue * 2 < len(pixels):
        print("FAIL (menu frame): %s is not light blue" % name)
        failed = True
sys.exit(1 if failed else 0)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))
expect_text "$work/menu-open.txt" "rts menu 1 title Choose options 2 current 0" "menu open"
expect_text "$work/menu-open.txt" "rts menu option 0 [> 1. Red]" "menu marker"
expect_text "$work/menu-open.txt" "rts menu option 1 [  2. Blue]" "menu option"
open_time=$(grep '^level_time ' "$work/menu-open.txt")
still_time=$(grep '^level_time ' "$work/menu-still.txt")
if [ -z "$open_time" ] || [ "$open_time" != "$still_time" ]; then
    echo "FAIL (menu clock): '$open_time' then '$still_time'"
    failures=$((failures + 1))
fi
expect_text "$work/menu-closed.txt" "rts menu 0 title -" "menu closed"
expect_text "$work/menu-closed.txt" "text picked blue" "menu pick"
# The cheat keys do nothing while the menu is open.
expect_text "$work/menu-cheat.txt" "rts menu 1 title Choose" "menu open while typing"
expect_no_text "$work/menu-cheat.txt" "important_message $(language_text VeryHappyAmmo)" \
    "no cheat under a menu"
expect_no_text "$work/menu-cheat.txt" "BFG_9000" "no cheat under a menu"

# The save key under an open menu: the refusal's two lines, centred on the middle of the
# frame in rows of the DOOM font's height (its tallest STCFN glyph), and nothing else drawn:
# no save page.
{
    echo "tics 1"
    echo "frames 2"
    echo "screenshot $work/refusal-before.png"
    echo "key press F2"
    echo "tics 2"
    echo "frames 2"
    echo "screenshot $work/refusal.png"
    echo "dump $work/refusal.txt"
    echo "quit"
} > "$work/refusal-plan.txt"
run_plan "$iwad" "$work/refusal-plan.txt" -warp 1 -skill 3 -res 640 400 \
    -forced_pixel_aspect_ratio 0.8333333 -file "$work/menu.rts"
expect_status 0 "save refusal run"
expect_text "$work/refusal.txt" "rts menu 1 title Choose" "the menu stays open under the refusal"
python3 - "$source/tests/morv/core" "$iwad" "$work" <<'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
from picture_checks import pixel, read_png, read_wad

lumps = read_wad(sys.argv[2])
work = sys.argv[3]
cell = max(struct.unpack_from("<h", data, 2)[0] for name, data in lumps.items()
           if name.startswith("STCFN"))
top = 100 - cell * 2 * 0.5  # "You can't save during an RTS menu." and "press a key."
width, height, before = read_png(work + "/refusal-before.png")
_, _, after = read_png(work + "/refusal.png")
lines = [0, 0]
stray = 0
# Above the status bar, whose face glances by the wall clock.
for y in range(height * 168 // 200):
    for x in range(width):
        a, b = pixel(before, width, x, y), pixel(after, width, x, y)
        if max(abs(a[c] - b[c]) for c in range(3)) <= 24:
            continue
        row = (y / 2.0 - top) / cell
        if -0.15 <= row < 2.15:
            lines[min(1, max(0, int(row)))] += 1
        else:
            stray += 1
print("save refusal: %d and %d changed pixels in its two lines from y %.1f, %d elsewhere"
      % (lines[0], lines[1], top, stray))
sys.exit(0 if min(lines) >= 50 and stray <= 40 else 1)
PYTHON
if [ $? -ne 0 ]; then
    echo "FAIL (save refusal): not the two lines of the refusal alone"
    failures=$((failures + 1))
fi

# Leaving the level (the level clock stands still under the menu, so through the console's
# map command) closes an open menu with no choice.
# First '3' (no third option) and Escape, which leave it open.
printf 'tics 5\nkey press 3\ntics 2\nkey press Escape\ntics 2\ndump %s\nconsole map MAP02\ntics 5\ndump %s\nquit\n' \
    "$work/menu-left-open.txt" "$work/menu-left.txt" > "$work/menu-left.txt.plan"
run_plan "$iwad" "$work/menu-left.txt.plan" -warp 1 -skill 3 -file "$work/menu.rts"
expect_status 0 "menu left run"
expect_text "$work/menu-left-open.txt" "rts menu 1 title Choose" "'3' and Escape leave the menu open"
expect_text "$work/menu-left.txt" "current_map MAP02" "level left"
expect_text "$work/menu-left.txt" "rts menu 0 title -" "leaving the level closes the menu"

finish "RTS tips and menus"
