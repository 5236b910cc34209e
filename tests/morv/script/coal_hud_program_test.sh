#!/bin/bash
# The shipped COAL HUD against the shipped Lua HUD on screen: the same plan run twice, once
# with a test PWAD whose COALHUDS lump holds one comment line (so the shipped coal_hud.mq
# draws) and once without it (the Lua HUD), windowed under the virtual display. For each
# state the status bar read back by read_status_bar.py is the same, and the bar's pixels
# are equal but for the face, which follows the real-time clock (its readings must agree in
# kind). Cases: a fresh start, a changed player record, low health, the god cheat, death,
# deathmatch frags, the full-screen layout, a wide screen with filled sides, the automap
# (the whole frame compared), and freedoom1's E1M1.
# Usage: coal_hud_program_test.sh BUILD_DIR SOURCE_DIR

if [ -z "${MORV_STATUS_BAR_DISPLAY:-}" ]; then
    exec env MORV_STATUS_BAR_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
        bash "$0" "$@"
fi

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
reader="$source/tests/morv/script/read_status_bar.py"
compare="$source/tests/morv/script/compare_band.py"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

echo '// the shipped COAL HUD' > "$work/comment.mq"
make_wad "$work/coal.wad" COALHUDS "$work/comment.mq"

# capture NAME "PLAN STEPS" OPTIONS...: runs the program until the plan's dump exists,
# dumps the window to $work/NAME.xwd and reads it into $work/NAME.txt.
capture() {
    local name=$1 steps=$2
    shift 2
    printf 'tics 10\n%b\ntics 30\ndump %s\ntics 100000\n' "$steps" "$work/$name.dump" \
        > "$work/$name.plan"
    rm -f "$game/debug.txt" "$work/$name.xwd" "$work/$name.dump"
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" "$build/morvane" -portable -game "$game" \
        -iwad "$iwad" -windowed -warp 1 -testplan "$work/$name.plan" "$@" \
        > /dev/null 2> "$work/stderr.txt") &
    local pid=$!
    local tries
    for ((tries = 0; tries < 1200; tries++)); do
        [ -s "$work/$name.dump" ] && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    sleep 0.5
    local window
    window=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | tail -1)
    [ -n "$window" ] && xwd -silent -id "$window" -out "$work/$name.xwd"
    cp "$game/debug.txt" "$work/$name.log" 2> /dev/null
    kill -TERM "$pid" 2> /dev/null
    wait "$pid"
    if [ ! -s "$work/$name.xwd" ]; then
        echo "FAIL ($name): no window was dumped"
        cat "$work/stderr.txt"
        failures=$((failures + 1))
        : > "$work/$name.txt"
        return
    fi
    python3 "$reader" "$iwad" "$work/$name.xwd" "${scale:-2}" | grep -v "^view_colours" \
        > "$work/$name.txt"
}

# both NAME "PLAN STEPS" OPTIONS...: the Lua and the COAL capture of the same plan, compared.
both() {
    local name=$1 steps=$2
    shift 2
    capture "lua_$name" "$steps" "$@"
    capture "coal_$name" "$steps" "$@" -file "$work/coal.wad"
    if ! grep -q "Starting COAL VM..." "$work/coal_$name.log" ||
        ! grep -q "Compiling: coal_hud.mq in" "$work/coal_$name.log" ||
        grep -q "morv_hud.lua" "$work/coal_$name.log"; then
        echo "FAIL ($name): the COAL run did not run the shipped COAL HUD alone"
        failures=$((failures + 1))
    fi
    # The face follows the clock: both must show a face of the same kind.
    sed -e 's/^face: STFST[0-4][012]$/face: STFST/' "$work/lua_$name.txt" > "$work/lua_$name.cmp"
    sed -e 's/^face: STFST[0-4][012]$/face: STFST/' "$work/coal_$name.txt" > "$work/coal_$name.cmp"
    if ! diff "$work/lua_$name.cmp" "$work/coal_$name.cmp" > "$work/$name.diff"; then
        echo "FAIL ($name): the bars read differently:"
        cat "$work/$name.diff"
        failures=$((failures + 1))
    fi
    local differing
    differing=$(python3 "$compare" "$work/lua_$name.xwd" "$work/coal_$name.xwd" "${scale:-2}" 32 \
        143 167)
    if [ "${differing%% *}" != "0" ]; then
        echo "FAIL ($name): $differing bar pixels differ"
        failures=$((failures + 1))
    fi
}

run_args=(-res 640 400 -forced_pixel_aspect_ratio 0.8333333)

both fresh "" "${run_args[@]}"
steps='player health 73\nplayer armour 1 42\nplayer ammo 1 37 200\nplayer ammo 2 8 50'
steps+='\nplayer key 1\nplayer key 6\nplayer weapon SHOTGUN'
both record "$steps" "${run_args[@]}"
both hurt "player health 10" "${run_args[@]}"
both god "player cheat 2" "${run_args[@]}"
both dead "player health 0" "${run_args[@]}"
both frags "" "${run_args[@]}" -deathmatch
printf '#VERSION 6\nscreen_hud\t\t1\n' > "$game/morvane.cfg"
both full "player health 73\nplayer armour 1 42" "${run_args[@]}"
rm -f "$game/morvane.cfg"
scale=3.6 both wide "" -res 1280 720
# The automap with the map's title: the whole frame is compared, the face left out.
both automap "key press Tab\ntics 5" "${run_args[@]}"
differing=$(python3 "$compare" "$work/lua_automap.xwd" "$work/coal_automap.xwd" 2 200 143 167)
if [ "${differing%% *}" != "0" ]; then
    echo "FAIL (automap): $differing pixels of the frame differ"
    failures=$((failures + 1))
fi
iwad=/usr/share/games/doom/freedoom1.wad both freedoom1 "" "${run_args[@]}"

finish "COAL HUD program"
