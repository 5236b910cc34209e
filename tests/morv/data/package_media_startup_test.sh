#!/bin/bash
# A pk3 made here with zip and given with -file: its graphics, textures and hires files
# become images at start-up (the debug lines name each), its raw colourmap becomes a
# colourmap, an unknown image type warns, and start-up reaches the game loop.
# Usage: package_media_startup_test.sh BUILD_DIR SOURCE_DIR

set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
iwad=/usr/share/games/doom/freedoom2.wad
if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/pk3/graphics" "$work/pk3/textures" "$work/pk3/hires" "$work/pk3/colormaps"
png=$source/morv_defs/fonts/cp437.png
cp "$png" "$work/pk3/graphics/TITLEPIC.png"
cp "$png" "$work/pk3/textures/MY^WALL.png"
cp "$png" "$work/pk3/hires/STARTAN3.png"
cp "$png" "$work/pk3/hires/NOSUCH.png"
printf 'BM' > "$work/pk3/graphics/x.bmp"
head -c $((256 * 34)) /dev/zero > "$work/pk3/colormaps/FOGMAP.lmp"
(cd "$work/pk3" && zip -q -r ../media.pk3 .)

debug=$work/data/morvane/debug.txt
(cd "$work" && env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
    XDG_DATA_HOME="$work/data" bash "$source/tests/morv/run_program.sh" "$debug" \
    "$build/morvane" -iwad "$iwad" -windowed -file "$work/media.pk3" > /dev/null \
    2> "$work/stderr.txt")
status=$?
if [ "$status" != 0 ]; then
    echo "FAIL: exit status $status"
    cat "$work/stderr.txt"
    exit 1
fi
for line in '- Adding image file in MPK: graphics/TITLEPIC.png' \
    '- Adding image file in MPK: textures/MY^WALL.png' \
    '- Adding Hires substitute from MPK: hires/STARTAN3.png' \
    "HIRES replacement 'NOSUCH' has no counterpart." \
    'WARNING: Unknown image type in MPK: x.bmp' \
    '- Entering game loop...'; do
    if ! grep -qxF -- "$line" "$debug"; then
        echo "FAIL: no line '$line'"
        failures=$((failures + 1))
    fi
done
# The package's colourmap is read as colmap text before the definitions are finished.
if ! grep -qF -- "Parsing ColourMaps from: colormaps/FOGMAP.lmp" "$debug"; then
    echo "FAIL: the package colourmap was not read"
    grep -F "FOGMAP" "$debug"
    failures=$((failures + 1))
fi
if [ "$failures" != 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "package media start-up: all passed"
