#!/bin/bash
# Shared pieces of the whole-game plans, sourced (not run) after program_checks.sh:
# the maps of an IWAD in directory order, and a scripted walk with fire that depends only
# on the tic number, so that a plan can play tics FIRST..LAST in one run and the rest in a
# later one (after a load) and press exactly what one uninterrupted run would.
#
#   iwad_maps WAD              the map names, one a line (ExMy or MAPxx markers)
#   movement_steps FIRST LAST  plan steps for tics FIRST..LAST-1 (both multiples of 35);
#                              first re-presses what is held at FIRST, ends with all keys up
#   god_mode                   once the level is there, the console player cannot be hurt
#   kill_cheat                 the kill cheat typed as keys
#   walk X Y ANGLE TICS [KEY]  stand at X Y facing ANGLE and walk forward for TICS tics, with
#                              KEY (such as Mouse1) held too

iwad_maps() {  # wad
    python3 - "$1" << 'PYTHON'
import re, struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
for i in range(count):
    name = struct.unpack_from("<8s", data, directory + i * 16 + 8)[0].rstrip(b"\0").decode()
    if re.fullmatch(r"E\dM\d|MAP\d\d", name):
        print(name)
PYTHON
}

# The walk is a cycle of four 35-tic blocks: forward with fire; forward turning left for
# the block's first 8 tics; back with fire; forward turning right for its first 8 tics.
# Turning keys are pressed for whole short spans so that no turn is held across a block.
kMovementBlock=35

movement_block_keys() {  # block number: the keys held through the block, "|" between them
    case $(($1 % 4)) in
        0) echo "Up Arrow|Mouse1" ;;
        1) echo "Up Arrow" ;;
        2) echo "Down Arrow|Mouse1" ;;
        3) echo "Up Arrow" ;;
    esac
}

movement_block_turn() {  # block number: the turning key of the block's first 8 tics, or none
    case $(($1 % 4)) in
        1) echo "Left Arrow" ;;
        3) echo "Right Arrow" ;;
        *) echo none ;;
    esac
}

movement_steps() {  # first tic, last tic
    local block key turn held
    for ((block = $1 / kMovementBlock; block < $2 / kMovementBlock; block++)); do
        held=$(movement_block_keys "$block")
        IFS='|' read -r -a keys <<< "$held"
        for key in "${keys[@]}"; do echo "key down $key"; done
        turn=$(movement_block_turn "$block")
        if [ "$turn" != none ]; then
            echo "key down $turn"
            echo "tics 8"
            echo "key up $turn"
            echo "tics $((kMovementBlock - 8))"
        else
            echo "tics $kMovementBlock"
        fi
        for key in "${keys[@]}"; do echo "key up $key"; done
    done
}

god_mode() {
    echo "tics 1"
    echo "player cheat 2"
}

kill_cheat() {
    type_word "$(language_text bormidefs)"
}

# The key goes down again every tic: when another program's window takes the focus (the
# tests share one display), the program lets go of every held key.
walk() {  # x, y, angle, tics, another key held
    local tic
    echo "camera $1 $2 $3"
    for ((tic = 0; tic < $4; tic++)); do
        echo "key down Up Arrow"
        [ -n "${5:-}" ] && echo "key down $5"
        echo "tics 1"
    done
    echo "key up Up Arrow"
    [ -n "${5:-}" ] && echo "key up $5"
    return 0
}
