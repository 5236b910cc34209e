#!/bin/bash
# Weapon states that name an attack other than the weapon's own, in the game on freedoom2
# MAP01: an add-on's pistol whose attack states SHOOT(PLAYER_MISSILE) and then
# EJECT(PLAYER_PLASMA). One press of fire launches a rocket and then a plasma ball, and the
# shot spends one bullet (the pistol's own ammunition); no bullet puff of the pistol's own
# attack appears.
# Usage: weapon_attack_names_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# The shipped pistol with its attack states rewritten.
awk '/^\[PISTOL\]/ { found = 1 } found && /^$/ { exit } found' "$source/morv_defs/weapons.ddf" \
    | sed -e 's/PISG:B:6:NORMAL:SHOOT,/PISG:B:6:NORMAL:SHOOT(PLAYER_MISSILE),/' \
          -e 's/PISG:C:4:NORMAL:NOTHING,/PISG:C:4:NORMAL:EJECT(PLAYER_PLASMA),/' \
    > "$work/pistol.txt"
grep -q "SHOOT(PLAYER_MISSILE)" "$work/pistol.txt" && grep -q "EJECT(PLAYER_PLASMA)" "$work/pistol.txt" \
    || { echo "FAIL: the shipped pistol's attack states have changed"; exit 1; }
{ echo "<WEAPONS>"; cat "$work/pistol.txt"; } > "$work/weapons.ddf"

cat > "$work/plan.txt" << PLAN
seed 0
tics 35
dump $work/before.txt
key press Mouse1
tics 12
dump $work/after.txt
quit
PLAN
run_plan "$iwad" "$work/plan.txt" -file "$work/weapons.ddf" -warp 1 -skill 2
expect_status 0 "the pistol with named attacks"

# The objects of a name (an attack's projectile is named "atk:" and the attack).
count_things() {  # dump, thing name
    awk -v name="$2" '$1 == "mobj" && $3 == name { n++ } END { print n + 0 }' "$1"
}
bullets() {  # dump: the console player's bullets
    awk '$1 == "player" && $2 == 0 { for (i = 1; i <= NF; i++) if ($i ~ /^0:/) {
        split($i, a, "[:/]"); print a[2]; exit } }' "$1"
}
for attack in PLAYER_MISSILE PLAYER_PLASMA; do
    before=$(count_things "$work/before.txt" "atk:$attack")
    after=$(count_things "$work/after.txt" "atk:$attack")
    expect_equal "$before $after" "0 1" "$attack objects before and after the shot"
done
expect_equal "$(count_things "$work/after.txt" PUFF)" 0 "no puff of the pistol's own attack"
expect_equal "$(( $(bullets "$work/before.txt") - $(bullets "$work/after.txt") ))" 1 \
    "bullets spent by the shot"

finish "weapon attack name"
