#!/bin/bash
# A modder's thing and attack with MASS 0, in the game on freedoom2 (line_maps.py
# pushed-crate): reading them warns about the bad mass, naming the entry, and gives them the
# default mass, so that a crate in a sector that pushes everything moves as a crate of
# MASS 100 does, and the program goes on. A negative mass is refused the same way.
# Usage: zero_mass_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# The crate's position after 30 tics of pushing: "x y".
crate_at() {  # dump
    awk '$1 == "mobj" && $3 == "TEST_CRATE" { print $5, $6; exit }' "$1"
}
printf 'seed 0\ntics 30\ndump %s/dump.txt\nquit\n' "$work" > "$work/plan.txt"
for mass in 100 0 -5; do
    python3 "$source/tests/morv/rules/line_maps.py" pushed-crate "$work/crate$mass.wad" "$mass"
    rm -f "$work/dump.txt"
    run_plan "$iwad" "$work/plan.txt" -file "$work/crate$mass.wad" -warp 1 -skill 2
    expect_status 0 "MASS $mass"
    cp "$game/morvane.log" "$work/log$mass.txt" 2> /dev/null
    position[$mass]=$(crate_at "$work/dump.txt")
done
moved=$(python3 -c "print(float('${position[100]%% *}') > 40)")
expect_equal "$moved" True "the sector pushes the crate of MASS 100 ('${position[100]}')"
for mass in 0 -5; do
    expect_equal "${position[$mass]}" "${position[100]}" "the crate of MASS $mass"
    expect_text "$work/log$mass.txt" "Bad MASS value" "MASS $mass warning"
    expect_text "$work/log$mass.txt" "the default 100 is used" "MASS $mass default"
    expect_text "$work/log$mass.txt" "problem occurred in entry: [TEST_CRATE:4700]" \
        "MASS $mass thing entry"
    expect_text "$work/log$mass.txt" "problem occurred in entry: [TEST_MASS_SHOT]" \
        "MASS $mass attack entry"
done

finish "zero mass"
