#!/bin/bash
# Binary DeHackEd patches in the real program: a patch cut short stops the program with the
# file error of the table it ends in (status 1, not a signal), as a -file ".deh" and as a
# DEHACKED lump, naming the patch; a binary patch with a refused header stops it naming the
# reason and the patch; a whole binary patch changes the game; heights of 0 (a text patch's
# Height = 0, an all-zero binary patch) are refused and the game plays.
# Usage: dehacked_binary_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../morv/program_checks.sh" "$1" "$2"
if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# The binary layouts of release 19 and of the really old form, with zero words, cut after
# the given number of bytes: binary_patch FORM LENGTH OUT.
binary_patch() {
    python3 - "$@" <<'PYTHON'
import sys
form, length, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if form == "release19":
    head = b"Patch File for DeHackEd v2.1" + bytes([19, 4])
    body = 137 * 92 + 32 + 9 * 24 + 966 * 28 + 107 * 36 + 138 * 4
elif form == "beta":
    head = b"Patch File for DeHackEd v2.1" + bytes([16, 3])
    body = 1000
else:
    head = bytes([12, 2])
    body = 103 * 88 + 32 + 8 * 24 + 512 * 28
data = head + bytes(body)
open(path, "wb").write(data[:length])
PYTHON
}

# Release 19, cut inside frame record 100 (after things, ammo and weapons).
binary_patch release19 $((30 + 137 * 92 + 32 + 9 * 24 + 100 * 28 + 10)) "$work/frames.deh"
# The really old form, cut inside thing record 40.
binary_patch old $((2 + 40 * 88 + 6)) "$work/things.deh"
make_wad "$work/frames.wad" DEHACKED "$work/frames.deh"

# The error names the patch: the file as given, or the lump and its WAD.
for route in "$work/frames.deh:frame:$work/frames.deh" "$work/frames.wad:frame:DEHACKED in frames.wad" \
    "$work/things.deh:thing:$work/things.deh"; do
    file=${route%%:*}
    rest=${route#*:}
    table=${rest%%:*}
    patch=${rest#*:}
    case="cut $(basename "$file")"
    run -file "$file"
    expect_status 1 "$case"
    expect_text "$work/stderr.txt" "Dehacked: Error - File error reading binary $table table." \
        "$case"
    expect_text "$work/stderr.txt" "[patch $patch]" "$case"
    expect_text "$game/morvane.log" "Detected " "$case progress"
done

binary_patch beta 2000 "$work/beta.deh"
run -file "$work/beta.deh"
expect_status 1 "beta patch"
expect_text "$game/morvane.log" "- Doom 1.6 beta patches are not supported." "beta patch"
expect_text "$work/stderr.txt" "Failed to convert Dehacked file: $work/beta.deh" "beta patch"

# A whole release-19 patch of the served tables whose zombieman has 1234 hit points, as a
# DEHACKED lump: every zombieman of freedoom2's MAP01 starts with them.
"$build/tests/write_binary_patch" "$work/whole.deh"
make_wad "$work/whole.wad" DEHACKED "$work/whole.deh"
printf 'tics 3\ndump %s\nquit\n' "$work/whole.txt" > "$work/whole.plan"
run_plan "$iwad" "$work/whole.plan" -file "$work/whole.wad" -warp 1 -skill 3 -strict
expect_status 0 "whole patch"
expect_text "$game/morvane.log" "Detected binary patch file from DEHACKED v2.1" "whole patch"
healths=$(awk '$1 == "mobj" && $3 == "ZOMBIEMAN" { for (i = 4; i < NF; i++)
    if ($i == "health") print $(i + 1) }' "$work/whole.txt" | sort -u | tr '\n' ' ')
expect_equal "$healths" "1234.000 " "zombieman hit points"

# Things of no height: the player's height 0 in a text patch, and an all-zero binary patch
# (every height and width 0). The heights are refused with a warning each, and the game plays
# on.
printf 'tics 350\ndump %s\nquit\n' "$work/sizes.txt" > "$work/sizes.plan"
printf 'Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\nThing 1\nHeight = 0\n' \
    > "$work/height.deh"
binary_patch release19 100000 "$work/zero.deh"
for route in "height.deh:Line 6: bad value '0' for Height" \
    "zero.deh:Thing 1: bad value '0' for Height" "zero.deh:Thing 12: bad value '0' for Height"; do
    file=${route%%:*}
    warning=${route#*:}
    rm -f "$work/sizes.txt"
    run_plan "$iwad" "$work/sizes.plan" -file "$work/$file" -warp 1 -skill 3
    expect_status 0 "$file"
    expect_text "$work/sizes.txt" "level_time 350" "$file"
    expect_text "$game/debug.txt" "Dehacked: Warning - $warning [patch " "$file"
    expect_text "$game/debug.txt" "for Height [patch $work/$file]" "$file named"
done

finish "binary DeHackEd patch"
