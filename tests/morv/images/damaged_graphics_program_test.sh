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

finish "damaged-graphics"
