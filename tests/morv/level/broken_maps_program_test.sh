#!/bin/bash
# A PWAD of broken maps (written by broken_maps.py from freedoom2's MAP01) in the running
# program: each map gives its own clear message, and the IWAD's other maps stay playable.
# - MAP01, a line naming a missing sidedef: the warning names the line; the level plays.
# - MAP02, a sector with no lines: the level plays.
# - MAP03, no THINGS lump: the loader finds the lumps by their places after the marker, so the
#   program stops at the first of the shifted lumps with a "Bad WAD" message naming the map.
# - MAP04, a TEXTMAP cut in the middle: the node builder's warning at the first start-up
#   with the PWAD, then the level's own fatal message when it is asked for, which says the
#   text is cut and where it ends.
# - MAP05 of the IWAD, with the broken PWAD loaded, plays.
# - MAP06, every vertex at one point: the node builder skips it with a warning naming the
#   map and the file, so the other maps and the title still start; warped to, it stops with
#   the loader's message naming it.
# Usage: broken_maps_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: freedoom2.wad is not installed"
    exit 0
fi

broken=$work/broken.wad
python3 "$source/tests/morv/level/broken_maps.py" "$iwad" "$broken"
printf 'tics 35\ndump %s\nquit\n' "$work/dump.txt" > "$work/plan.txt"

play() {  # map number
    rm -f "$work/dump.txt"
    run_plan "$iwad" "$work/plan.txt" -file "$broken" -warp "$1" -skill 2
}

expect_played() {  # map name, case
    expect_status 0 "$2"
    expect_text "$work/dump.txt" "current_map $1" "$2"
    expect_text "$work/dump.txt" "level_time 35" "$2"
}

play 1
expect_played MAP01 "missing side"
expect_text "$game/debug.txt" "Bad WAD: level MAP01 linedef #0 has bad RIGHT side." "missing side"
# The first start with the PWAD builds the nodes of all its maps.
expect_text "$game/debug.txt" "VXBSP: Malformed TEXTMAP lump" "cut TEXTMAP"
expect_line "$game/debug.txt" \
    "WARNING: VXBSP: Level MAP06 in $broken is skipped: no nodes are built for it." \
    "degenerate map"

play 2
expect_played MAP02 "sector without lines"

play 3
expect_status 1 "no THINGS"
expect_text "$work/stderr.txt" "Bad WAD: level MAP03 missing VERTEXES." "no THINGS"

play 4
expect_status 1 "cut TEXTMAP"
expect_text "$work/stderr.txt" "Malformed TEXTMAP lump: unclosed block" "cut TEXTMAP"
expect_text "$work/stderr.txt" "The TEXTMAP of level MAP04 is cut short: it ends at line" \
    "cut TEXTMAP"

play 5
expect_played MAP05 "the IWAD's map"
expect_no_text "$game/debug.txt" "Bad WAD" "the IWAD's map"

# Warped to, the degenerate map stops with the loader's message naming it: it never takes the
# nodes of the IWAD's map of the same name.
play 6
expect_status 1 "degenerate map played"
expect_text "$work/stderr.txt" "Internal error: missing XGL nodes." "degenerate map played"
expect_text "$work/stderr.txt" "The node builder made no nodes for level MAP06 of $broken." \
    "degenerate map played"

# Only the title: the degenerate map costs nothing while it is not played.
rm -f "$work/dump.txt"
run_plan "$iwad" "$work/plan.txt" -file "$broken"
expect_status 0 "title with a degenerate map"
expect_text "$work/dump.txt" "level_time" "title with a degenerate map"

finish "broken-map"
