#!/bin/bash
# The program's audio start-up as a player meets it, on SDL's disk driver: the start-up line
# names the rate and channels the capture file then fills at in real time; a driver that
# cannot open leaves the program running silent; the negated sound switch starts nothing.
# Usage: audio_startup_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
capture=$work/capture.raw
debug=$game/debug.txt

# Starts the program with the given driver and options, waits for the game loop, runs the
# given command while it plays, then asks it to quit; sets status.
run_playing() {  # driver, command while playing, options...
    local driver=$1 while_playing=$2
    shift 2
    rm -f "$debug" "$capture"
    (cd "$work" && ulimit -f 262144 && exec env SDL_AUDIODRIVER="$driver" SDL_DISKAUDIOFILE="$capture" \
        MORVANE_NO_ERROR_BOX=1 HOME="$work" XDG_DATA_HOME="$work/data" \
        "$build/morvane" -portable -game "$game" -iwad "$iwad" -windowed "$@" \
        > /dev/null 2> "$work/stderr.txt") &
    local pid=$!
    for ((tries = 0; tries < 2400; tries++)); do
        kill -0 "$pid" 2> /dev/null || break
        grep -qs -e '- Entering game loop' "$debug" && break
        sleep 0.05
    done
    if kill -0 "$pid" 2> /dev/null; then
        $while_playing
        kill -TERM "$pid"
    fi
    wait "$pid"
    status=$?
}

size_of() { stat -c %s "$capture" 2> /dev/null || echo 0; }
now_ns() { date +%s%N; }

# The capture's growth in bytes a second over three seconds of play.
measure_growth() {
    local s1 t1 s2 t2
    s1=$(size_of); t1=$(now_ns)
    sleep 3
    s2=$(size_of); t2=$(now_ns)
    growth=$(((s2 - s1) * 1000000000 / (t2 - t1)))
}

# Disk driver, real-time pacing.
growth=0
run_playing disk measure_growth
expect_status 0 "disk driver"
line=$(grep -o 'StartupSound: Success @ [0-9]* Hz, [0-9]* channels' "$debug")
if [ -z "$line" ]; then
    echo "FAIL (disk driver): no start-up line"
    failures=$((failures + 1))
else
    rate=$(echo "$line" | awk '{print $4}')
    channels=$(echo "$line" | awk '{print $6}')
    expected=$((rate * channels * 4))
    # The disk driver paces itself with sleeps: on a loaded machine it falls a little
    # behind real time, but it can never run ahead of it.
    low=$((expected * 85 / 100))
    high=$((expected * 105 / 100))
    if [ "$growth" -lt "$low" ] || [ "$growth" -gt "$high" ]; then
        echo "FAIL (disk driver): capture grows by $growth bytes a second, expected $expected (-15% to +5%)"
        failures=$((failures + 1))
    fi
fi

# The mixing channels start after the sound effects were precached, and a start on either
# IWAD reports no sound problem as a warning (sounds a game lacks go to the debug file only)
# but the PC-speaker one of the placeholder lumps of 4 zero bytes, once each, with the line
# that names the lump.
expect_text "$debug" "StartupSound: Init 128 mixing channels" "disk driver"
for game_iwad in freedoom2.wad freedoom1.wad; do
    iwad=/usr/share/games/doom/$game_iwad
    [ -e "$iwad" ] || continue
    run_playing disk "sleep 0.5"
    expect_status 0 "$game_iwad"
    expect_text "$debug" "StartupSound: Init 128 mixing channels" "$game_iwad"
    if grep -E '^WARNING: .*(SFX|Sound|sound|PC Speaker)' "$debug" |
        grep -vF -e 'Invalid PC Speaker Sound (bad sample count)' \
            -e "SFX Loader: in DS"; then
        echo "FAIL ($game_iwad): a sound warning at start-up"
        failures=$((failures + 1))
    fi
    if [ "$(grep -cF 'Invalid PC Speaker Sound (bad sample count)' "$debug")" -gt 4 ]; then
        echo "FAIL ($game_iwad): the placeholder lumps were reported more than once"
        failures=$((failures + 1))
    fi
done
iwad=/usr/share/games/doom/freedoom2.wad

# A driver that cannot open: the program runs on without sound.
run_playing nosuchdriver "sleep 1"
expect_status 0 "no device"
expect_text "$debug" "StartupSound: Unable to initialize sound engine!" "no device"
expect_text "$debug" "- Entering game loop" "no device"
expect_no_text "$debug" "StartupSound: Success" "no device"

# The negated sound switch: nothing of the audio start-up, no capture made.
run_playing disk "sleep 0.5" -nosound
expect_status 0 "no sound"
expect_no_text "$debug" "StartupSound" "no sound"
if [ -e "$capture" ]; then
    echo "FAIL (no sound): a capture file was made"
    failures=$((failures + 1))
fi

# The sound library's own back end on a machine without a sound device: its complaints stay
# out of the terminal (they go to the debug file), and the log says once that the game runs
# silent. Where a card exists the device may open, and there is nothing to hold back.
if ! grep -qs '^ *[0-9]' /proc/asound/cards; then
    run_playing alsa "sleep 0.5"
    expect_status 0 "alsa without a device"
    if grep -F 'ALSA' "$work/stderr.txt"; then
        echo "FAIL (alsa without a device): the back end's lines reached standard error"
        failures=$((failures + 1))
    fi
    expect_count "$game/morvane.log" "the game runs silent." 1 "alsa without a device"
    expect_text "$debug" "StartupSound: Unable to initialize sound engine!" "alsa without a device"
    expect_text "$debug" "- Entering game loop" "alsa without a device"
fi

finish "audio start-up"
