"""Figures of the thing and weapon frame checks, computed from the IWAD and the shipped
definitions with this test's own readers (frame_checks.py for WADs and screenshots).

Usage (each prints its answer):
  thing_frame_checks.py weapon-ready IWAD DEFS WEAPON DUMP PNG
        "coverage chroma_error": the share of the READY frame's opaque texels whose screen
        pixels inside the rectangle the weapon sprite formula gives show the texel's
        chromaticity, and the distance between the two mean chromaticities
  thing_frame_checks.py item-camera IWAD DEFS MAP
        "x y z angle sprite floor": a camera 128 units in front of a one-rotation pickup of
        the map, eye at the sprite's middle, facing it, and the floor height under the pickup
  thing_frame_checks.py item-check IWAD SPRITE FLOOR DUMP PNG
        "coverage chroma_error" of the sprite drawn at the view centre 128 units away
  thing_frame_checks.py monster-cameras IWAD DEFS MAP
        eight lines "x y z angle": a monster seen from each of its sides, rotation 1 first
  thing_frame_checks.py closest-rotation IWAD DEFS MAP DUMP PNG
        the rotation (1..8) whose picture matches the screenshot best
  thing_frame_checks.py crosshair-png PATH
        writes a 16 x 16 white cross on transparency
  thing_frame_checks.py brighter PNG BASE_PNG DUMP HALF
        "inside outside": pixels brighter than in BASE_PNG within HALF pixels of the view
        centre, and pixels that differ around that square (up to 4 x HALF from the centre;
        farther away the level's own animations may change pixels)
"""

import math
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from frame_checks import Level, Wad, chromaticity, name8, palette, read_png  # noqa: E402

DISTANCE = 128
SAMPLE_STEP = 2  # every other row and column of a picture's rectangle is judged
VIEW_HEIGHT_LIMIT = 8  # the eye stays this far below the ceiling


def patch_picture(wad, name):
    """The patch's palette indices, top row first (None: transparent), and its header."""
    raw = wad.lump(name)
    width, height, left, top = struct.unpack_from("<hhhh", raw, 0)
    picture = [[None] * width for _ in range(height)]
    for column in range(width):
        position = struct.unpack_from("<i", raw, 8 + 4 * column)[0]
        row = -1
        while raw[position] != 0xFF:
            delta, length = raw[position], raw[position + 1]
            row = delta if delta > row else row + delta
            for k in range(length):
                if 0 <= row + k < height:
                    picture[row + k][column] = raw[position + 3 + k]
            position += length + 4
    return picture, width, height, left, top


def ddf_entries(path):
    """Entry name -> (doomednum or None, its text) of a DDF file."""
    entries = {}
    text = open(path, encoding="latin-1").read()
    for match in re.finditer(r"^\[([A-Z0-9_]+)(?::(\d+))?\](.*?)(?=^\[|\Z)", text, re.M | re.S):
        number = int(match.group(2)) if match.group(2) else None
        entries[match.group(1)] = (number, match.group(3))
    return entries


def first_state(entry_text, label):
    """(sprite, frame letter) of the first state of STATES(label)."""
    match = re.search(r"STATES\(%s\)\s*=\s*([A-Z0-9_]+):([A-Z])" % label, entry_text)
    return (match.group(1), match.group(2)) if match else None


def ddf_number(entry_text, key, default):
    match = re.search(r"^%s\s*=\s*(-?[\d.]+)" % key, entry_text, re.M)
    return float(match.group(1)) if match else default


def read_dump(path):
    for line in open(path):
        if line.startswith("view window "):
            w = line.split()
            return {"x": int(w[2]), "y": int(w[3]), "width": int(w[4]), "height": int(w[5]),
                    "widen": float(w[7]), "x_slope": float(w[9]), "y_slope": float(w[10]),
                    "eye": (float(w[12]), float(w[13]), float(w[14]))}
    raise SystemExit("no view window in " + path)


def match_figures(wad, picture, png, rect, flip):
    """rect = (left, top, right, bottom) in screenshot pixels (top row 0). Every screen pixel
    of the rectangle over an opaque texel that is not too dark to judge counts; returns the
    share whose chromaticity is within 0.05 of the texel's and the distance between the two
    mean chromaticities."""
    colours = palette(wad)
    width, height, rows = png
    left, top, right, bottom = rect
    p_height, p_width = len(picture), len(picture[0])
    # Texels at the picture's edges blend with the background when filtered: only those
    # whose eight neighbours are opaque too, and bright enough to judge, count.
    judged = [[picture[v][u] is not None and sum(colours[picture[v][u]]) >= 60 and
               all(picture[j][i] is not None
                   for j in range(max(0, v - 1), min(p_height, v + 2))
                   for i in range(max(0, u - 1), min(p_width, u + 2)))
               for u in range(p_width)] for v in range(p_height)]
    texel_chroma = [[chromaticity(colours[i]) if i is not None else None for i in row]
                    for row in picture]
    counted = matched = 0
    screen_sum = [0.0] * 3
    texel_sum = [0.0] * 3
    for y in range(max(0, int(math.ceil(top))), min(height, int(bottom)), SAMPLE_STEP):
        v = int((y + 0.5 - top) / (bottom - top) * p_height)
        if not 0 <= v < p_height:
            continue
        for x in range(max(0, int(math.ceil(left))), min(width, int(right)), SAMPLE_STEP):
            u = int((x + 0.5 - left) / (right - left) * p_width)
            if flip:
                u = p_width - 1 - u
            if not (0 <= u < p_width) or not judged[v][u]:
                continue
            counted += 1
            a = chromaticity(rows[y][x])
            b = texel_chroma[v][u]
            screen_sum = [s + c for s, c in zip(screen_sum, a)]
            texel_sum = [s + c for s, c in zip(texel_sum, b)]
            if max(abs(i - j) for i, j in zip(a, b)) < 0.05:
                matched += 1
    if counted == 0:
        return 0.0, 1.0
    error = max(abs(i - j) / counted for i, j in zip(screen_sum, texel_sum))
    return matched / float(counted), error


def weapon_ready(wad, defs, weapon_name, dump_path, png_path):
    weapons = ddf_entries(os.path.join(defs, "weapons.ddf"))
    text = weapons[weapon_name][1]
    sprite, frame = first_state(text, "READY")
    picture, w, h, left, top = patch_picture(wad, sprite + frame + "0")
    y_adjust = ddf_number(text, "Y_ADJUST", 0)
    api = open(os.path.join(defs, "morv_api.lua")).read()
    universal = float(re.search(r"hud\.universal_y_adjust\s*=\s*(-?[\d.]+)", api).group(1))
    view = read_dump(dump_path)
    # A weapon picture's offsets count from the bottom centre of a 320 x 200 screen.
    offset_x = left + 160 - w / 2.0
    offset_y = top + 168 - h
    widen = view["widen"]
    x = (320 * widen - w) * 0.5 - offset_x
    y = offset_y + universal + y_adjust
    png = read_png(png_path)
    screen_height = png[1]
    gl_left = view["x"] + x * view["width"] / (320 * widen)
    gl_right = view["x"] + (x + w) * view["width"] / (320 * widen)
    gl_low = view["y"] + y * view["height"] / 200.0 - 1
    gl_high = view["y"] + (y + h) * view["height"] / 200.0 - 1
    rect = (gl_left, screen_height - gl_high, gl_right, screen_height - gl_low)
    coverage, error = match_figures(wad, picture, png, rect, False)
    return "%.4f %.4f" % (coverage, error)


SKILL_2_BIT = 1      # the easy skills' bit of a map thing's options
MULTIPLAYER_BIT = 16


def in_single_player_skill_2(thing):
    return (thing[4] & SKILL_2_BIT) != 0 and (thing[4] & MULTIPLAYER_BIT) == 0


def spawn_sprites(defs):
    """doomednum -> (sprite, frame, entry text) of every thing with a SPAWN or IDLE state."""
    result = {}
    for name, (number, text) in ddf_entries(os.path.join(defs, "things.ddf")).items():
        state = first_state(text, "SPAWN") or first_state(text, "IDLE")
        if number is not None and state is not None:
            result[number] = (state[0], state[1], text)
    return result


def crosses(ax, ay, bx, by, cx, cy, dx, dy):
    def side(px, py, qx, qy, rx, ry):
        return (qx - px) * (ry - py) - (qy - py) * (rx - px)
    return (side(ax, ay, bx, by, cx, cy) * side(ax, ay, bx, by, dx, dy) < 0 and
            side(cx, cy, dx, dy, ax, ay) * side(cx, cy, dx, dy, bx, by) < 0)


def clear_line(level, sector, x0, y0, x1, y1, margin, eye):
    """Nothing blocks the view from (x1, y1) to (x0, y0), nor a step around the far end: no
    one-sided line is crossed, nor a two-sided one with a floor or a ceiling near the eye."""
    paths = [(x0, y0, x1, y1)] + [(x1, y1, x1 + dx, y1 + dy) for dx, dy in
                                  ((margin, 0), (-margin, 0), (0, margin), (0, -margin))]
    for line in level.lines:
        v1, v2 = level.vertexes[line[0]], level.vertexes[line[1]]
        if not any(crosses(px, py, qx, qy, v1[0], v1[1], v2[0], v2[1])
                   for px, py, qx, qy in paths):
            continue
        if line[6] == -1 or line[6] == 0xFFFF:
            return False
        for side_index in (line[5], line[6]):
            other = level.sectors[level.sides[side_index][5]]
            if other[0] > eye - VIEW_HEIGHT_LIMIT or other[1] < eye + VIEW_HEIGHT_LIMIT:
                return False
    return True


def camera_towards(thing, angle_degrees, eye, distance=DISTANCE):
    a = math.radians(angle_degrees)
    x = thing[0] + distance * math.cos(a)
    y = thing[1] + distance * math.sin(a)
    return "%.2f %.2f %.2f %.3f" % (x, y, eye, (angle_degrees + 180) % 360)


def item_camera(wad, defs, map_name):
    level = Level(wad, map_name)
    sprites = spawn_sprites(defs)
    for thing in level.things:
        entry = sprites.get(thing[3])
        if not in_single_player_skill_2(thing):
            continue
        if (entry is None or not re.search(r"^SPECIAL\s*=[^;]*\bSPECIAL\b", entry[2], re.M) or
                wad.lump(entry[0] + entry[1] + "0") is None):
            continue
        picture, w, h, left, top = patch_picture(wad, entry[0] + entry[1] + "0")
        if h < 12 or w < 12:
            continue
        sector_index = level.sector_at(thing[0], thing[1])
        sector = level.sectors[sector_index]
        eye = sector[0] + top - h / 2.0
        if eye > sector[1] - VIEW_HEIGHT_LIMIT or eye < sector[0] + 4:
            continue
        for side in range(0, 360, 45):
            a = math.radians(side)
            x, y = thing[0] + DISTANCE * math.cos(a), thing[1] + DISTANCE * math.sin(a)
            if clear_line(level, sector_index, thing[0], thing[1], x, y, 24, eye):
                return "%s %s0 %d" % (camera_towards(thing, side, eye), entry[0] + entry[1],
                                      sector[0])
    raise SystemExit("no pickup to look at")


def world_rect(view, png, w, h, left, top, eye_above_bottom, flip, distance=DISTANCE):
    """The screen rectangle of a picture the distance in front of the eye, its bottom
    eye_above_bottom below the eye."""
    screen_height = png[1]
    scale_x = view["width"] / 2.0 / (distance * view["x_slope"])
    scale_y = view["height"] / 2.0 / (distance * view["y_slope"])
    cx = view["x"] + view["width"] / 2.0
    cy = screen_height - (view["y"] + view["height"] / 2.0)
    ox = left - w / 2.0
    if flip:
        ox = -ox
    # Seen from the front the picture's right runs along the view's right.
    x1 = cx + (-w / 2.0 - ox) * scale_x
    x2 = cx + (w / 2.0 - ox) * scale_x
    bottom = cy + eye_above_bottom * scale_y
    return (x1, bottom - h * scale_y, x2, bottom)


def item_check(wad, sprite_lump, floor, dump_path, png_path):
    """The eye height the frame was drawn from is the dump's."""
    picture, w, h, left, top = patch_picture(wad, sprite_lump)
    view = read_dump(dump_path)
    png = read_png(png_path)
    bottom_z = floor + top - h
    rect = world_rect(view, png, w, h, left, top, view["eye"][2] - bottom_z, False)
    coverage, error = match_figures(wad, picture, png, rect, False)
    return "%.4f %.4f" % (coverage, error)


def rotation_lumps(wad, sprite, frame):
    """Rotation 1..8 -> (lump, flipped)."""
    result = {}
    for name, _, _ in wad.entries:
        if not name.startswith(sprite + frame) or len(name) not in (6, 8):
            continue
        first = int(name[5])
        if 1 <= first <= 8:
            result.setdefault(first, (name, False))
        if len(name) == 8 and name[6] == frame:
            second = int(name[7])
            if 1 <= second <= 8:
                result.setdefault(second, (name, True))
    return result


def chosen_monster(wad, defs, map_name):
    level = Level(wad, map_name)
    sprites = spawn_sprites(defs)
    for thing in level.things:
        entry = sprites.get(thing[3])
        if not in_single_player_skill_2(thing) or entry is None or "COUNT_AS_KILL" not in entry[2]:
            continue
        lumps = rotation_lumps(wad, entry[0], entry[1])
        if len(lumps) != 8:
            continue
        sector_index = level.sector_at(thing[0], thing[1])
        sector = level.sectors[sector_index]
        picture, w, h, left, top = patch_picture(wad, lumps[1][0])
        eye = sector[0] + top - h / 2.0
        if eye > sector[1] - VIEW_HEIGHT_LIMIT:
            continue
        sides = [thing[2] + 45 * k for k in range(8)]
        for distance in (DISTANCE, 96, 80):
            if all(clear_line(level, sector_index, thing[0], thing[1],
                              thing[0] + distance * math.cos(math.radians(s)),
                              thing[1] + distance * math.sin(math.radians(s)), 24, eye)
                   for s in sides):
                return thing, entry, lumps, sector, eye, sides, distance
    raise SystemExit("no monster to walk around")


def monster_cameras(wad, defs, map_name):
    thing, _, _, _, eye, sides, distance = chosen_monster(wad, defs, map_name)
    return "\n".join(camera_towards(thing, s, eye, distance) for s in sides)


def closest_rotation(wad, defs, map_name, dump_path, png_path):
    """Every frame of the spawn states counts: the monster may have turned its idle page."""
    thing, entry, _, sector, eye, _, distance = chosen_monster(wad, defs, map_name)
    view = read_dump(dump_path)
    png = read_png(png_path)
    frames = sorted(set(re.findall(r"%s:([A-Z])" % entry[0],
                                   re.search(r"STATES\(SPAWN\)[^;]*", entry[2]).group(0))))
    candidates = [(rotation, lump, flip) for frame in frames
                  for rotation, (lump, flip) in rotation_lumps(wad, entry[0], frame).items()]
    best = None
    for rotation, lump, flip in candidates:
        picture, w, h, left, top = patch_picture(wad, lump)
        bottom_z = sector[0] + top - h
        rect = world_rect(view, png, w, h, left, top, view["eye"][2] - bottom_z, flip, distance)
        coverage, _ = match_figures(wad, picture, png, rect, flip)
        if best is None or coverage > best[0]:
            best = (coverage, rotation)
    return str(best[1])


def write_png(path, width, height, rgba_rows):
    import zlib
    raw = b"".join(b"\0" + bytes(row) for row in rgba_rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw)))
        out.write(chunk(b"IEND", b""))


def crosshair_png(path):
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            on = x in (7, 8) or y in (7, 8)
            row += [255, 255, 255, 255] if on else [0, 0, 0, 0]
        rows.append(row)
    write_png(path, 16, 16, rows)


def brighter(png_path, base_path, dump_path, half):
    width, height, rows = read_png(png_path)
    _, _, base = read_png(base_path)
    view = read_dump(dump_path)
    cx = view["x"] + view["width"] // 2
    cy = height - (view["y"] + view["height"] // 2)
    inside = outside = 0
    reach = int(4 * half)
    for y in range(int(cy) - reach, int(cy) + reach):
        for x in range(int(cx) - reach, int(cx) + reach):
            a, b = rows[y][x], base[y][x]
            if abs(x + 0.5 - cx) <= half + 1 and abs(y + 0.5 - cy) <= half + 1:
                inside += sum(a) > sum(b)
            elif a != b:
                outside += 1
    return "%d %d" % (inside, outside)


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "weapon-ready":
        print(weapon_ready(Wad(args[0]), args[1], args[2], args[3], args[4]))
    elif command == "item-camera":
        print(item_camera(Wad(args[0]), args[1], args[2]))
    elif command == "item-check":
        print(item_check(Wad(args[0]), args[1], float(args[2]), args[3], args[4]))
    elif command == "monster-cameras":
        print(monster_cameras(Wad(args[0]), args[1], args[2]))
    elif command == "closest-rotation":
        print(closest_rotation(Wad(args[0]), args[1], args[2], args[3], args[4]))
    elif command == "crosshair-png":
        crosshair_png(args[0])
    elif command == "brighter":
        print(brighter(args[0], args[1], args[2], float(args[3])))


if __name__ == "__main__":
    main()
