#!/bin/bash
# The option pages' colours and label layout in the running program at 640 x 400 (two
# pixels a virtual unit), shots read back by this test: on the main page the page title is
# drawn gold, the rows white and the Language row's value blue (the shipped OPTIONS style);
# and on the video, performance and accessibility pages, whose longest labels are wider
# than the room left of their label x, the longest label (put under the cursor, so drawn
# red) starts inside the screen and lies whole on it.
# Usage: option_colours_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/screen_checks.sh" "$1" "$2"

# page: main-page rows down to it, rows down to its longest label
pages=("main 0 0" "video 7 6" "performance 3 4" "accessibility 4 3")
for entry in "${pages[@]}"; do
    read -r page to_page to_row <<< "$entry"
    {
        echo "tics 2"
        echo "key press F5"
        echo "tics 2"
        if [ "$page" != main ]; then
            for ((i = 0; i < to_page; i++)); do echo "key press Down Arrow"; done
            echo "key press Enter"
            echo "tics 2"
            for ((i = 0; i < to_row; i++)); do echo "key press Down Arrow"; done
            echo "tics 2"
        fi
        echo "screenshot $shots/$page.png"
        echo "quit"
    } > "$work/$page.plan"
    plan_run "$iwad" "$work/$page.plan"
    expect_status 0 "$page page"
done

python3 - "$shots" "$source/tests/morv/render" << 'PYTHON' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[2])
import frame_checks

def kind(pixel):
    """The text colour a pixel shows, or None for the grey backdrop and dark pixels."""
    r, g, b = pixel
    if max(pixel) < 120:
        return None
    if r > 200 and g > 150 and b < 110 and r - b > 120:
        return "gold"
    if b > 180 and r < 150 and b - r > 60:
        return "blue"
    if r > 180 and g < 110 and b < 110:
        return "red"
    if g > 170 and r < 150 and b < 150:
        return "green"
    if min(pixel) >= 180 and max(pixel) - min(pixel) < 25:  # the backdrop stays below
        return "white"
    return None

def dominant(rows, x0, x1, y0, y1):
    counts = {}
    for y in range(y0, y1):
        for x in range(x0, x1):
            k = kind(rows[y][x])
            if k is not None:
                counts[k] = counts.get(k, 0) + 1
    return max(counts, key=counts.get) if counts else None, counts

failed = False
width, height, rows = frame_checks.read_png(sys.argv[1] + "/main.png")
# Virtual units to pixels: 2 each way. The title band; the rows left of label x 164; the
# values right of label x + 15.
for name, box, expected in (("the page title", (0, width, 0, 24), "gold"),
                            ("the rows", (0, 300, 100, 330), "white"),
                            ("the Language row's value", (358, width, 100, 330), "blue")):
    found, counts = dominant(rows, *box)
    print("%s: %s %s" % (name, found, counts))
    if found != expected:
        print("FAIL (colours): %s drawn %s, not %s" % (name, found, expected))
        failed = True

for page in ("video", "performance", "accessibility"):
    width, height, rows = frame_checks.read_png("%s/%s.png" % (sys.argv[1], page))
    red = [x for y in range(40, height - 40) for x in range(width // 2) if kind(rows[y][x]) == "red"]
    first = min(red) if red else -1
    print("%s: the selected label starts at x %d" % (page, first))
    if first < 2:
        print("FAIL (labels): the longest label of the %s page is cut at the screen's edge" % page)
        failed = True
sys.exit(1 if failed else 0)
PYTHON

finish "option colour"
