#!/bin/bash
# DDF as the program reads it: a bad definitions file stops the start-up with the reader's
# position, -strict turns a problem into a stop, -nowarn silences it, and an unknown -lang
# falls back to the first language with a warning.
# Usage: ddf_startup_test.sh BUILD_DIR SOURCE_DIR

set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
iwad=/usr/share/games/doom/freedoom2.wad
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

game=$work/game
mkdir "$game"
ln -s "$source/morv_defs" "$game/morv_defs"
ln -s "$source/morv_base" "$game/morv_base"

# Runs the program in the portable game folder with the given options; sets status and
# leaves stderr in $work/stderr.txt and the log in $game/morvane.log.
run() {
    rm -f "$game/morvane.log"
    (cd "$work" && env SDL_AUDIODRIVER=dummy \
        MORVANE_NO_ERROR_BOX=1 HOME="$work" XDG_DATA_HOME="$work/data" \
        bash "$source/tests/morv/run_program.sh" "$game/debug.txt" \
        "$build/morvane" -portable -game "$game" -iwad "$iwad" -windowed "$@" \
        > /dev/null 2> "$work/stderr.txt")
    status=$?
}

expect_status() {
    if [ "$status" != "$1" ]; then
        echo "FAIL ($2): exit status $status, expected $1"
        cat "$work/stderr.txt"
        failures=$((failures + 1))
    fi
}

expect_text() {  # file, text, case
    if ! grep -qF -- "$2" "$1"; then
        echo "FAIL ($3): '$2' not found in $1"
        failures=$((failures + 1))
    fi
}

expect_no_text() {
    if grep -qF -- "$2" "$1"; then
        echo "FAIL ($3): '$2' found in $1"
        failures=$((failures + 1))
    fi
}

# The shipped definitions read without a single problem.
run -strict
expect_status 0 "shipped definitions"

mkdir "$work/broken"
printf '<PLAYLISTS>\n[1]\nMUSICINFO = MUS;\n' > "$work/broken/playlist.ddf"
run -file "$work/broken/playlist.ddf"
expect_status 1 "broken file"
expect_text "$work/stderr.txt" "DDFMusicParseInfo: Premature end of music info" "broken file"
expect_text "$work/stderr.txt" "Error occurred near line 3 of DDFPLAY" "broken file"
expect_text "$work/stderr.txt" "Error occurred in entry: [1]" "broken file"
expect_text "$work/stderr.txt" "Line contents: MUSICINFO = MUS;" "broken file"

mkdir "$work/odd"
printf '<PLAYLISTS>\n[1]\nTEMPO = 3;\n' > "$work/odd/playlist.ddf"
run -file "$work/odd/playlist.ddf"
expect_status 0 "problem"
expect_text "$game/morvane.log" "Parsing Playlists from: $work/odd/playlist.ddf" "problem"
expect_text "$game/morvane.log" "WARNING: Unknown playlist.ddf command: TEMPO" "problem"
expect_text "$game/morvane.log" "  problem occurred near line 3 of DDFPLAY" "problem"

run -strict -file "$work/odd/playlist.ddf"
expect_status 1 "strict"
expect_text "$work/stderr.txt" "Unknown playlist.ddf command: TEMPO" "strict"
expect_text "$work/stderr.txt" "Error occurred in entry: [1]" "strict"

run -nowarn -file "$work/odd/playlist.ddf"
expect_status 0 "nowarn"
expect_no_text "$game/morvane.log" "Unknown playlist.ddf command" "nowarn"

run -lang KLINGON
expect_status 0 "lang"
expect_text "$game/morvane.log" "WARNING: Invalid language: 'KLINGON'" "lang"

if [ "$failures" != 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all DDF start-up cases passed"
