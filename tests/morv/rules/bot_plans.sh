#!/bin/bash
# Shared pieces of the bot program tests, sourced (not run) after program_checks.sh:
#   dumps_plan PREFIX COUNT EVERY   a plan of COUNT dumps EVERY tics apart
#   bot_figures DUMP...             per bot: slot, travel, stores changed, frags, kills, leader
#   warnings_of FILE                the file's warnings, numbers masked, one of each
#   bots_moved FIRST LAST           how many bots moved between two dumps
#   pinned_bots EVERY DUMP...       the stretches of 350 tics or more in which a live bot stayed
#                                   within 64 units of where it stood, from dumps EVERY tics apart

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

# pinned_bots EVERY DUMP...: one line "slot first_tic last_tic x y" for every stretch of at
# least 350 tics (10 s) in which a bot stayed alive and within 64 units of the spot where the
# stretch began, read from dumps EVERY tics apart (tic = EVERY x the dump's place).
pinned_bots() {
    python3 - "$@" << 'PYTHON'
import math, sys
every, paths = int(sys.argv[1]), sys.argv[2:]
bots, spots = set(), {}
for path in paths:
    seen = {}
    for line in open(path):
        w = line.split()
        if w[:1] == ["bot"]:
            bots.add(int(w[1]))
        elif w[:1] == ["player"] and "pos" in w:
            at = w.index("pos")
            alive = w[at + 1] != "none" and float(w[w.index("health") + 1]) > 0
            seen[int(w[1])] = (float(w[at + 1]), float(w[at + 2])) if alive else None
    for slot, spot in seen.items():
        spots.setdefault(slot, []).append(spot)
span = 350 // every
for slot in sorted(bots):
    seq, a = spots.get(slot, []), 0
    while a < len(seq):
        b = a
        while (seq[a] is not None and b + 1 < len(seq) and seq[b + 1] is not None and
               math.dist(seq[b + 1], seq[a]) <= 64):
            b += 1
        if b - a >= span:
            print(slot, (a + 1) * every, (b + 1) * every, round(seq[a][0]), round(seq[a][1]))
            a = b
        a += 1
PYTHON
}
