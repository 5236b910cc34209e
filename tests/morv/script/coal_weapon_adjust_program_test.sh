#!/bin/bash
# hud.universal_y_adjust of a COAL HUD as the renderer meets it: the shipped COAL HUD with a
# test COALHUDS lump whose begin_level sets the variable to 10, against the same HUD with 0,
# on freedoom2 -warp 1 at 640 x 400 with the pixel aspect forced to 5/6: the value is added
# to the weapon sprite's own offset, as for the Lua HUD, so the pistol in the second
# screenshot is the first one moved up 10 units of the 200-unit view (its 336 rows: 16.8
# pixels).
# Usage: coal_weapon_adjust_program_test.sh BUILD_DIR SOURCE_DIR

if [ -z "${MORV_STATUS_BAR_DISPLAY:-}" ]; then
    exec env MORV_STATUS_BAR_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
        bash "$0" "$@"
fi

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

for adjust in 0 10; do
    echo "function begin_level() = { hud.universal_y_adjust = $adjust }" > "$work/adjust.mq"
    make_wad "$work/adjust_$adjust.wad" COALHUDS "$work/adjust.mq"
    printf 'tics 40\nscreenshot %s\nquit\n' "$work/adjust_$adjust.png" > "$work/plan.txt"
    run_plan "$iwad" "$work/plan.txt" -warp 1 -res 640 400 -forced_pixel_aspect_ratio 0.8333333 \
        -file "$work/adjust_$adjust.wad"
    expect_status 0 "adjust $adjust"
done

shift=$(python3 - "$source/tests/morv/script/read_status_bar.py" "$work/adjust_0.png" \
    "$work/adjust_10.png" << 'PYTHON'
import sys
path = sys.argv[1]
reader = {"__file__": path}
exec(compile(open(path).read().rsplit("\nmain()", 1)[0], path, "exec"), reader)
a, width, height = reader["read_shot"](sys.argv[2])
b, _, _ = reader["read_shot"](sys.argv[3])
view_bottom = height - 64  # the bar is 32 units
columns = range(width // 2 - 60, width // 2 + 60)
# The shift that carries the first picture's differing pixels onto the second's best.
best, best_matches = None, -1
for shift in range(-40, 41):
    matches = 0
    for y in range(max(0, -shift), min(view_bottom, view_bottom - shift)):
        for x in columns:
            if a[y][x] != b[y][x] and a[y][x] == b[y + shift][x]:
                matches += 1
    if matches > best_matches:
        best, best_matches = shift, matches
print(best if best_matches > 100 else "none")
PYTHON
)
case "$shift" in
    -16 | -17) ;;
    *)
        echo "FAIL (adjust): the weapon moved by $shift rows, expected 16 or 17 up"
        failures=$((failures + 1))
        ;;
esac

finish "COAL weapon adjust program"
