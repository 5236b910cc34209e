"""Reads the status bar out of a screenshot of the program, the test's own way.

Usage: read_status_bar.py IWAD SCREENSHOT SCALE    (an X window dump, or the autopilot's PNG)

Decodes the IWAD's status-bar patches with PLAYPAL, scales them by SCALE (whole pixels per
virtual unit), finds them in the bottom band of the screenshot within a small per-channel
tolerance, and prints what it read, one fact a line:
  big: the big red numbers left to right ("73%", "42%", ...)
  small: the small yellow numbers of the right-hand ammunition rows, row by row
  keys: the key pictures found, top slot first, as NAME@slot
  arms_lit / arms_grey: the weapon slot digits of the arms panel
  face: the face picture
  stbar_match: the share of band pixels that equal STBAR scaled
  black_side_columns: band columns left or right of STBAR that are all black
"""

import os
import struct
import sys

TOLERANCE = 12


def read_wad(path):
    data = open(path, "rb").read()
    count, directory = struct.unpack_from("<ii", data, 4)
    lumps = {}
    for i in range(count):
        position, size, name = struct.unpack_from("<ii8s", data, directory + i * 16)
        lumps.setdefault(name.rstrip(b"\0").decode("latin-1"), data[position:position + size])
    return lumps


def decode_patch(data, palette):
    """Rows of (r, g, b) or None for transparent, and the offsets."""
    width, height, left, top = struct.unpack_from("<hhhh", data, 0)
    pixels = [[None] * width for _ in range(height)]
    for x in range(width):
        offset = struct.unpack_from("<I", data, 8 + 4 * x)[0]
        row_top = -1
        while data[offset] != 0xFF:
            delta, length = data[offset], data[offset + 1]
            row_top = delta if delta > row_top else row_top + delta  # tall patches
            for i in range(length):
                y = row_top + i
                if 0 <= y < height:
                    index = data[offset + 3 + i]
                    pixels[y][x] = palette[index]
            offset += length + 4
    return pixels, left, top


def read_xwd(path):
    """The raw pixels of an X window dump, read through the visual's masks: the window's
    colour map (which may hold a gamma ramp) is not applied."""
    data = open(path, "rb").read()
    fields = struct.unpack_from(">25I", data, 0)
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    colours = fields[19]
    if bits_per_pixel != 32:
        raise SystemExit("read_status_bar: %d bits a pixel are not read" % bits_per_pixel)
    body = header_size + colours * 12
    order = "<" if byte_order == 0 else ">"
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    rows = []
    for y in range(height):
        line = struct.unpack_from(order + "%dI" % width, data, body + y * bytes_per_line)
        rows.append([tuple((pixel & mask) >> shift for mask, shift in zip(masks, shifts))
                     for pixel in line])
    return rows, width, height


def read_shot(path):
    """The pixels of an X window dump or a PNG screenshot: rows of (r, g, b)."""
    if not path.endswith(".png"):
        return read_xwd(path)
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../core"))
    import picture_checks
    width, height, raw = picture_checks.read_png(path)
    rows = [[picture_checks.pixel(raw, width, x, y) for x in range(width)] for y in range(height)]
    return rows, width, height


def close(a, b):
    return abs(a[0] - b[0]) <= TOLERANCE and abs(a[1] - b[1]) <= TOLERANCE and \
        abs(a[2] - b[2]) <= TOLERANCE


class Glyph:
    def __init__(self, name, pixels, scale):
        self.name = name
        self.height = len(pixels)
        self.width = len(pixels[0]) if pixels else 0
        # Two corners of every scaled texel, so that only the aligned place matches.
        self.opaque = [(x * scale + corner, y * scale + corner, pixels[y][x])
                       for y in range(self.height) for x in range(self.width)
                       for corner in (0, scale - 1)
                       if pixels[y][x] is not None]
        self.width *= scale
        self.height *= scale


def find(shot, glyphs, x_range, y_range):
    """Every (x, y, glyph) where all of a glyph's opaque texels match; at one place the
    glyph with the most opaque texels wins."""
    found = {}
    height, width = len(shot), len(shot[0])
    for glyph in glyphs:
        if not glyph.opaque:
            continue
        for y in range(y_range[0], min(y_range[1], height - glyph.height + 1)):
            for x in range(x_range[0], min(x_range[1], width - glyph.width + 1)):
                if all(close(shot[y + dy][x + dx], colour) for dx, dy, colour in glyph.opaque):
                    best = found.get((x, y))
                    if best is None or len(best.opaque) < len(glyph.opaque):
                        found[(x, y)] = glyph
    return sorted(((x, y, g) for (x, y), g in found.items()), key=lambda m: (m[1], m[0]))


def group_words(matches, gap):
    """Glyph matches joined into words: same row, each next glyph within the gap."""
    words = []
    for x, y, glyph in sorted(matches, key=lambda m: (m[0], m[1])):
        for word in words:
            last_x, last_y, last = word[-1]
            if abs(last_y - y) <= 2 and 0 < x - (last_x + last.width) + gap <= 2 * gap:
                word.append((x, y, glyph))
                break
        else:
            words.append([(x, y, glyph)])
    return sorted(words, key=lambda w: (w[0][1] // 8, w[0][0]))


def word_text(word, names):
    return "".join(names[g.name] for _, _, g in word)


def side_columns(shot, width, height, scale):
    """Band columns left or right of STBAR that are all black."""
    band_top = int(round(height - 32 * scale))
    left = int((width - 320 * scale) / 2)
    black = 0
    for x in list(range(0, max(left - 1, 0))) + list(range(width - left + 1, width)):
        if all(shot[y][x] == (0, 0, 0) for y in range(band_top + 1, height)):
            black += 1
    return black


def main():
    wad_path, shot_path, scale_text = sys.argv[1], sys.argv[2], sys.argv[3]
    shot, width, height = read_shot(shot_path)
    print("black_side_columns: %d" % side_columns(shot, width, height, float(scale_text)))
    view_rows = height - int(round(32 * float(scale_text)))
    colours = set(shot[y][x] for y in range(0, view_rows, 2) for x in range(0, width, 2))
    print("view_colours: %d" % len(colours))
    if not scale_text.isdigit():
        return  # glyphs are read at whole-pixel scales only
    scale = int(scale_text)
    lumps = read_wad(wad_path)
    playpal = lumps["PLAYPAL"]
    palette = [tuple(playpal[i * 3:i * 3 + 3]) for i in range(256)]
    band_top = height - 32 * scale
    left_margin = (width - 320 * scale) // 2
    covered = set()  # band pixels inside a picture the script drew over STBAR

    def glyphs(names):
        return [Glyph(name, decode_patch(lumps[name], palette)[0], scale) for name in names]

    def band_x(virtual):
        return left_margin + virtual * scale

    def cover(matches):
        for x, y, glyph in matches:
            for dy in range(glyph.height):
                for dx in range(glyph.width):
                    covered.add((x + dx, y + dy))
        return matches

    y_band = (band_top, height)
    big_names = {"STTNUM%d" % d: str(d) for d in range(10)}
    big_names["STTPRCNT"] = "%"
    big_names["STTMINUS"] = "-"
    big = cover(find(shot, glyphs(big_names), (0, width), y_band))
    print("big: " + " ".join(word_text(w, big_names) for w in group_words(big, 4 * scale)))

    small_names = {"STYSNUM%d" % d: str(d) for d in range(10)}
    small = cover(find(shot, glyphs(small_names), (band_x(270), band_x(320)), y_band))
    rows = {}
    for word in group_words(small, 2 * scale):
        rows.setdefault(word[0][1], []).append(word_text(word, small_names))
    print("small: " + " / ".join(" ".join(rows[y]) for y in sorted(rows)))

    keys = cover(find(shot, glyphs(["STKEYS%d" % i for i in range(6)]),
                      (band_x(236), band_x(252)), y_band))
    print("keys: " + " ".join("%s@%d" % (g.name, round((y - band_top) / scale / 10.0))
                              for x, y, g in keys))

    arms_x = (band_x(108), band_x(142))
    lit = cover(find(shot, glyphs(["STYSNUM%d" % d for d in range(2, 8)]), arms_x, y_band))
    grey = cover(find(shot, glyphs(["STGNUM%d" % d for d in range(2, 8)]), arms_x, y_band))
    print("arms_lit: " + " ".join(sorted(g.name[-1] for _, _, g in lit)))
    print("arms_grey: " + " ".join(sorted(g.name[-1] for _, _, g in grey)))

    faces = [name for name in lumps if name.startswith("STF") and not name.startswith("STFB")]
    face = cover(find(shot, glyphs(faces), (band_x(138), band_x(150)), y_band))
    print("face: " + " ".join(sorted(set(g.name for _, _, g in face))))

    # What the band shows under the script's pictures: STBAR, with the arms panel over it
    # where its digits were found.
    stbar = decode_patch(lumps["STBAR"], palette)[0]
    if lit or grey:
        panel = decode_patch(lumps["STARMS"], palette)[0]
        for y, row in enumerate(panel):
            for x, texel in enumerate(row):
                if texel is not None and 104 + x < 320 and y < 32:
                    stbar[y][104 + x] = texel
    print("arms: %s" % ("shown" if lit or grey else "none"))
    total = matched = 0
    misses = {}
    for y in range(band_top, height):
        for x in range(band_x(0), min(band_x(320), width)):
            texel = stbar[(y - band_top) // scale][(x - band_x(0)) // scale]
            if texel is None or (x, y) in covered:
                continue
            total += 1
            if close(shot[y][x], texel):
                matched += 1
            else:
                key = ((x - band_x(0)) // scale // 16 * 16, (y - band_top) // scale // 8 * 8)
                misses[key] = misses.get(key, 0) + 1
    print("stbar_match: %.3f" % (matched / max(total, 1)))
    print("stbar_misses: " + " ".join("%d,%d:%d" % (x, y, n) for (x, y), n in sorted(misses.items())))


main()
