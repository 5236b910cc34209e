#!/bin/bash
# The image system in the program's start-up on freedoom2: the images.ddf definitions are
# added (the definitions package's font sheet among them, without a warning), and an
# add-on's definition of an unusable file is reported and skipped.
# Usage: image_startup_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

run
expect_status 0 "plain start"
expect_text "$game/morvane.log" "Adding DDFIMAGE definitions..." "plain start"
if grep -i 'WARNING' "$game/morvane.log" | grep -qi 'image'; then
    echo "FAIL (plain start): an image warning in the log"
    failures=$((failures + 1))
fi

mkdir "$work/addon"
printf 'GIF89a0000000000000000000000' > "$game/anim.gif"
printf '<IMAGES>\n[gfx:ANIMATED]\nIMAGE_DATA = FILE:"anim.gif";\n[gfx:GONE]\nIMAGE_DATA = FILE:"gone.png";\n' \
    > "$work/addon/images.ddf"
run -file "$work/addon/images.ddf"
expect_status 0 "unusable files"
expect_text "$game/morvane.log" "WARNING: Unsupported image format in: anim.gif" "unusable files"
expect_text "$game/morvane.log" "WARNING: Unable to open image file: gone.png" "unusable files"

finish "image start-up"
