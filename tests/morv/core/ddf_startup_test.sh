#!/bin/bash
# DDF as the program reads it: a bad definitions file stops the start-up with the reader's
# position, -strict turns a problem into a stop, -nowarn silences it, and an unknown -lang
# falls back to the first language with a warning.
# Usage: ddf_startup_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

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

finish "DDF start-up"
