"""Map and definition facts for the all-maps plans, read by this test itself: the exit lines of
a map classified from the definitions package's lines.ddf, where to stand to use, cross or
shoot one, the route through a game that levels.ddf gives, the boss endings that its trigger
scripts open, the counts a level starts with, and the boss brains and where to shoot them
from.

Usage (each prints its answer, one item a line):
  all_maps_facts.py group IWAD DEFS START COUNT   for each map of the route below, the facts
                                                  its plan and checks need: lines of "MAP KEY
                                                  VALUE..." with the keys route (the way out
                                                  and the next map), boss (as below),
                                                  bosses (the things its scripts wait to
                                                  die), totals (the kills, items and secrets
                                                  it starts with), want (the next map of the
                                                  way out taken), normal-next, stage (the
                                                  finale stage after its end text), par, pre
                                                  and normal-pre (the next map has a PRE
                                                  text), tagged (the sectors a boss ending
                                                  moves), exit and normal-exit (spots as
                                                  below), brain ("X Y EYE ANGLE PITCH": a
                                                  spot aimed at each boss brain)
  all_maps_facts.py route IWAD DEFS START COUNT   "MAP EXIT NEXT" for COUNT maps from START:
                                                  each map left by its secret exit the first
                                                  time one leads to a map not yet played,
                                                  else by its normal exit (EXIT: normal,
                                                  secret, boss when a script ends the level
                                                  after a boss dies, brain); NEXT is what
                                                  levels.ddf names, or "end"
  all_maps_facts.py exit IWAD DEFS MAP KIND       "use|walk|shoot X Y ANGLE LINE": where to
                                                  stand and face for the exit lines of the
                                                  kind (normal or secret), a few to try in
                                                  turn, after the "press X Y ANGLE LINE"
                                                  switches that open them; or "none"
The boss endings: "exit" when a script of the package ends the level after a boss present on
the map dies, "tags T..." when it moves sectors the map has, or "none".
"""

import math
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "render"))
import frame_checks as fc  # noqa: E402

kPlayerRadius = 16
kPlayerHeight = 56
kStepHeight = 24
kBlocking = 0x0001
kBossBrain = 88
kBrainSpot = 96  # units in front of a brain for the shots
kBrainHeight = 16
kPlayerViewHeight = 41
kPlayerShotHeight = kPlayerHeight * 0.64


# ---- definitions -----------------------------------------------------------------------

def ddf_entries(path):
    """{name: {KEY: value}} of a DDF file; keys upper case, values without quotes, the values
    of a repeated key joined by commas."""
    entries, current = {}, None
    for raw in open(path, encoding="latin-1"):
        line = raw.split("//")[0].strip()
        header = re.match(r"^\[([^\]]+)\]", line)
        if header:
            current = entries.setdefault(header.group(1).strip().upper(), {})
            continue
        if current is None or "=" not in line:
            continue
        key, value = line.split("=", 1)
        key, value = key.strip().upper(), value.strip().rstrip(";").strip().strip('"')
        # A repeated key adds to the first (flag lists given over several lines).
        current[key] = current[key] + "," + value if key in current else value
    return entries


def exit_types(defs):
    """{line special: (how, kind)}: how is use, walk or shoot; kind normal or secret."""
    hows = {"PUSH": "use", "WALK": "walk", "SHOOT": "shoot"}
    types = {}
    for name, entry in ddf_entries(os.path.join(defs, "lines.ddf")).items():
        if not name.isdigit() or "EXIT" not in entry or entry.get("TYPE") not in hows:
            continue
        if "PLAYER" not in entry.get("ACTIVATORS", ""):
            continue
        kind = entry["EXIT"].upper()
        if kind in ("NORMAL", "SECRET"):
            types[int(name)] = (hows[entry["TYPE"]], kind.lower())
    return types


def thing_numbers(defs):
    """{thing name: editor number} of things.ddf."""
    numbers = {}
    for raw in open(os.path.join(defs, "things.ddf"), encoding="latin-1"):
        header = re.match(r"^\[([A-Z0-9_]+):(\d+)\]", raw.strip().upper())
        if header:
            numbers[header.group(1)] = int(header.group(2))
    return numbers


def thing_entries(defs):
    """{name: (editor number or None, entry)} of the things.ddf entries."""
    entries = {}
    for name, entry in ddf_entries(os.path.join(defs, "things.ddf")).items():
        header = re.match(r"^([A-Z0-9_]+)(?::(\d+))?$", name)
        if header:
            entries[header.group(1)] = (int(header.group(2)) if header.group(2) else None, entry)
    return entries


def thing_marks(entries, name, depth=0):
    """The SPECIAL marks of a thing and of its templates, with PLAYER for a player."""
    entry = entries.get(name, (None, {}))[1]
    own = set(entry.get("SPECIAL", "").replace(" ", "").split(","))
    if "PLAYER" in entry:
        own.add("PLAYER")
    if "TEMPLATE" in entry and depth < 8:
        own |= thing_marks(entries, entry["TEMPLATE"].upper(), depth + 1)
    return own


def solid_things(defs, monsters):
    """{editor number: radius} of the things.ddf things marked SOLID (their templates' marks
    too), the monsters among them or not (the players' starts never: the players stood
    there)."""
    entries = thing_entries(defs)

    def radius(name, depth=0):
        entry = entries.get(name, (None, {}))[1]
        if "RADIUS" in entry:
            return float(entry["RADIUS"])
        if "TEMPLATE" in entry and depth < 8:
            return radius(entry["TEMPLATE"].upper(), depth + 1)
        return 20.0

    solid = {}
    for name, (number, entry) in entries.items():
        own = thing_marks(entries, name)
        monster = "COUNT_AS_KILL" in own or "MONSTER" in own
        if number is not None and "SOLID" in own and "PLAYER" not in own and \
                (monsters or not monster):
            solid[number] = radius(name)
    return solid


def counted_things(defs):
    """({editor numbers counted as kills}, {editor numbers counted as items}) of things.ddf,
    their templates' marks included."""
    entries = thing_entries(defs)
    kills, items = set(), set()
    for name, (number, _) in entries.items():
        if number is None:
            continue
        if "COUNT_AS_KILL" in thing_marks(entries, name):
            kills.add(number)
        if "COUNT_AS_ITEM" in thing_marks(entries, name):
            items.add(number)
    return kills, items


def level_totals(wad, defs, map_name):
    """"KILLS ITEMS SECRETS" a level starts with at skill index 2 in single player: its
    counted things, and its sectors of the secret type 9."""
    level = fc.Level(wad, map_name)
    kills, items = counted_things(defs)
    present_things = [t for t in level.things if t[4] & 0x2 and not t[4] & 0x10]
    return "%d %d %d" % (sum(1 for t in present_things if t[3] in kills),
                         sum(1 for t in present_things if t[3] in items),
                         sum(1 for sector in level.sectors if sector[5] == 9))


def boss_scripts(defs):
    """{map: [(boss name, action, tag)]} of the package's WAIT_UNTIL_DEAD triggers."""
    scripts, current, waiting = {}, None, None
    for raw in open(os.path.join(defs, "rscript.rts"), encoding="latin-1"):
        words = raw.split("//")[0].split()
        if not words:
            continue
        command = words[0].upper()
        if command == "START_MAP":
            current = scripts.setdefault(words[1].upper(), [])
        elif command == "RADIUS_TRIGGER":
            waiting = None
        elif command == "WAIT_UNTIL_DEAD" and current is not None:
            waiting = words[1].upper()
        elif command == "EXITLEVEL" and waiting:
            current.append((waiting, "exit", 0))
        elif command == "ACTIVATE_LINETYPE" and waiting:
            current.append((waiting, "tags", int(words[2])))
    return scripts


# ---- map geometry ----------------------------------------------------------------------

def side_sector(level, side):
    return level.sides[side][5] if side not in (-1, 0xFFFF) else None


def line_frame(level, index):
    """The line's midpoint, the unit normal out of its front (right) side, and its length."""
    line = level.lines[index]
    (x1, y1), (x2, y2) = level.vertexes[line[0]], level.vertexes[line[1]]
    length = math.hypot(x2 - x1, y2 - y1)
    return (x1 + x2) / 2.0, (y1 + y2) / 2.0, (y2 - y1) / length, -(x2 - x1) / length, length


def degrees(dx, dy):
    return math.degrees(math.atan2(dy, dx)) % 360.0


def open_height(level, sector):
    return level.sectors[sector][1] - level.sectors[sector][0]


def point_segment_distance(px, py, a, b):
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / float(dx * dx + dy * dy or 1)))
    return math.hypot(px - x1 - t * dx, py - y1 - t * dy)


def crosses(p0, p1, a, b):
    """The segments p0-p1 and a-b cross."""
    def side(o, u, v):
        return (u[0] - o[0]) * (v[1] - o[1]) - (u[1] - o[1]) * (v[0] - o[0])
    return (side(p0, p1, a) * side(p0, p1, b) < 0) and (side(a, b, p0) * side(a, b, p1) < 0)


def solid_on(level):
    """The map's solid things with their radii (level.solid holds the numbers' radii)."""
    if getattr(level, "solid_things", None) is None:
        level.solid_things = [(t, level.solid[t[3]]) for t in level.things if t[3] in level.solid]
    return level.solid_things


def walls(level):
    """The end points of the lines nothing passes: one-sided or marked blocking."""
    if getattr(level, "walls", None) is None:
        level.walls = [(level.vertexes[line[0]], level.vertexes[line[1]]) for line in level.lines
                       if line[6] in (-1, 0xFFFF) or line[2] & kBlocking]
    return level.walls


def room_for_player(level, x, y):
    """The player fits at the point: no wall or thing within reach of its radius, its sector
    and a ring at the radius open for the player's height, with no floor in the ring above
    the point's. Gives the point's sector, or None."""
    sector = level.sector_at(x, y)
    floor = level.sectors[sector][0]
    if open_height(level, sector) < kPlayerHeight:
        return None
    if any(point_segment_distance(x, y, a, b) <= kPlayerRadius + 1 for a, b in walls(level)):
        return None
    if any(math.hypot(t[0] - x, t[1] - y) < kPlayerRadius + r for t, r in solid_on(level)):
        return None
    # Nothing under the body higher than where it is put, and no sector line at its centre.
    for reach in (2, kPlayerRadius):
        for a in (i * math.pi / 4 for i in range(8)):
            other = level.sector_at(x + reach * math.cos(a), y + reach * math.sin(a))
            if open_height(level, other) < kPlayerHeight or level.sectors[other][0] > floor:
                return None
            if reach == 2 and other != sector:
                return None
    return sector


def open_path(level, x0, y0, x1, y1):
    """No closed sector (floor at the ceiling) between the two points."""
    steps = max(1, int(math.hypot(x1 - x0, y1 - y0) // 4))
    return all(open_height(level, level.sector_at(x0 + (x1 - x0) * i / steps,
                                                  y0 + (y1 - y0) * i / steps)) > 0
               for i in range(steps))


def use_spots(level, index):
    """In front of a switch, within the use range, facing it."""
    mx, my, nx, ny, _ = line_frame(level, index)
    for distance in (32, 40, 48, 24):
        x, y = mx + distance * nx, my + distance * ny
        if room_for_player(level, x, y) is not None and \
                open_path(level, x, y, mx + 2 * nx, my + 2 * ny):
            yield "use %.1f %.1f %.1f %d" % (x, y, degrees(-nx, -ny), index)


def walkable(level, x0, y0, x1, y1):
    """A straight walk between the points crosses no wall, passes no thing and meets no floor
    a step higher than the last and no opening lower than the player."""
    if any(crosses((x0, y0), (x1, y1), a, b) for a, b in walls(level)):
        return False
    if any(point_segment_distance(t[0], t[1], (x0, y0), (x1, y1)) < kPlayerRadius + r
           for t, r in solid_on(level)):
        return False
    steps = max(1, int(math.hypot(x1 - x0, y1 - y0) // 4))
    floor = None
    for i in range(steps + 1):
        sector = level.sector_at(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
        here, ceiling = level.sectors[sector][0], level.sectors[sector][1]
        if floor is not None and here - floor > kStepHeight:
            return False
        if ceiling - max(here, floor if floor is not None else here) < kPlayerHeight:
            return False
        floor = here
    return True


def walk_spots(level, index):
    """Before the line on one side, facing across it, with a walk the player can make to a
    point past it: the nearest such spot across the middle, then across either end."""
    line = level.lines[index]
    if line[2] & kBlocking or line[6] in (-1, 0xFFFF):
        return
    cx, cy, nx, ny, length = line_frame(level, index)
    for along in (0.0, -0.25, 0.25):
        mx, my = cx + along * length * ny, cy - along * length * nx
        for distance in (24, 32, 40, 48, 16, 56, 64, 8):
            found = False
            for sign in (1, -1):
                x, y = mx + distance * sign * nx, my + distance * sign * ny
                past = mx - 8 * sign * nx, my - 8 * sign * ny
                if room_for_player(level, x, y) is not None and walkable(level, x, y, *past):
                    yield "walk %.1f %.1f %.1f %d" % (x, y, degrees(-sign * nx, -sign * ny), index)
                    found = True
                    break
            if found:
                break


def shoot_spots(level, index):
    """96 units in front of a gun line, facing it."""
    mx, my, nx, ny, _ = line_frame(level, index)
    x, y = mx + 96 * nx, my + 96 * ny
    if room_for_player(level, x, y) is not None and open_path(level, x, y, mx, my):
        yield "shoot %.1f %.1f %.1f %d" % (x, y, degrees(-nx, -ny), index)


def switch_types(defs):
    """The line specials a player pushes to move a floor."""
    return {int(name) for name, entry in ddf_entries(os.path.join(defs, "lines.ddf")).items()
            if name.isdigit() and entry.get("TYPE") == "PUSH" and "FLOOR.TYPE" in entry
            and "PLAYER" in entry.get("ACTIVATORS", "")}


def lower_to_lowest(level, sectors):
    """The sectors' floors lowered to their lowest neighbour, as the floor movers do."""
    neighbours = {s: [] for s in sectors}
    for line in level.lines:
        pair = [side_sector(level, line[5]), side_sector(level, line[6])]
        for own, other in (pair, pair[::-1]):
            if own in neighbours and other is not None:
                neighbours[own].append(level.sectors[other][0])
    for sector in sectors:
        record = list(level.sectors[sector])
        record[0] = min(neighbours[sector] + [record[0]])
        level.sectors[sector] = tuple(record)


def read_level(wad, defs, map_name, monsters=True):
    level = fc.Level(wad, map_name)
    level.solid = solid_things(defs, monsters)
    return level


kTries = 4  # ways out a plan tries in turn while the level lasts


def exit_spot(wad, defs, map_name, kind):
    """Up to kTries spots for exit lines of the kind, clear of the monsters' starts first,
    then ones that may have a monster standing where it was put (most have walked off by the
    time the plan gets there); "none" when there is none. Switches that lower the sector of
    the exit come first, as "press" lines."""
    presses, spots = [], []
    level = read_level(wad, defs, map_name)
    starts = [t for t, _ in solid_on(level)]
    for monsters in (True, False):
        more_presses, more = exit_spots_among(wad, defs, map_name, kind, monsters)
        presses += [p for p in more_presses if p not in presses]
        if not monsters:  # the farthest from a monster's start first
            more.sort(key=lambda spot: -min([math.hypot(t[0] - float(spot.split()[1]),
                                                        t[1] - float(spot.split()[2]))
                                             for t in starts] + [1e9]))
        spots += [spot for spot in more if spot not in spots]
    if not spots:
        return "none"
    return "\n".join(presses + spots[:kTries])


def exit_spots_among(wad, defs, map_name, kind, monsters):
    """The switches to press and the spots for the exit lines of the kind. Where no spot is
    open at the start, the sectors of the exit are taken as lowered to their lowest
    neighbour, when a switch of the map or a boss ending lowers them."""
    level = read_level(wad, defs, map_name, monsters)
    types = exit_types(defs)
    finders = {"use": use_spots, "walk": walk_spots, "shoot": shoot_spots}
    exits = [i for i, line in enumerate(level.lines) if types.get(line[3], (None, None))[1] == kind]
    spots = [spot for index in exits
             for spot in finders[types[level.lines[index][3]][0]](level, index)]
    if spots:
        return [], spots
    ending = boss_ending(wad, defs, map_name)
    opened = {int(t) for t in ending.split()[1:]} if ending.startswith("tags") else set()
    switches = switch_types(defs)
    presses = []
    for index in exits:
        line = level.lines[index]
        sides = (side_sector(level, line[5]), side_sector(level, line[6]))
        tags = {level.sectors[s][6] for s in sides if s is not None} - {0}
        if not tags:
            continue
        found = []
        for tag in tags - opened:
            switch = next((i for i, other in enumerate(level.lines)
                           if other[3] in switches and other[4] == tag), None)
            press = next(use_spots(level, switch), None) if switch is not None else None
            if press:
                found.append("press" + press[3:])
        moved = read_level(wad, defs, map_name, monsters)
        lower_to_lowest(moved, [i for i, sector in enumerate(moved.sectors) if sector[6] in tags])
        more = list(finders[types[line[3]][0]](moved, index))
        if more:
            presses += [p for p in found if p not in presses]
            spots += more
    return presses, spots


def has_exit(wad, defs, map_name, kind):
    types = exit_types(defs)
    return any(types.get(line[3], (None, None))[1] == kind
               for line in fc.Level(wad, map_name).lines)


def present(level, number):
    """Things of the editor number at skill index 2 in single player."""
    return sum(1 for t in level.things if t[3] == number and t[4] & 0x2 and not t[4] & 0x10)


def boss_ending(wad, defs, map_name):
    level = fc.Level(wad, map_name)
    numbers = thing_numbers(defs)
    tags = {sector[6] for sector in level.sectors}
    exits, moved = False, []
    for boss, action, tag in boss_scripts(defs).get(map_name, []):
        if boss not in numbers or not present(level, numbers[boss]):
            continue
        if action == "exit":
            exits = True
        elif tag in tags:
            moved.append(tag)
    if exits:
        return "exit"
    return "tags " + " ".join(str(t) for t in moved) if moved else "none"


def tagged(wad, map_name, tags):
    level = fc.Level(wad, map_name)
    return [str(i) for i, sector in enumerate(level.sectors) if sector[6] in tags]


def brain_spots(wad, defs, map_name):
    """For each boss brain, a spot kBrainSpot units away with an open line to it, facing it."""
    level = read_level(wad, defs, map_name)
    spots = []
    for thing in level.things:
        if thing[3] != kBossBrain:
            continue
        bx, by = thing[0], thing[1]
        for step in range(16):
            a = step * math.pi / 8
            x, y = bx + kBrainSpot * math.cos(a), by + kBrainSpot * math.sin(a)
            sector = room_for_player(level, x, y)
            if sector is not None and open_path(level, x, y, bx, by) and \
                    not any(crosses((x, y), (bx, by), p, q) for p, q in walls(level)):
                # The shots leave from the shot height and are aimed at the brain's middle.
                floor = level.sectors[sector][0]
                drop = floor + kPlayerShotHeight - (level.sectors[level.sector_at(bx, by)][0] +
                                                    kBrainHeight / 2)
                spots.append("%.1f %.1f %.1f %.1f %.2f" % (
                    x, y, floor + kPlayerViewHeight, degrees(bx - x, by - y),
                    -math.degrees(math.atan2(drop, kBrainSpot))))
                break
        else:
            spots.append("none")
    return spots


def route(wad, defs, start, count):
    levels = ddf_entries(os.path.join(defs, "levels.ddf"))
    maps = set(wad.maps())
    played, rows, current = set(), [], start
    while current and len(rows) < count:
        entry = levels.get(current, {})
        played.add(current)
        level = fc.Level(wad, current)
        secret = entry.get("SECRET_MAP", "").upper()
        ending = boss_ending(wad, defs, current)
        if present(level, kBossBrain) and not has_exit(wad, defs, current, "normal"):
            how, following = "brain", entry.get("NEXT_MAP", "").upper()
        elif secret in maps and secret not in played and has_exit(wad, defs, current, "secret"):
            how, following = "secret", secret
        elif ending == "exit":
            how, following = "boss", entry.get("NEXT_MAP", "").upper()
        else:
            how, following = "normal", entry.get("NEXT_MAP", "").upper()
        following = following if following in maps else ""
        rows.append("%s %s %s" % (current, how, following or "end"))
        current = following
    return rows


def group_facts(wad, defs, start, count):
    """Everything the plans and checks of a group need, a fact a line: "MAP KEY VALUE..."."""
    levels = ddf_entries(os.path.join(defs, "levels.ddf"))
    rows = []
    for row in route(wad, defs, start, count):
        map_name, how, following = row.split()
        entry = levels.get(map_name, {})
        ending = boss_ending(wad, defs, map_name)
        next_entry = levels.get(entry.get("NEXT_MAP", "").upper(), {})
        bosses = sorted({boss for boss, _, _ in boss_scripts(defs).get(map_name, [])})
        facts = [("route", "%s %s" % (how, following)), ("boss", ending),
                 ("bosses", " ".join(bosses)),
                 ("totals", level_totals(wad, defs, map_name)),
                 ("want", entry.get("SECRET_MAP" if how == "secret" else "NEXT_MAP", "none")),
                 ("normal-next", entry.get("NEXT_MAP", "none")),
                 ("stage", str(finale_stage(defs, map_name))),
                 ("par", entry.get("PARTIME", "0")),
                 ("pre", "yes" if "PRE.TEXT" in levels.get(following, {}) else "no"),
                 ("normal-pre", "yes" if "PRE.TEXT" in next_entry else "no")]
        if ending.startswith("tags"):
            moved = {int(t) for t in ending.split()[1:]}
            facts.append(("tagged", " ".join(tagged(wad, map_name, moved))))
        if how in ("normal", "secret"):
            facts += [("exit", spot) for spot in exit_spot(wad, defs, map_name, how).split("\n")]
        if how == "secret":
            facts += [("normal-exit", spot)
                      for spot in exit_spot(wad, defs, map_name, "normal").split("\n")]
        if how == "brain":
            facts += [("brain", spot) for spot in brain_spots(wad, defs, map_name)]
        rows += ["%s %s %s" % (map_name, key, value) for key, value in facts]
    return rows


def finale_stage(defs, map_name):
    """The finale stage the map's end leads to once its text is left: the cast call 4, the
    bunny 3, a picture 2."""
    entry = ddf_entries(os.path.join(defs, "levels.ddf")).get(map_name, {})
    if entry.get("END.CAST", "").upper() == "TRUE":
        return 4
    if entry.get("END.BUNNY", "").upper() == "TRUE":
        return 3
    return 2 if "END.GRAPHIC" in entry else 0


def main():
    command, a = sys.argv[1], sys.argv[2:]
    if command == "group":
        print("\n".join(group_facts(fc.Wad(a[0]), a[1], a[2], int(a[3]))))
    elif command == "route":
        print("\n".join(route(fc.Wad(a[0]), a[1], a[2], int(a[3]))))
    elif command == "exit":
        print(exit_spot(fc.Wad(a[0]), a[1], a[2], a[3]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
