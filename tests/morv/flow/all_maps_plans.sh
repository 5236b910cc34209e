#!/bin/bash
# A group of maps of a Freedoom game played in one run of the program, one frame drawn in 35
# tics, god mode on: each map plays 1,050 tics of the shared scripted walk with fire, then
# the player is put in front of a reachable exit line (the test's own reading of the map and
# of the definitions package's lines.ddf, all_maps_facts.py) and uses it, walks across it or
# shoots it; a switch that lowers the exit's sector is pressed first. The route is what
# levels.ddf names: each map left once by its secret exit where one leads to a map not yet
# played, else by its normal exit. On the maps whose way out a trigger script of the package
# opens after a boss present there dies, the kill cheat comes first: the tagged floors move
# before the exit is used, and a script's own exit ends the level. A map with boss brains
# and no exit line ends by their deaths: one brain is shot down, several are killed by the
# plan's damage step. Checked from the autopilot's dumps: every map starts where the route
# says, with the kills, items and secrets to find that the test counts in the map, and plays
# its tics without ending, the level ends into the intermission bound for the
# map levels.ddf names, the intermission shows the percentages and the time of the dump's
# counts, the next map then loads (through its PRE text) and the last map's finale runs and
# stays. Maps left by their secret exit are also left by their normal exit in short runs of
# their own. The log holds no warning but those listed below for the IWADs' own data.
# Usage: all_maps_plans.sh BUILD_DIR SOURCE_DIR IWAD_NAME FIRST_MAP COUNT

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/map_plans.sh"
wad=/usr/share/games/doom/$3.wad
first=$4
count=$5
defs=$source/morv_defs
dumps=$work/dumps
mkdir -p "$dumps"
kWalkTics=1050
kNever=2147483647
# A whole group in one run: time enough for a sanitizer build on a busy machine.
plan_timeout=800

if [ ! -f "$wad" ]; then
    echo "SKIP: $wad is not installed"
    exit 0
fi
# Screen wipes run on the wall clock: off, so that the plan's key presses meet the same screens
# however fast the machine is.
printf '#VERSION 6\nwipe_method\t\t0\n' > "$game/morvane.cfg"

# The group's facts, read once: fact MAP KEY gives the value (the lines of a fact that has
# several, such as the exit spots, one a line; "none" when there is none).
declare -A known
route=""
while read -r map key value; do
    known[$map.$key]+="${known[$map.$key]:+$'\n'}$value"
    [ "$key" = route ] && route+="${route:+$'\n'}$map $value"
done < <(python3 "$source/tests/morv/flow/all_maps_facts.py" group "$wad" "$defs" "$first" \
             "$count")
fact() {  # map, key
    echo "${known[$1.$2]:-none}"
}

# Readers of the autopilot's dumps.
dump_shown() {  # the intermission's kills, items and secrets percentages, time and par
    awk '$1 == "intermission_shown" { for (i = 2; i < NF; i += 2) v[$i] = $(i + 1)
        print v["kills"], v["items"], v["secrets"], v["time"], v["par"]; exit }' "$1"
}
dump_figures() {  # dump, par: what the dump's counts give for the same figures
    awk -v par="$2" 'function percent(n, total) { return int(n * 100 / (total < 1 ? 1 : total)) }
        $1 == "intermission_player" && $2 == 0 { for (i = 3; i < NF; i += 2) p[$i] = $(i + 1) }
        $1 == "intermission_totals" { for (i = 2; i < NF; i += 2) t[$i] = $(i + 1) }
        END { print percent(p["kills"], t["kills"]), percent(p["items"], t["items"]),
              percent(p["secrets"], t["secrets"]), int(p["tics"] / 35), par }' "$1"
}
dump_totals() {  # the level's kills, items and secrets to find
    awk '$1 == "intermission_totals" { print $3, $5, $7; exit }' "$1"
}
dump_floors() {  # dump, sectors: their floor heights
    awk -v wanted=" ${*:2} " '$1 == "sector" && index(wanted, " " $2 " ") { printf "%s ", $4 }
        END { print "" }' "$1"
}

warp_of() {  # map: the -warp value
    case $1 in
        E?M?) echo "${1:1:1}${1:3:1}" ;;
        MAP??) echo $((10#${1:3:2})) ;;
    esac
}

# Plan lines: tics while the level lasts, at most TICS (the steps are skipped once it has
# ended, so that the intermission is met at the same point however long the level took).
while_in_level() {  # tics, a multiple of 5
    local i
    for ((i = 0; i < $1; i += 5)); do
        echo "inlevel tics 5"
    done
}

# Plan lines: the switches pressed, then the exit spots tried in turn while the level lasts:
# each used, walked across or shot.
leave_by() {  # the spots, one a line
    local how x y angle line
    echo "inlevel player ammo 1 50 200"
    while read -r how x y angle line; do
        case $how in
            press | use)
                echo "inlevel camera $x $y $angle"
                echo "inlevel key press Space"
                echo "inlevel tics 5"
                echo "inlevel key press Space"
                [ "$how" = press ] && echo "inlevel tics 100"
                ;;
            walk)
                # Firing on the way: a monster standing on the exit is shot out of it.
                walk "$x" "$y" "$angle" 90 Mouse1 | sed -e 's/^/inlevel /'
                ;;
            shoot)
                echo "inlevel camera $x $y $angle"
                echo "inlevel key press Mouse1"
                ;;
        esac
        while_in_level 30
    done <<< "$1"
    # Let go of what a walk cut short by the level's end still holds: a button held across
    # the end is no press in the intermission.
    echo "key up Up Arrow"
    echo "key up Mouse1"
    while_in_level 30
    echo "tics 20"
}

# Plan lines: each boss brain shot down with the chaingun, or all killed at once by the
# plan's damage step where there are several (the first death ends the level before a
# walk to the next brain would end).
kill_brains() {  # map
    local spots x y eye angle pitch tic
    spots=$(fact "$1" brain)
    if [ "$(echo "$spots" | wc -l)" = 1 ] && [ "$spots" != none ]; then
        read -r x y eye angle pitch <<< "$spots"
        echo "player weapon CHAINGUN"
        echo "player ammo 1 200 200"
        echo "key press 4"
        echo "tics 40"
        echo "camera $x $y $eye $angle $pitch"
        for ((tic = 0; tic < 150; tic++)); do
            echo "key down Mouse1"
            echo "tics 1"
        done
        echo "key up Mouse1"
    else
        echo "damage BOSS_BRAIN 10000"
        echo "tics 1"
    fi
    echo "dump $dumps/$1-killed.txt"
    while_in_level 300
    echo "tics 5"
}

# Plan lines: the intermission's statistics completed and left, the world map (where the
# game has one) left, and the next map's PRE text (when PRE is yes) shown whole and left.
through_intermission() {  # map, next map, PRE
    echo "key press Mouse1"
    echo "tics 2"
    echo "dump $dumps/$1-stats.txt"
    echo "key press Mouse1"
    echo "tics 5"
    echo "key press Mouse1"
    echo "tics 20"
    if [ "$3" = yes ]; then
        echo "tics 40"
        echo "dump $dumps/$2-pre.txt"
        echo "key press x"
        echo "tics 2"
        echo "key press x"
        echo "tics 10"
    fi
}

# Plan lines: the finale after the game's or the episode's last map, its text shown whole
# and left, then 300 tics of what follows.
through_finale() {  # map
    echo "tics 40"
    echo "dump $dumps/$1-finale.txt"
    echo "key press x"
    echo "tics 2"
    echo "key press x"
    echo "tics 300"
    echo "dump $dumps/$1-after.txt"
}

# Plan lines of one map of the route, from its first tic to the next map's first tics.
map_steps() {  # map, how it is left, next map
    local map=$1 how=$2 next=$3 ending
    god_mode
    echo "dump $dumps/$map-start.txt"
    movement_steps 0 $kWalkTics
    echo "dump $dumps/$map-played.txt"
    ending=$(fact "$map" boss)
    if [ "$ending" != none ]; then
        kill_cheat
        echo "tics 2"
        echo "dump $dumps/$map-killed.txt"
        while_in_level 250
        echo "dump $dumps/$map-opened.txt"
    fi
    case $how in
        brain) kill_brains "$map" ;;
        boss) echo "tics 5" ;;
        *) leave_by "$(fact "$map" exit)" ;;
    esac
    echo "dump $dumps/$map-exit.txt"
    through_intermission "$map" "$next" "$(fact "$map" pre)"
    if [ "$next" = end ]; then
        through_finale "$map"
    else
        echo "dump $dumps/$next-arrived.txt"
    fi
}

# The checks of one map of the route; false when the map was not left as planned, so that
# the maps after it are not checked against a game that went elsewhere.
check_map() {  # map, how, next, PRE (yes when the next map has a PRE text)
    local map=$1 how=$2 next=$3 d=$dumps/$1 want ending sectors before after boss
    expect_line "$d-start.txt" "current_map $map" "$map: starts"
    expect_line "$d-start.txt" "game_state 2" "$map: starts"
    expect_equal "$(dump_totals "$d-start.txt")" "$(fact "$map" totals)" \
        "$map: the level's kills, items and secrets to find"
    expect_line "$d-played.txt" "game_state 2" "$map: plays $kWalkTics tics"
    expect_line "$d-played.txt" "exit_time $kNever" "$map: plays $kWalkTics tics"
    ending=$(fact "$map" boss)
    if [ "$ending" != none ]; then
        for boss in $(fact "$map" bosses); do
            expect_equal "$(dump_living "$d-killed.txt" "$boss")" 0 \
                "$map: the kill cheat kills $boss"
        done
    fi
    if [[ $ending == tags* ]]; then
        sectors=$(fact "$map" tagged)
        before=$(dump_floors "$d-played.txt" $sectors)
        after=$(dump_floors "$d-opened.txt" $sectors)
        if [ "$before" = "$after" ]; then
            echo "FAIL ($map: the boss deaths move the tagged floors): still $before"
            failures=$((failures + 1))
        fi
    fi
    if [ "$how" = brain ]; then
        expect_equal "$(dump_living "$d-killed.txt" BOSS_BRAIN)" 0 "$map: every brain dies"
    fi
    want=$(fact "$map" want)
    [ "$how" = normal ] && want=$(fact "$map" normal-next)
    if ! grep -qx "game_state 3" "$d-exit.txt" ||
        ! grep -qx "next_map $want" "$d-exit.txt"; then
        echo "FAIL ($map: left by its $how exit for $want):" \
            "$(grep -E '^(game_state|next_map|level_time) ' "$d-exit.txt" | tr '\n' ' ')"
        failures=$((failures + 1))
        return 1
    fi
    expect_equal "$(dump_shown "$d-stats.txt")" \
        "$(dump_figures "$d-stats.txt" "$(fact "$map" par)")" \
        "$map: the intermission shows the level's figures"
    if [ "$next" = end ]; then
        expect_line "$d-finale.txt" "game_state 4" "$map: the finale"
        expect_text "$d-finale.txt" "finale_state stage 0 " "$map: the finale's text"
        expect_line "$d-after.txt" "game_state 4" "$map: the finale stays"
        expect_text "$d-after.txt" "finale_state stage $(fact "$map" stage) " \
            "$map: what follows the text"
        return 0
    fi
    if [ "$4" = yes ]; then
        expect_line "$dumps/$next-pre.txt" "game_state 4" "$map: $next's PRE text"
        expect_text "$dumps/$next-pre.txt" "finale_state stage 0 " "$map: $next's PRE text"
    fi
    expect_line "$dumps/$next-arrived.txt" "current_map $next" "$map: $next loads"
    expect_line "$dumps/$next-arrived.txt" "game_state 2" "$map: $next is played"
}

# The log's warnings that the IWADs' own data causes, one a line.
expected_warnings() {
    # freedoom2's DSPEDTH, DSBSPWLK, DSFLAME and DSFLAMST are four zero bytes each: too short
    # for a digitized sound, so read as PC-speaker data, which holds no tones.
    echo "WARNING: Invalid PC Speaker Sound (bad sample count)"
    for lump in DSPEDTH DSBSPWLK DSFLAME DSFLAMST; do
        echo "WARNING: SFX Loader: in $lump in freedoom2.wad"
    done
    # Things of type 32000, which no thing definition has: freedoom1's E3M4, E3M5 and E3M9,
    # freedoom2's MAP13 and MAP24.
    echo "WARNING: Unknown thing type 32000 at (5136, -5972)"
    echo "WARNING: Unknown thing type 32000 at (-3248, -2340)"
    echo "WARNING: Unknown thing type 32000 at (2052, -3860)"
    echo "WARNING: Unknown thing type 32000 at (-2579, 3015)"
    echo "WARNING: Unknown thing type 32000 at (943, 772)"
    # freedoom1's E3M7 marks its linedef 2306 two-sided, and the line has no back side.
    echo "WARNING: Bad WAD: level E3M7 has linedef #2306 marked TWOSIDED, but it has only one side."
    # freedoom1's E2M1 has four floor-slope lines (type 340) around its raised sector 124: the
    # first slopes the sector's floor, the other three find it sloped already.
    echo "WARNING: Detail slope in sector #124 disabled: floor already sloped!"
}

check_log() {  # case
    local unexpected
    unexpected=$(cat "$game/morvane.log" "$game/debug.txt" | grep -F "WARNING" |
        grep -v -x -F -f <(expected_warnings) | sort | uniq -c)
    if [ -n "$unexpected" ]; then
        echo "FAIL ($1: warnings in the log):"
        echo "$unexpected" | head -20
        failures=$((failures + 1))
    fi
}

{
    echo "drawevery 35"
    while read -r map how next; do
        map_steps "$map" "$how" "$next"
    done <<< "$route"
    echo "quit"
} > "$work/route.plan"
run_plan "$wad" "$work/route.plan" -warp $(warp_of "$first") -skill 3
expect_status 0 "$3 from $first"
check_log "$3 from $first"
while read -r map how next; do
    check_map "$map" "$how" "$next" "$(fact "$map" pre)" || {
        echo "(the maps after $map are not checked)"
        break
    }
done <<< "$route"

# The normal exits of the maps the route left by their secret ones.
while read -r map how next; do
    [ "$how" = secret ] || continue
    spots=$(fact "$map" normal-exit)
    [ "$spots" != none ] || continue  # its only way out is the secret one (freedoom2's MAP31)
    next=$(fact "$map" normal-next)
    {
        echo "drawevery 35"
        god_mode
        echo "dump $dumps/$map-start.txt"
        echo "tics 34"
        echo "dump $dumps/$map-played.txt"
        leave_by "$spots"
        echo "dump $dumps/$map-exit.txt"
        through_intermission "$map" "$next" "$(fact "$map" normal-pre)"
        echo "dump $dumps/$next-arrived.txt"
        echo "quit"
    } > "$work/$map-normal.plan"
    run_plan "$wad" "$work/$map-normal.plan" -warp $(warp_of "$map") -skill 3
    expect_status 0 "$map normal exit"
    check_log "$map normal exit"
    check_map "$map" normal "$next" "$(fact "$map" normal-pre)"
done <<< "$route"

finish "$3 maps from $first"
