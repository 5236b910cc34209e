#!/bin/bash
# Things and the weapon in the first 3D frames of freedoom2 MAP01 under the virtual display
# at 1280 x 720, read back from screenshots: the pistol's READY frame where the weapon
# sprite formula puts it, a pickup 128 units ahead at the view centre, a monster seen from
# each of its eight sides showing the rotation for that side, and the screen crosshair. The
# figures come from this test's own readers of the IWAD and the shipped definitions
# (thing_frame_checks.py, frame_checks.py).
# Usage: things_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
checks="python3 $source/tests/morv/render/thing_frame_checks.py"
defs=$source/morv_defs

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# Runs a plan at 1280 x 720 to its end: run_view PLAN OPTIONS...; sets status.
run_view() {
    local plan=$1
    shift
    run_plan "$iwad" "$plan" -width 1280 -height 720 -warp 1 -skill 2 "$@"
}

at_least() {  # value, limit, case
    if ! python3 -c "import sys; sys.exit(0 if float('$1') >= float('$2') else 1)"; then
        echo "FAIL ($3): $1 is below $2"
        failures=$((failures + 1))
    fi
}

at_most() {  # value, limit, case
    if ! python3 -c "import sys; sys.exit(0 if float('$1') <= float('$2') else 1)"; then
        echo "FAIL ($3): $1 is above $2"
        failures=$((failures + 1))
    fi
}

# One run: a pickup 128 units ahead, a monster from its eight sides, then back at the start
# the pistol raised and still, and the crosshair frames.
read -r x y z angle lump floor <<< "$($checks item-camera "$iwad" "$defs" MAP01)"
mkdir -p "$game/crosshairs"
$checks crosshair-png "$game/crosshairs/cross.png"
start=$(player_start "$iwad" MAP01)
{
    echo "tics 1"
    printf 'camera %s %s %s %s\nframes 3\nscreenshot %s\ndump %s\n' "$x" "$y" "$z" "$angle" \
        "$work/item.png" "$work/item_dump.txt"
    side=0
    while read -r x y z angle; do
        side=$((side + 1))
        printf 'camera %s %s %s %s\nframes 2\nscreenshot %s\ndump %s\n' "$x" "$y" "$z" \
            "$angle" "$work/side$side.png" "$work/side$side.txt"
    done <<< "$($checks monster-cameras "$iwad" "$defs" MAP01)"
    cat << PLAN
camera ${start%,*} ${start#*,} 90
tics 40
frames 3
screenshot $work/weapon.png
dump $work/weapon_dump.txt
console crosshair_image cross
frames 2
screenshot $work/cross_on.png
console crosshair_size 0.05
frames 2
screenshot $work/cross_tiny.png
console crosshair_size 16
console crosshair_image nothere
frames 2
screenshot $work/cross_unknown.png
console crosshair_image cross
player health 0
frames 2
screenshot $work/cross_dead.png
quit
PLAN
} > "$work/plan.txt"
run_view "$work/plan.txt"
expect_status 0 "things frames"

# The pickup, a sprite of one rotation, at the view centre.
read -r coverage error <<< "$($checks item-check "$iwad" "$lump" "$floor" "$work/item_dump.txt" "$work/item.png")"
at_least "$coverage" 0.85 "item $lump at the view centre"
at_most "$error" 0.03 "item $lump chromaticity"
things=$(sed -n -e 's/^frame units .* things \([0-9]*\)$/\1/p' "$work/item_dump.txt")
at_least "${things:-0}" 1 "things counted in the frame statistics"

# The monster: from side k (rotation 1 straight ahead) the closest picture is rotation k.
for side in 1 2 3 4 5 6 7 8; do
    chosen=$($checks closest-rotation "$iwad" "$defs" MAP01 "$work/side$side.txt" \
        "$work/side$side.png")
    if [ "$chosen" != "$side" ]; then
        echo "FAIL (monster side $side): the closest rotation picture is $chosen"
        failures=$((failures + 1))
    fi
done

# The pistol's READY frame fills the rectangle of the weapon sprite formula.
read -r coverage error <<< "$($checks weapon-ready "$iwad" "$defs" PISTOL "$work/weapon_dump.txt" "$work/weapon.png")"
at_least "$coverage" 0.85 "weapon READY frame texels shown in place"
at_most "$error" 0.03 "weapon READY frame chromaticity"

# The crosshair: a picture of the home folder's "crosshairs" folder, drawn additively at
# the view centre only; none at size 0.05, none for an unknown name, none when dead.
half=$(python3 -c "print(round(720 * 16 / 640.0))")
read -r inside outside <<< "$($checks brighter "$work/cross_on.png" "$work/weapon.png" "$work/weapon_dump.txt" "$half")"
at_least "$inside" 40 "crosshair brightens the view centre"
at_most "$outside" 0 "crosshair only at the view centre"
for shot in tiny unknown dead; do
    read -r inside outside <<< "$($checks brighter "$work/cross_$shot.png" "$work/weapon.png" "$work/weapon_dump.txt" "$half")"
    at_most "$inside" 0 "no crosshair ($shot)"
done

finish "things frame"
