#!/bin/bash
# The console, the title sequence and screenshots in the real program under the virtual
# display at 640 x 400 with the pixel aspect forced to 5/6 (one virtual unit is 2 x 2 pixels):
# typed lines through the autopilot's console step and real key events, screenshots compared
# with the lumps as picture_checks.py decodes them with PLAYPAL, map changes read from game
# dumps, the periodic screenshots of -screenshot and an unwritable screenshot folder.
# Usage: console_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
pictures="$source/tests/morv/core/picture_checks.py"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# Runs a plan to its end: run_plan PLAN OPTIONS...; sets status.
# The IWAD is $wad (freedoom2 unless a case changes it) at 640 x 400 unless options change it.
wad=$iwad
run_plan() {
    local plan=$1
    shift
    rm -f "$game/debug.txt"
    (cd "$work" && env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" timeout 300 "$build/morvane" -portable -game "$game" \
        -iwad "$wad" -windowed -res 640 400 -forced_pixel_aspect_ratio 0.8333333 \
        -testplan "$plan" "$@" > /dev/null 2> "$work/stderr.txt")
    status=$?
}

expect_match() {  # file, pattern, case
    if ! grep -qE -- "$2" "$1"; then
        echo "FAIL ($3): nothing matches '$2' in $1"
        failures=$((failures + 1))
    fi
}

expect_picture() {  # case, picture_checks arguments...
    local name=$1
    shift
    if ! python3 "$pictures" "$@"; then
        echo "FAIL ($name)"
        failures=$((failures + 1))
    fi
}

shots=$game/screenshot

# Typed lines, completion, map changes and quitting.
cat > "$work/lines.plan" << EOF
tics 40
console version
console showvars -l grab
console cat ../x
console cat /etc/passwd
console screenshot
tics 2
key press \`
tics 14
key press s
key press h
key press o
key press w
key press c
key press Tab
key press Enter
key press F1
tics 2
key press Escape
tics 14
console map MAP99
tics 3
dump $work/after_map99.txt
console map MAP02
tics 40
dump $work/after_map02.txt
console quit now
tics 5
EOF
rm -rf "$shots"
rm -f "$game/morvane.cfg"
run_plan "$work/lines.plan"
expect_status 0 "quit now"
debug=$game/debug.txt
expect_line "$debug" "Morvane v1.53" "version"
expect_match "$debug" '^  grab_mouse +"1" \(1\)$' "showvars -l"
expect_line "$debug" "Path traversal with .. is not allowed!" "cat ../x"
expect_line "$debug" "Absolute path /etc/passwd not allowed!" "cat /etc/passwd"
expect_line "$debug" "Console Commands:" "showc and Tab complete showcmds"
expect_line "$debug" "Exiting..." "quit now"
[ -f "$game/morvane.cfg" ] || { echo "FAIL (quit now): no morvane.cfg"; failures=$((failures + 1)); }
expect_line "$work/after_map99.txt" "game_state 1" "map MAP99 keeps the title"
expect_line "$work/after_map02.txt" "current_map MAP02" "map MAP02"
expect_line "$work/after_map02.txt" "game_state 2" "map MAP02"
if [ "$(python3 "$pictures" size "$shots/shot01.png")" != "640 400 srgba" ]; then
    echo "FAIL (screenshot size): $(python3 "$pictures" size "$shots/shot01.png")"
    failures=$((failures + 1))
fi
# The console closed: TITLEPIC's top rows, doubled, at the top of the shot.
expect_picture "title screenshot" title "$shots/shot01.png" "$iwad" TITLEPIC 0 20
# F1 in the open console: the top 3/5 TITLEPIC darkened by the backdrop, the rest unchanged.
expect_picture "console screenshot" console "$shots/shot02.png" "$iwad" TITLEPIC

# With shot01, shot02 and shot04 present the next one is shot03.png.
touch "$shots/shot04.png"
printf 'tics 5\nconsole screenshot\ntics 2\nquit\n' > "$work/third.plan"
run_plan "$work/third.plan"
[ -s "$shots/shot03.png" ] || { echo "FAIL (shot03): not written"; failures=$((failures + 1)); }

# The title sequence: CREDIT 385 tics after TITLEPIC, then TITLEPIC again.
cat > "$work/title.plan" << EOF
tics 100
console screenshot
tics 390
console screenshot
tics 390
console screenshot
tics 2
quit
EOF
rm -rf "$shots"
run_plan "$work/title.plan"
expect_picture "title page 1" title "$shots/shot01.png" "$iwad" TITLEPIC 0 200
expect_picture "title page 2" title "$shots/shot02.png" "$iwad" CREDIT 0 200
expect_picture "title page 3" title "$shots/shot03.png" "$iwad" TITLEPIC 0 200
if python3 "$pictures" title "$shots/shot02.png" "$iwad" TITLEPIC 0 200 > /dev/null; then
    echo "FAIL (title pages): CREDIT looks like TITLEPIC"
    failures=$((failures + 1))
fi

# freedoom1: TITLEPIC, CREDIT and HELP2 for 170 tics each, then the next episode's pages.
freedoom1=/usr/share/games/doom/freedoom1.wad
if [ -f "$freedoom1" ]; then
    printf 'tics 60\nconsole screenshot\n' > "$work/episodes.plan"
    for page in 2 3 4; do printf 'tics 170\nconsole screenshot\n' >> "$work/episodes.plan"; done
    printf 'tics 2\nquit\n' >> "$work/episodes.plan"
    rm -rf "$shots"
    wad=$freedoom1
    run_plan "$work/episodes.plan"
    wad=$iwad
    expect_picture "freedoom1 page 1" title "$shots/shot01.png" "$freedoom1" TITLEPIC 0 200
    expect_picture "freedoom1 page 2" title "$shots/shot02.png" "$freedoom1" CREDIT 0 200
    expect_picture "freedoom1 page 3" title "$shots/shot03.png" "$freedoom1" HELP2 0 200
    expect_picture "freedoom1 next episode" title "$shots/shot04.png" "$freedoom1" TITLEPIC 0 200
fi

# The quit screen in the console: each blank cell in its attribute's background colour.
printf 'tics 5\nkey press `\ntics 14\nconsole endoom\nkey press F1\ntics 2\nquit\n' \
    > "$work/endoom.plan"
rm -rf "$shots"
run_plan "$work/endoom.plan"
expect_picture "endoom in the console" endoom "$shots/shot01.png" "$iwad"

# title_scaling 1 on a wide window: the blurred picture fills the side borders.
printf 'tics 5\nconsole screenshot\ntics 2\nquit\n' > "$work/wide.plan"
rm -rf "$shots"
run_plan "$work/wide.plan" -res 1280 720 -forced_pixel_aspect_ratio 1 -title_scaling 1
expect_picture "title_scaling borders" borders "$shots/shot01.png"

# One screenshot per 35 level tics, without messages.
rm -rf "$shots"
printf 'tics 106\nquit\n' > "$work/interval.plan"
run_plan "$work/interval.plan" -warp 1 -screenshot 35
count=$(ls "$shots" 2> /dev/null | wc -l)
if [ "$count" -lt 3 ] || [ "$count" -gt 4 ]; then
    echo "FAIL (-screenshot 35): $count files"
    failures=$((failures + 1))
fi
if grep -q "Captured to file" "$game/debug.txt"; then
    echo "FAIL (-screenshot 35): periodic shots print messages"
    failures=$((failures + 1))
fi

# An unwritable screenshot folder: the message, and play goes on.
rm -rf "$shots"
mkdir "$shots"
chmod 555 "$shots"
printf 'tics 5\nconsole screenshot\ntics 2\nconsole version\nquit\n' > "$work/denied.plan"
run_plan "$work/denied.plan"
chmod 755 "$shots"
expect_status 0 "unwritable screenshot folder"
if [ "$(id -u)" != 0 ]; then
    expect_line "$game/debug.txt" "Error saving file: $shots/shot01.png" "unwritable folder"
fi
expect_line "$game/debug.txt" "Morvane v1.53" "play goes on"

# A new user at the real window: keys typed with xdotool, the window captured with import.
if command -v xdotool > /dev/null && command -v import > /dev/null && command -v Xvfb > /dev/null; then
    # A display of its own: typed keys go to the window under the keyboard focus, which the
    # windows of tests running beside this one would otherwise take.
    shared_display=${DISPLAY:-}
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
    xvfb_pid=$!
    for ((tries = 0; tries < 100; tries++)); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    export DISPLAY=:$(cat "$work/display")
    rm -f "$game/debug.txt" "$game/morvane.cfg"
    # exec: $! is the program itself, whose window the search finds by its process id even
    # while other tests' windows share the display.
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" "$build/morvane" -portable -game "$game" -iwad "$iwad" \
        -windowed -res 640 400 -forced_pixel_aspect_ratio 0.8333333 \
        > /dev/null 2> "$work/stderr.txt") &
    pid=$!
    for ((tries = 0; tries < 600; tries++)); do
        grep -qs -e '- Entering game loop' "$game/debug.txt" && break
        sleep 0.1
    done
    sleep 1
    window=""
    for ((tries = 0; tries < 100; tries++)); do
        window=$(xdotool search --pid "$pid" 2> /dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    xdotool key --window "$window" grave
    sleep 1  # the 12-tic slide
    xdotool type --window "$window" --delay 30 "version"
    xdotool key --window "$window" Return
    sleep 0.5
    import -window "$window" "$work/typed.png"
    xdotool type --window "$window" --delay 30 "quit now"
    xdotool key --window "$window" Return
    for ((tries = 0; tries < 300; tries++)); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2> /dev/null && kill -KILL "$pid"
    wait "$pid"
    status=$?
    expect_status 0 "typed quit now"
    expect_line "$game/debug.txt" "Morvane v1.53" "typed version"
    [ -f "$game/morvane.cfg" ] || { echo "FAIL (typed quit now): no morvane.cfg"; failures=$((failures + 1)); }
    expect_picture "typed console capture" console "$work/typed.png" "$iwad" TITLEPIC
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
    export DISPLAY=$shared_display
fi

finish "console, title sequence and screenshots"
