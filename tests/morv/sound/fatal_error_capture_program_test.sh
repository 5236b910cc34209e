#!/bin/bash
# A fatal error in a plan whose sound goes to SDL's disk driver: the device there waits for
# the frames the main loop renders, so the shutdown of a fatal error must stop it waiting
# before it takes SDL's audio lock. Each case (a damaged DDFATK lump and a refused DEHACKED
# lump at start-up, a hub exit to no map in play) exits with status 1 and its message, well
# inside the time limit, which only a run that hangs reaches.
# Usage: fatal_error_capture_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# capture_fatal CASE MESSAGE OPTIONS...: the plan runs under the disk driver for at most 60
# seconds (a hang ends in SIGKILL).
capture_fatal() {
    local name=$1 message=$2
    shift 2
    rm -f "$game/debug.txt" "$work/capture.raw"
    (cd "$work" && ulimit -f 262144 && env SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$work/capture.raw" MORVANE_NO_ERROR_BOX=1 HOME="$work" \
        XDG_DATA_HOME="$work/data" timeout -s KILL 60 "$build/morvane" -portable -game "$game" \
        -iwad "$iwad" -windowed -testplan "$work/plan.txt" "$@" > /dev/null \
        2> "$work/stderr.txt")
    status=$?
    expect_status 1 "$name"
    expect_text "$work/stderr.txt" "$message" "$name"
}

printf 'tics 35\nquit\n' > "$work/plan.txt"

printf '<ATTACKS>\n[BROKEN_ATTACK]\nTEMPLATE = NO_SUCH_TEMPLATE;\n' > "$work/things.ddf"
make_wad "$work/ddf.wad" DDFATK "$work/things.ddf"
capture_fatal "damaged DDF lump" "Unknown attack template: 'NO_SUCH_TEMPLATE'" \
    -file "$work/ddf.wad" -warp 1

# A binary patch of the Doom 1.6 beta, which the converter refuses.
python3 -c 'import sys; open(sys.argv[1], "wb").write(
    b"Patch File for DeHackEd v2.1" + bytes([16, 3]) + bytes(1000))' "$work/beta.deh"
make_wad "$work/dehacked.wad" DEHACKED "$work/beta.deh"
capture_fatal "refused DEHACKED lump" "Failed to convert Dehacked file" \
    -file "$work/dehacked.wad" -warp 1

# A fatal error while the game runs (the device has been waiting for each tic's frames):
# a hub exit to a map that does not exist.
printf 'tics 35\nexit hub MAP99 1\ntics 35\nquit\n' > "$work/plan.txt"
capture_fatal "fatal error in play" "ExitToHub: No such map MAP99 !" -warp 1

finish "fatal error under the disk driver"
