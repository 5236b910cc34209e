#!/bin/bash
# A monster on an RTS path in the running program: in a fixture map (one 1024-unit room) an
# imp whose idle state checks for a path and whose meander states follow it (a fixture thing
# made from the IMP) is spawned by a trigger with a TAGGED_PATH entry; it walks to the first
# node (the dumped positions reach its area), which enables that node's trigger (an
# immediate one, so that it runs at once: its light change) and sends the imp to the node's
# PATH_EVENT state, then on to the second node, whose trigger runs only then.
# Usage: rts_path_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

cat > "$work/path.rts" << RTS
START_MAP MAP01
  RADIUS_TRIGGER 256 256 48
    NAME spawner
    TAGGED_IMMEDIATE
    TAGGED_PATH node_a
    SPAWNTHING PATH_IMP 256 256 0
  END_RADIUS_TRIGGER
  RADIUS_TRIGGER 768 256 48
    NAME node_a
    TAGGED_DISABLED
    TAGGED_IMMEDIATE
    TAGGED_PATH node_b
    PATH_EVENT PAIN
    SECTORL 0 -16
  END_RADIUS_TRIGGER
  RADIUS_TRIGGER 768 768 48
    NAME node_b
    TAGGED_DISABLED
    TAGGED_IMMEDIATE
    SECTORL 0 -32
  END_RADIUS_TRIGGER
END_MAP
RTS
cat > "$work/things.ddf" << DDF
<THINGS>
[PATH_IMP:4100]
TEMPLATE = IMP;
STATES(SPAWN) = TROO:A:5:NORMAL:PATH_CHECK;
STATES(MEANDER) = TROO:A:3:NORMAL:PATH_FOLLOW, TROO:B:3:NORMAL:PATH_FOLLOW,
    TROO:C:3:NORMAL:PATH_FOLLOW, TROO:D:3:NORMAL:PATH_FOLLOW;
STATES(PAIN) = TROO:H:6:NORMAL:NOTHING, #SPAWN;
DDF
python3 - "$source/tests/morv/render" "$work" << 'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
import frame_checks as fc
work = sys.argv[2]
corners = [(0, 0), (0, 1024), (1024, 1024), (1024, 0)]  # clockwise: right sides inside
lines = b"".join(struct.pack("<hhhhhhh", i, (i + 1) % 4, 1, 0, 0, i, -1) for i in range(4))
sides = b"".join(struct.pack("<hh8s8s8sh", 0, 0, b"-", b"-", b"STARTAN3", 0) for _ in range(4))
sector = struct.pack("<hh8s8shhh", 0, 128, b"FLOOR4_8", b"CEIL3_5", 160, 0, 0)
things = struct.pack("<hhhhh", 128, 896, 0, 1, 7)
fc.write_pwad(work + "/path.wad", [
    ("DDFTHING", open(work + "/things.ddf", "rb").read()),
    ("RSCRIPT", open(work + "/path.rts", "rb").read()),
    ("MAP01", b""), ("THINGS", things), ("LINEDEFS", lines), ("SIDEDEFS", sides),
    ("VERTEXES", b"".join(struct.pack("<hh", *c) for c in corners)), ("SECTORS", sector)])
PYTHON
{
    echo "tics 1"
    echo "player cheat 2"
    for step in $(seq 1 300); do
        echo "tics 4"
        echo "dump $work/path-$step.txt"
    done
    echo "quit"
} > "$work/path.txt"
run_plan "$iwad" "$work/path.txt" -warp 1 -skill 3 -file "$work/path.wad"
expect_status 0 "path run"

python3 - "$work" << 'PYTHON'
import sys
work = sys.argv[1]
NODES = {"a": (768, 256), "b": (768, 768)}
timeline = []
for step in range(1, 301):
    imp = light = None
    for line in open("%s/path-%d.txt" % (work, step)):
        words = line.split()
        if words[:1] == ["mobj"] and words[2] == "PATH_IMP":
            position = words.index("pos")
            imp = (float(words[position + 1]), float(words[position + 2]),
                   words[words.index("state") + 1])
        elif words[:2] == ["sector", "0"]:
            light = int(words[words.index("light") + 1])
    timeline.append((step * 4 + 1, imp, light))


def first(test):
    return next((tic for tic, imp, light in timeline if imp is not None and test(imp, light)), None)


def inside(imp, node):
    return abs(imp[0] - NODES[node][0]) <= 48 + 20 and abs(imp[1] - NODES[node][1]) <= 48 + 20


failed = False
if timeline[0][1] is None:
    print("FAIL (path): no PATH_IMP spawned")
    sys.exit(1)
at_a = first(lambda imp, light: inside(imp, "a"))
lit_a = first(lambda imp, light: light == 144)
pain = first(lambda imp, light: imp[2].startswith("PAIN"))
at_b = first(lambda imp, light: inside(imp, "b"))
lit_b = first(lambda imp, light: light == 112)
print("imp at node a from tic %s (light %s, PAIN %s), at node b from tic %s (light %s); "
      "started at %.0f,%.0f" % (at_a, lit_a, pain, at_b, lit_b, timeline[0][1][0],
                                timeline[0][1][1]))
if None in (at_a, lit_a, pain, at_b, lit_b):
    print("FAIL (path): the imp did not walk both nodes with their effects")
    failed = True
elif not (lit_a <= at_a + 8 and pain <= at_a + 8 and at_a < at_b and lit_a < lit_b
          and lit_b <= at_b + 8):
    print("FAIL (path): the nodes' effects do not follow the imp's arrivals")
    failed = True
elif any(light != 160 for tic, imp, light in timeline if tic < at_a - 8):
    print("FAIL (path): node a's trigger ran before the imp came")
    failed = True
sys.exit(1 if failed else 0)
PYTHON
[ $? -eq 0 ] || failures=$((failures + 1))

finish "RTS path"
