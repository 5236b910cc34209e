#!/bin/bash
# RTS state through a savegame, each load in a new process: a tip on screen when the game is
# saved is on screen again after the load (its slot in the dump, its pixels in the frame
# where the same save without the tip shows none), and a saved E1M8 whose boss script still
# waits lowers the tag-666 floor to its lowest neighbour once the barons die after the load.
# Usage: rts_savegame_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
doom=/usr/share/games/doom
slots=$game/savegame

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

facts() {
    python3 "$source/tests/morv/rts/boss_map_facts.py" "$@"
}

# ---- A tip across a save and a load ------------------------------------------------------
start=$(player_start "$iwad" MAP01)
x=${start%,*}
y=${start#*,}
cat > "$work/tip.rts" << RTS
START_MAP map01
  RADIUS_TRIGGER $x $y 64
    WAIT 5T
    TIP "RTS TIP"
  END_RADIUS_TRIGGER
END_MAP
RTS
printf 'START_MAP map01\n  RADIUS_TRIGGER 0 0 64\n    WAIT 1\n  END_RADIUS_TRIGGER\nEND_MAP\n' \
    > "$work/none.rts"
printf 'tics 10\ncamera %s %s 90\ntics 1\nsave 0 "tip"\ndump %s\nquit\n' "$x" "$y" \
    "$work/PREFIX-saved.txt" > "$work/save-plan.txt"
printf 'frames 2\nscreenshot %s\ndump %s\nquit\n' "$work/PREFIX-loaded.png" \
    "$work/PREFIX-loaded.txt" > "$work/load-plan.txt"
for variant in tip none; do
    rm -rf "$slots"
    sed -e "s|PREFIX|$variant|g" "$work/save-plan.txt" > "$work/$variant-save.txt"
    sed -e "s|PREFIX|$variant|g" "$work/load-plan.txt" > "$work/$variant-load.txt"
    run_plan "$iwad" "$work/$variant-save.txt" -warp 1 -skill 3 -file "$work/$variant.rts"
    expect_status 0 "$variant: save"
    run_plan "$iwad" "$work/$variant-load.txt" -loadgame 0 -res 640 400 \
        -forced_pixel_aspect_ratio 0.8333333 -file "$work/$variant.rts"
    expect_status 0 "$variant: load"
done
saved=$(grep '^rts tip 0 ' "$work/tip-saved.txt")
expect_equal "$(grep '^rts tip 0 ' "$work/tip-loaded.txt")" "$saved" "the tip slot comes back"
expect_text "$work/tip-loaded.txt" "rts tip 0 delay" "the tip slot comes back"
expect_no_text "$work/none-loaded.txt" "rts tip " "no tip without the script"

# The loaded frames differ only where the tip stands: in the middle of the view.
python3 - "$source/tests/morv/core" "$work" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
from picture_checks import pixel, read_png

work = sys.argv[2]
width, height, plain = read_png(work + "/none-loaded.png")
_, _, shown = read_png(work + "/tip-loaded.png")
inside = outside = 0
for y in range(height * 168 // 200):
    for x in range(width):
        if pixel(plain, width, x, y) != pixel(shown, width, x, y):
            if abs(y - height // 2) <= 16 and abs(x - width // 2) <= 80:
                inside += 1
            else:
                outside += 1
print("loaded tip: %d pixels changed in the middle, %d elsewhere" % (inside, outside))
sys.exit(0 if inside >= 50 and outside == 0 else 1)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))

# ---- A saved E1M8 still ends when the barons die -----------------------------------------
freedoom1=$doom/freedoom1.wad
if [ -f "$freedoom1" ] && [ "$(facts bosses "$freedoom1" E1M8 3003)" != 0 ]; then
    read -r sector floor _ lowest _ <<< "$(facts tagged "$freedoom1" E1M8 666)"
    rm -rf "$slots"
    printf 'tics 1\nplayer cheat 2\ntics 60\nsave 0 "barons"\ndump %s\nquit\n' \
        "$work/e1m8-saved.txt" > "$work/e1m8-save.txt"
    run_plan "$freedoom1" "$work/e1m8-save.txt" -warp 18 -skill 3
    expect_status 0 "E1M8: save"
    {
        echo "tics 1"
        echo "dump $work/e1m8-loaded.txt"
        type_word "$(language_text bormidefs)"
        echo "tics 300"
        echo "dump $work/e1m8-after.txt"
        echo "quit"
    } > "$work/e1m8-load.txt"
    run_plan "$freedoom1" "$work/e1m8-load.txt" -loadgame 0
    expect_status 0 "E1M8: load"
    expect_text "$work/e1m8-loaded.txt" "current_map E1M8" "E1M8: loaded"
    if ! grep -Eq "^rts trigger .* wud [0-9]+/$(facts bosses "$freedoom1" E1M8 3003)\$" \
        "$work/e1m8-loaded.txt"; then
        echo "FAIL (E1M8: the script waits for every baron after the load)"
        grep '^rts trigger' "$work/e1m8-loaded.txt"
        failures=$((failures + 1))
    fi
    expect_equal "$(facts sector "$work/e1m8-loaded.txt" "$sector")" "$floor.000 $floor.000" \
        "E1M8: closed after the load"
    expect_equal "$(facts living "$work/e1m8-after.txt" BARON_OF_HELL)" 0 "E1M8: barons killed"
    heights=$(facts sector "$work/e1m8-after.txt" "$sector")
    expect_equal "${heights% *}" "$lowest.000" "E1M8: lowered after the load"
fi

finish "RTS savegame"
