#!/bin/bash
# COAL HUD errors as a modder meets them, with the real program: a COALHUDS lump written
# here into a PWAD over freedoom2.wad. Calls nested past the compiler's limit and a function
# whose frame the locals stack cannot hold stop at start-up with status 1 and a message
# naming the lump and the line (a frame just under the limit runs); a string grown without
# end inside draw_all stops within the time limit with "out of string memory" and its trace,
# under a 2 GB address-space limit; and a table of run-time errors (division by zero, a
# missing native argument, a failed assert, the call-stack limit) in scripts of several
# lines and nested calls names the line of the running statement in the message and in
# every line of the trace.
# Usage: coal_errors_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# A COAL HUD lump: coal_wad NAME < script text; the lump's source name is "COALHUDS in NAME.wad".
coal_wad() {
    cat > "$work/$1.mq"
    make_wad "$work/$1.wad" COALHUDS "$work/$1.mq"
}

printf 'tics 35\nquit\n' > "$work/play.txt"

# repeat TEXT COUNT: the text COUNT times.
repeat() {
    local i
    for ((i = 0; i < $2; i++)); do printf '%s' "$1"; done
}

# ---- Compile-time limits ---------------------------------------------------------------
{
    printf 'function draw_all() =\n{\n    hud.render_world(0, 0, 320, 200)\n'
    printf '    var x = %s1\n}\n' "$(repeat 'math.floor(' 20000)"
} | coal_wad nested
run_plan "$iwad" "$work/play.txt" -warp 1 -file "$work/nested.wad"
expect_status 1 "nested calls"
expect_text "$work/stderr.txt" "COALHUDS in nested.wad:4: too deeply nested (over 256 levels)" \
    "nested calls"

# frame_wad NAME SLOTS: draw_all with a frame of SLOTS slots (one local, one temporary a line,
# and the null parameter of draw_text's size), then a line printed.
frame_wad() {
    {
        printf 'function draw_all() =\n{\n    var a\n'
        repeat $'    a = a + 1\n' $(($2 - 2))
        printf '    hud.draw_text(10, 10, "big frame")\n    sys.print("big frame ran")\n}\n'
    } | coal_wad "$1"
}
frame_wad too_big 2048
run_plan "$iwad" "$work/play.txt" -warp 1 -file "$work/too_big.wad"
expect_status 1 "frame over the limit"
expect_text "$work/stderr.txt" \
    "COALHUDS in too_big.wad:2: function draw_all needs 2048 local slots, more than 2047" \
    "frame over the limit"
expect_no_text "$game/debug.txt" "big frame ran" "frame over the limit"
frame_wad just_under 2040
run_plan "$iwad" "$work/play.txt" -warp 1 -file "$work/just_under.wad"
expect_status 0 "frame under the limit"
expect_text "$game/debug.txt" "big frame ran" "frame under the limit"

# ---- A string grown without end inside one frame -------------------------------------
coal_wad grow << 'COAL'
var s : string
function draw_all() =
{
    hud.render_world(0, 0, 320, 200)
    s = ""
    var i = 0
    while (i < 20000)
    {
        s = s + "0123456789"
        i = i + 1
    }
}
COAL
# The software renderer's threads reserve much address space: two are enough here. A
# sanitizer build keeps its own limit and needs its address space for its shadow memory.
memory_limit_kb=2097152
grep -q "^MORV_SANITIZE:BOOL=ON" "$build/CMakeCache.txt" 2> /dev/null && memory_limit_kb=unlimited
rm -f "$game/debug.txt"
(
    ulimit -v $memory_limit_kb
    cd "$work" && exec env LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" timeout 120 "$build/morvane" -portable -game "$game" \
        -iwad "$iwad" -windowed -testplan "$work/play.txt" -warp 1 -file "$work/grow.wad" \
        > /dev/null 2> "$work/stderr.txt"
)
status=$?
expect_status 1 "growing string"
expect_text "$work/stderr.txt" "out of string memory in draw_all() at COALHUDS in grow.wad:9" \
    "growing string"
expect_text "$game/debug.txt" "COAL: 1  draw_all() at COALHUDS in grow.wad:9" \
    "growing string trace"

# ---- Run-time errors name the running statement's line -------------------------------
# run_error NAME MESSAGE TRACE-LINE...: runs the lump NAME (written before); status 1, the
# message on stderr and each trace line, in order, in the debug file.
run_error() {
    local name=$1 message=$2
    shift 2
    run_plan "$iwad" "$work/play.txt" -warp 1 -file "$work/$name.wad"
    expect_status 1 "$name"
    expect_text "$work/stderr.txt" "$message" "$name message"
    expect_text "$game/debug.txt" "COAL: COAL ERROR: $message" "$name message"
    local previous="COAL: Stack Trace:" line
    for line in "$@"; do
        expect_order "$game/debug.txt" "$previous" "COAL: $line" "$name trace"
        previous="COAL: $line"
    done
}

coal_wad division << 'COAL'
var zero
function ratio(a) : float =
{
    return a /
        zero
}
function draw_all() =
{
    hud.render_world(0, 0, 320, 200)
    var r = ratio(
        2)
}
COAL
run_error division "Division by zero in ratio() at COALHUDS in division.wad:4" \
    "1  ratio() at COALHUDS in division.wad:4" "2  draw_all() at COALHUDS in division.wad:10"

# The literal is the null marker: the argument counts as left out.
coal_wad argument << 'COAL'
function label(y) =
{
    hud.draw_text(10,
        -340282346638528859811704183484516925440, "x")
}
function draw_all() =
{
    hud.render_world(0, 0, 320, 200)
    label(20)
}
COAL
run_error argument "hud.draw_text: missing argument 2 in label() at COALHUDS in argument.wad:3" \
    "1  hud.draw_text() at COALHUDS in argument.wad:3" \
    "2  label() at COALHUDS in argument.wad:3" "3  draw_all() at COALHUDS in argument.wad:9"

coal_wad assert << 'COAL'
var ready
function check() =
{
    assert (ready)
    ready = 2
}
function draw_all() =
{
    hud.render_world(0, 0, 320, 200)
    check()
}
COAL
run_error assert \
    "Assertion failed @ COALHUDS in assert.wad:4 in check() at COALHUDS in assert.wad:4" \
    "1  check() at COALHUDS in assert.wad:4" "2  draw_all() at COALHUDS in assert.wad:10"

coal_wad depth << 'COAL'
var n
function down() =
{
    n = n + 1
    down()
}
function draw_all() =
{
    hud.render_world(0, 0, 320, 200)
    down()
}
COAL
run_error depth "stack overflow in down() at COALHUDS in depth.wad:5" \
    "1  down() at COALHUDS in depth.wad:5" "94 down() at COALHUDS in depth.wad:5" \
    "95 draw_all() at COALHUDS in depth.wad:10"
expect_no_text "$game/debug.txt" "COAL: 96 " "depth trace"
expect_no_text "$game/debug.txt" "????" "depth trace"

finish "COAL errors program"
