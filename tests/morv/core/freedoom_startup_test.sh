#!/bin/bash
# Both Freedoom IWADs start with the shipped definitions and base folders up to the game
# loop, also with -strict, logging the flat, texture and sprite set-up, and nothing but the
# first-run configuration lines warns on the way.
# Usage: freedoom_startup_test.sh BUILD_DIR SOURCE_DIR

set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for iwad in freedoom1 freedoom2; do
    path=/usr/share/games/doom/$iwad.wad
    if [ ! -f "$path" ]; then
        echo "SKIP: $path is not installed"
        continue
    fi
    for strict in "" "-strict"; do
        debug=$work/data/morvane/debug.txt
        (cd "$work" && env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
            XDG_DATA_HOME="$work/data" bash "$source/tests/morv/run_program.sh" "$debug" \
            "$build/morvane" -iwad "$path" -windowed $strict > /dev/null 2> "$work/stderr.txt")
        status=$?
        case="$iwad $strict"
        if [ "$status" != 0 ]; then
            echo "FAIL ($case): exit status $status"
            cat "$work/stderr.txt"
            failures=$((failures + 1))
            continue
        fi
        if ! grep -qF -- '- Entering game loop' "$debug"; then
            echo "FAIL ($case): the game loop was not reached"
            failures=$((failures + 1))
        fi
        for line in 'InitializeFlats...' 'Initializing Textures...' \
            'InitializeSprites: Finding sprite patches'; do
            if ! grep -qxF -- "$line" "$debug"; then
                echo "FAIL ($case): no line '$line'"
                failures=$((failures + 1))
            fi
        done
        # A fresh home folder has no configuration yet: its two lines are the only warnings
        # a new player may see (autoload folders that were never made are skipped quietly).
        # The sound cache also names, once each, the placeholder sound lumps of 4 zero bytes
        # (a PC-speaker lump of no tones) that freedoom2.wad holds, each with the line that
        # names the lump.
        others=$(grep 'WARNING' "$debug" | grep -v -e 'config file' -e 'Resetting config' \
            -e 'Invalid PC Speaker Sound (bad sample count)' \
            -e 'SFX Loader: in DS[A-Z]* in freedoom2.wad')
        if [ -n "$others" ]; then
            echo "FAIL ($case): unexpected warnings:"
            echo "$others"
            failures=$((failures + 1))
        fi
    done
done

if [ "$failures" != 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "freedoom start-up: all passed"
