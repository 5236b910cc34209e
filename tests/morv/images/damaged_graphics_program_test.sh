#!/bin/bash
# Damaged and hostile graphics in a PWAD over freedoom2.wad, in the running program (the
# PWADs are written by damaged_graphics.py):
# - TEXTURE1 entries of undrawable sizes (a negative width or height, 32767 x 32767, a zero
#   height) on every wall of MAP01: each warns naming the texture and its lump, is missing
#   like any missing texture, and the level plays.
# - A TEXTURE1 directory entry that points past the lump: a warning naming the entry and
#   the lump; the lump's good entries stay, and the level plays.
# - A TITLEPIC whose column offsets point past its end: a warning naming the lump and the
#   file; the title shows the rest of the picture, and -warp 1 plays.
# - A TITLEPIC that is a PNG cut in the middle: left out with a warning naming it.
# - A SKY1 of 8288 x 12544 in TEXTURE1: refused with a warning naming it (past 8192 a side),
#   and MAP01 plays under the missing sky, its peak memory within 300 MB of a run whose SKY1
#   is 256 x 128 (composing the giant one took 740 MB).
# Usage: damaged_graphics_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: freedoom2.wad is not installed"
    exit 0
fi

plan_timeout=60  # memory that the pictures corrupt may hang the program instead of ending it
printf 'tics 35\nframes 3\ndump %s\nquit\n' "$work/dump.txt" > "$work/plan.txt"
play() {  # kind, options...
    local kind=$1
    shift
    python3 "$source/tests/morv/images/damaged_graphics.py" "$iwad" "$kind" "$work/$kind.wad"
    rm -f "$work/dump.txt"
    run_plan "$iwad" "$work/plan.txt" -file "$work/$kind.wad" -skill 2 "$@"
}
expect_played() {  # case
    expect_status 0 "$1"
    expect_text "$work/dump.txt" "level_time 35" "$1"
}

play textures -warp 1
expect_played "undrawable sizes"
for size in "BADNEGW' in TEXTURE1 in textures.wad has a bad size (-64 x 128)" \
    "BADNEGH' in TEXTURE1 in textures.wad has a bad size (64 x -128)" \
    "BADHUGE' in TEXTURE1 in textures.wad has a bad size (32767 x 32767)" \
    "BADZERO' in TEXTURE1 in textures.wad has a bad size (64 x 0)"; do
    expect_line "$game/debug.txt" "WARNING: InitializeTextures: Texture '$size" "undrawable sizes"
done
expect_no_text "$game/debug.txt" "GOODTEX' in TEXTURE1" "undrawable sizes"

play directory -warp 1
expect_played "texture directory"
expect_line "$game/debug.txt" \
    "WARNING: InitializeTextures: bad texture directory entry 3 in TEXTURE1 in directory.wad" \
    "texture directory"
# The entries after the bad one are read as usual.
expect_text "$game/debug.txt" "Texture 'BADZERO' in TEXTURE1 in directory.wad" "texture directory"

for options in "" "-warp 1"; do
    play title $options
    expect_status 0 "damaged title picture $options"
    expect_line "$game/debug.txt" \
        "WARNING: The picture TITLEPIC in title.wad is drawn without its damaged columns." \
        "damaged title picture $options"
done
expect_played "damaged title picture, warped"

play png
expect_status 0 "cut PNG title picture"
expect_line "$game/debug.txt" "WARNING: The picture TITLEPIC in png.wad is left out." \
    "cut PNG title picture"

# A run of the plan that sets status and peak, its peak resident kilobytes.
run_with_peak() {  # kind
    python3 "$source/tests/morv/images/damaged_graphics.py" "$iwad" "$1" "$work/$1.wad"
    rm -f "$work/dump.txt"
    (cd "$work" && env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" /usr/bin/time -f %M -o "$work/peak.txt" timeout 120 \
        "$build/morvane" -portable -game "$game" -iwad "$iwad" -windowed -testplan \
        "$work/plan.txt" -file "$work/$1.wad" -skill 2 -warp 1 > /dev/null 2> "$work/stderr.txt")
    status=$?
    peak=$(tail -n 1 "$work/peak.txt")
}
run_with_peak plainsky
expect_played "plain sky"
plain_peak=$peak
run_with_peak sky
expect_played "giant sky"
sky_peak=$peak
expect_line "$game/debug.txt" "WARNING: InitializeTextures: Texture 'SKY1' in TEXTURE1 in sky.wad \
is too large (8288 x 12544, at most 8192 a side)" "giant sky"
if [ "$sky_peak" -gt $((plain_peak + 300 * 1024)) ]; then
    echo "FAIL (giant sky): peak memory $sky_peak KB, a plain sky's $plain_peak KB"
    failures=$((failures + 1))
fi

finish "damaged-graphics"
