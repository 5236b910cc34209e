#!/bin/bash
# MIDI start-up as a player meets it: the program finds the Default SoundFont (the SNDFONT
# entry of its definitions folder) and starts MIDI; a user SoundFont folder is made in the
# home folder; a midi_soundfont that is gone falls back to Default; -nomusic starts no MIDI.
# Usage: midi_startup_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
debug=$game/debug.txt

if [ ! -e "$source/morv_defs/SNDFONT.sf2" ]; then
    echo "FAIL: the build laid no SNDFONT.sf2 into morv_defs"
    exit 1
fi

# Starts the program, waits for the game loop, then asks it to quit.
run_to_game_loop() {  # options...
    rm -f "$debug"
    (cd "$work" && ulimit -f 262144 && exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/capture.raw" \
        MORVANE_NO_ERROR_BOX=1 HOME="$work" XDG_DATA_HOME="$work/data" \
        "$build/morvane" -portable -game "$game" -iwad "$iwad" -windowed "$@" \
        > /dev/null 2> "$work/stderr.txt") &
    local pid=$!
    for ((tries = 0; tries < 2400; tries++)); do
        kill -0 "$pid" 2> /dev/null || break
        grep -qs -e '- Entering game loop' "$debug" && break
        sleep 0.05
    done
    kill -TERM "$pid" 2> /dev/null
    wait "$pid"
    status=$?
}

run_to_game_loop
expect_status 0 "Default SoundFont"
expect_text "$debug" "Initializing MIDI..." "Default SoundFont"
expect_no_text "$debug" "MIDI: Initialization failure." "Default SoundFont"
if [ ! -d "$game/soundfont" ]; then
    echo "FAIL (Default SoundFont): no soundfont folder made in the home folder"
    failures=$((failures + 1))
fi

run_to_game_loop -midi_soundfont gone
expect_status 0 "lost SoundFont"
expect_text "$debug" "MIDI: Cannot find previously used soundfont gone, falling back to default!" \
    "lost SoundFont"
expect_no_text "$debug" "MIDI: Initialization failure." "lost SoundFont"

run_to_game_loop -nomusic
expect_status 0 "no music"
expect_no_text "$debug" "Initializing MIDI..." "no music"

finish "MIDI start-up"
