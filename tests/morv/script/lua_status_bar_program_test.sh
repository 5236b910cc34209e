#!/bin/bash
# The shipped HUD on screen, as a new player sees it: freedoom2 -warp 1 windowed at 640 x 400
# with the pixel aspect forced to 5/6 (one virtual unit is 2 x 2 pixels). Each case changes the
# player record through the test plan, waits for a marker that a small LUAHUDS (which draws
# nothing of its own) prints at tic 40, dumps the window and reads it with
# read_status_bar.py, which decodes the IWAD's patches and PLAYPAL itself.
# Usage: lua_status_bar_program_test.sh BUILD_DIR SOURCE_DIR

# A display of its own, so that no other test's window covers the one read back.
if [ -z "${MORV_STATUS_BAR_DISPLAY:-}" ]; then
    exec env MORV_STATUS_BAR_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
        bash "$0" "$@"
fi

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
reader="$source/tests/morv/script/read_status_bar.py"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

cat > "$work/marker.lua" << 'LUA'
local shipped_draw_all = draw_all
function draw_all()
    shipped_draw_all()
    if sys.gametic == 40 and not marked then
        marked = true
        sys.print(string.format("frame marker %.2f %.2f %s", hud.x_left, hud.x_right,
                                player.cur_weapon()))
    end
end
LUA
make_wad "$work/marker.wad" LUAHUDS "$work/marker.lua"

# The same with hud.render_world left out of the shipped draw_all.
sed -e '1i hud.render_world = function() end' "$work/marker.lua" > "$work/no_world.lua"
make_wad "$work/no_world.wad" LUAHUDS "$work/no_world.lua"

# capture NAME "PLAN STEPS" OPTIONS...: runs the program until the marker, dumps the window
# to $work/NAME.xwd and reads it into $work/NAME.txt; the marker line into $work/NAME.marker.
capture() {
    local name=$1 steps=$2
    shift 2
    printf 'tics 10\n%b\ntics 20\ndump %s\ntics 100000\n' "$steps" "$work/$name.dump" \
        > "$work/$name.plan"
    rm -f "$game/debug.txt" "$work/$name.xwd"
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" "$build/morvane" -portable -game "$game" \
        -iwad "$iwad" -windowed -warp 1 -testplan "$work/$name.plan" "$@" \
        > /dev/null 2> "$work/stderr.txt") &
    local pid=$!
    local tries
    for ((tries = 0; tries < 1200; tries++)); do
        grep -qs "frame marker" "$game/debug.txt" && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    sleep 0.3
    local window
    window=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | tail -1)
    [ -n "$window" ] && xwd -silent -id "$window" -out "$work/$name.xwd"
    grep -m1 "frame marker" "$game/debug.txt" > "$work/$name.marker"
    kill -TERM "$pid" 2> /dev/null
    wait "$pid"
    [ -n "${MORV_SHOW_READINGS:-}" ] && cat "$work/$name.marker" && \
        python3 "$reader" "$iwad" "$work/$name.xwd" "${scale:-2}"
    if [ ! -s "$work/$name.xwd" ]; then
        echo "FAIL ($name): no window was dumped"
        cat "$work/stderr.txt"
        failures=$((failures + 1))
        : > "$work/$name.txt"
        return
    fi
    python3 "$reader" "$iwad" "$work/$name.xwd" "${scale:-2}" > "$work/$name.txt"
}

fact() {  # name, key: the value read
    grep -m1 "^$2: " "$work/$1.txt" | sed -e "s/^$2: //"
}

expect_fact() {  # name, key, expected value (an extended regular expression)
    local value
    value=$(fact "$1" "$2")
    if ! echo "$value" | grep -qxE -- "$3"; then
        echo "FAIL ($1): $2 is '$value', expected '$3'"
        failures=$((failures + 1))
    fi
}

# The big numbers start with the ready weapon's ammunition when a weapon is ready (the
# weapon state machine raises it), then health and armour.
ready_ammo() {  # name, the dump's count of bullets
    if grep -q " none$" "$work/$1.marker"; then
        echo ""
    else
        echo "$2 "
    fi
}

run_args=(-res 640 400 -forced_pixel_aspect_ratio 0.8333333)

# ---- A fresh start ---------------------------------------------------------------------
capture fresh "" "${run_args[@]}" -file "$work/marker.wad"
bullets=$(grep -m1 '^player 0 ' "$work/fresh.dump" | sed -e 's/.* 0:\([0-9]*\)\/.*/\1/')
expect_fact fresh big "$(ready_ammo fresh "$bullets")100% 0%"
expect_fact fresh face "STFST0[012]"
expect_fact fresh stbar_match "1\.000|0\.99[0-9]"
expect_fact fresh arms "shown"
expect_fact fresh arms_lit "2"
expect_fact fresh keys ""

# ---- The bar follows the player record -------------------------------------------------
steps='player health 73\nplayer armour 1 42\nplayer ammo 1 37 200\nplayer ammo 2 8 50'
steps+='\nplayer key 1\nplayer key 6\nplayer weapon SHOTGUN'
capture record "$steps" "${run_args[@]}" -file "$work/marker.wad"
expect_fact record big "$(ready_ammo record 37)73% 42%"
expect_fact record small "37 200 / 8 50 / .*"
expect_fact record keys "STKEYS0@0 STKEYS4@1"
expect_fact record arms_lit "2 3"
expect_fact record arms_grey "4 5 6 7"
expect_fact record face "STF(ST1[012]|TL10|TR10)"
expect_fact record stbar_match "1\.000|0\.99[0-9]"

capture hurt "player health 10" "${run_args[@]}" -file "$work/marker.wad"
expect_fact hurt face "STFST4[012]"
capture god "player cheat 2" "${run_args[@]}" -file "$work/marker.wad"
expect_fact god face "STFGOD0"
capture dead "player health 0" "${run_args[@]}" -file "$work/marker.wad"
expect_fact dead face "STFDEAD0"

# In deathmatch the frags take the arms panel's place.
capture frags "" "${run_args[@]}" -deathmatch -file "$work/marker.wad"
expect_fact frags big "$(ready_ammo frags "$bullets")100% 0 0%"
expect_fact frags arms "none"

# ---- The script is the only way a level is drawn ---------------------------------------
capture no_world "" "${run_args[@]}" -file "$work/no_world.wad"
expect_fact no_world view_colours "1"
# The textured 3D view above the bar (hundreds of colours) is read here once the renderer
# draws the world view.

# ---- The full-screen layout ------------------------------------------------------------
printf '#VERSION 6\nscreen_hud\t\t1\n' > "$game/morvane.cfg"
capture full "player health 73\nplayer armour 1 42" "${run_args[@]}" -file "$work/marker.wad"
rm -f "$game/morvane.cfg"
expect_fact full big "(.* )?73% 42%( .*)?"
expect_fact full stbar_match "0\.[0-4][0-9]*"

# ---- A wide screen ---------------------------------------------------------------------
scale=3.6 capture wide "" -res 1280 720 -file "$work/marker.wad"
if ! grep -qE "frame marker -53\.3[34] 373\.3[34] " "$work/wide.marker"; then
    echo "FAIL (wide): the margins after coord_sys are: $(cat "$work/wide.marker")"
    failures=$((failures + 1))
fi
expect_fact wide black_side_columns "0"

finish "status bar program"
