#!/bin/bash
# Shared pieces of the bot program tests, sourced (not run) after program_checks.sh:
#   dumps_plan PREFIX COUNT EVERY   a plan of COUNT dumps EVERY tics apart
#   bot_figures DUMP...             per bot: slot, travel, stores changed, frags, kills, leader
#   warnings_of FILE                the file's warnings, numbers masked, one of each
#   bots_moved FIRST LAST           how many bots moved between two dumps

# dumps_plan PREFIX COUNT EVERY: a plan of COUNT dumps EVERY tics apart, frames only at dumps.
dumps_plan() {
    echo "drawevery $3"
    for ((n = 1; n <= $2; n++)); do
        echo "tics $3"
        echo "dump $1$n.txt"
    done
    echo "quit"
}

# bot_figures FIRST_DUMP...: per bot slot "slot travel changed frags kills leader", from the
# players' positions, stores, scores and leaders over the dumps in order.
bot_figures() {
    python3 - "$@" << 'PYTHON'
import math, re, sys
bots, travel, stores, frags, kills, leader, last = set(), {}, {}, {}, {}, {}, {}
for path in sys.argv[1:]:
    for line in open(path):
        w = line.split()
        if w[:1] == ["bot"]:
            bots.add(int(w[1]))
            leader[int(w[1])] = int(w[5])
        elif w[:1] == ["player_scores"]:
            frags[int(w[1])] = int(w[3])
            kills[int(w[1])] = int(w[7])
        elif w[:1] == ["player"] and "pos" in w:
            slot = int(w[1])
            store = " ".join(w[w.index("ammo"):w.index("pos")])
            stores.setdefault(slot, set()).add(store)
            if w[w.index("pos") + 1] != "none":
                x, y = float(w[w.index("pos") + 1]), float(w[w.index("pos") + 2])
                if slot in last:
                    travel[slot] = travel.get(slot, 0) + math.hypot(x - last[slot][0], y - last[slot][1])
                last[slot] = (x, y)
for slot in sorted(bots):
    print(slot, round(travel.get(slot, 0)), len(stores.get(slot, ())) > 1, frags.get(slot, 0),
          kills.get(slot, 0), leader.get(slot, -1))
PYTHON
}

# The warnings of the debug file, one a line, without their numbers.
warnings_of() {
    grep -i "warning" "$1" | sed -e 's/[0-9]\+/N/g' | sort -u
}


bots_moved() {  # first dump, last dump
    local moved=0 slot travel rest
    while read -r slot travel rest; do
        [ "$travel" -gt 0 ] && moved=$((moved + 1))
    done < <(bot_figures "$1" "$2")
    echo "$moved"
}
