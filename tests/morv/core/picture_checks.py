#!/usr/bin/env python3
"""Picture checks of the console program test: a screenshot compared with a Doom patch lump
of the IWAD, decoded here with PLAYPAL, at two pixels a virtual unit (640 x 400).

Usage:
  picture_checks.py size PNG                      prints "WIDTH HEIGHT CHANNELS"
  picture_checks.py title PNG WAD LUMP Y0 Y1      the rows Y0..Y1 of the shot show LUMP
  picture_checks.py console PNG WAD LUMP          top 3/5 the lump darkened, bottom 2/5 the lump
  picture_checks.py endoom PNG WAD                the console right after "endoom" at 640 x 400:
                                                  blank cells show their background colour
  picture_checks.py borders PNG                   the side borders of a wide shot are not black
Exits 1 with a message when a check fails.
"""
import struct
import subprocess
import sys


def read_wad(path):
    data = open(path, "rb").read()
    count, directory = struct.unpack_from("<ii", data, 4)
    lumps = {}
    for i in range(count):
        position, size, name = struct.unpack_from("<ii8s", data, directory + i * 16)
        lumps[name.rstrip(b"\0").decode("ascii", "replace")] = data[position:position + size]
    return lumps


def decode_patch(lump, palette):
    width, height, _, _ = struct.unpack_from("<hhhh", lump, 0)
    pixels = [[None] * width for _ in range(height)]
    for x in range(width):
        (offset,) = struct.unpack_from("<I", lump, 8 + 4 * x)
        top = -1
        while lump[offset] != 0xFF:
            row = lump[offset]
            # Tall patches: a row not below the last one continues from it.
            top = row if row > top else top + row
            length = lump[offset + 1]
            for i in range(length):
                index = lump[offset + 3 + i]
                pixels[top + i][x] = palette[index]
            offset += length + 4
    return width, height, pixels


def palette_of(lumps):
    """The 256 colours of the first PLAYPAL palette, as (r, g, b)."""
    playpal = lumps["PLAYPAL"]
    return [tuple(playpal[i * 3:i * 3 + 3]) for i in range(256)]


def font_cell_height(lumps):
    """The DOOM font's cell height: the height of its reference glyph "M" (STCFN077)."""
    lump = lumps["STCFN077"]
    return lump[2] | lump[3] << 8


def read_png(path):
    """The PNG's width, height and pixels as bytes r, g, b, row by row: the size from its
    header, the pixels decoded by ImageMagick (an alpha channel is left out)."""
    header = open(path, "rb").read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        sys.exit("%s: not a PNG file" % path)
    width, height = struct.unpack_from(">II", header, 16)
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    if len(raw) != width * height * 3:
        sys.exit("%s: %d bytes of pixels for %d x %d" % (path, len(raw), width, height))
    return width, height, raw


def pixel(raw, width, x, y):
    i = (y * width + x) * 3
    return raw[i], raw[i + 1], raw[i + 2]


def load(wad_path, lump_name):
    lumps = read_wad(wad_path)
    playpal = lumps["PLAYPAL"]
    palette = [tuple(playpal[i * 3:i * 3 + 3]) for i in range(256)]
    return decode_patch(lumps[lump_name], palette)


def compare(raw, width, patch, y0, y1, factor, x0=0, x1=320):
    """Fraction of virtual pixels in the rows and columns whose shot colour matches the lump's
    colour times factor within 24 a channel."""
    _, _, pixels = patch
    good = total = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            want = pixels[y][x]
            if want is None:
                continue
            got = pixel(raw, width, 2 * x, 2 * y)
            total += 1
            if all(abs(g - w * factor) <= 24 for g, w in zip(got, want)):
                good += 1
    return good / max(total, 1)


TEXT_MODE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
             (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA)]
BLANK = (0, 32, 255)


def check_endoom(raw, width, endoom):
    """Line 0 of the console is the empty line after the rows, line i holds row 25 - i. With
    16-pixel lines the text starts 4 pixels above the console's bottom at y 160 (from the
    bottom): the input line, then line 0 24 pixels higher. Cell k's background is centred at
    x = 8 k, 8 wide; glyphs are 16 wide, so only cells whose right neighbour is blank too
    show their background at x = 8 k + 1."""
    good = total = 0
    for row in range(12, 25):
        bottom = 188 + 16 * (25 - row)
        y = 400 - bottom - 8
        for k in range(1, 79):
            cell = endoom[row * 160 + k * 2:row * 160 + k * 2 + 2]
            right = endoom[row * 160 + k * 2 + 2]
            if cell[0] not in BLANK or right not in BLANK:
                continue
            want = TEXT_MODE[(cell[1] >> 4) & 7]
            got = pixel(raw, width, 8 * k + 1, y)
            total += 1
            if all(abs(g - w) <= 8 for g, w in zip(got, want)):
                good += 1
    return good, total


def main():
    what = sys.argv[1]
    if what == "size":
        out = subprocess.run(["identify", "-format", "%w %h %[channels]", sys.argv[2]],
                             capture_output=True, text=True, check=True).stdout
        print(out.strip())
        return 0
    width, height, raw = read_png(sys.argv[2])
    if what == "borders":
        lit = sum(1 for y in range(0, height, 8) for x in range(0, width // 10, 4)
                  if sum(pixel(raw, width, x, y)) > 30)
        if lit == 0:
            print("borders: black")
            return 1
        return 0
    if what == "endoom":
        good, total = check_endoom(raw, width, read_wad(sys.argv[3])["ENDOOM"])
        if total < 50 or good < total * 0.95:
            print("endoom: %d of %d blank cells in their colour" % (good, total))
            return 1
        return 0
    patch = load(sys.argv[3], sys.argv[4])
    if what == "title":
        share = compare(raw, width, patch, int(sys.argv[5]), int(sys.argv[6]), 1.0)
        if share < 0.9:
            print("title rows match only %.2f" % share)
            return 1
        return 0
    if what == "console":
        bottom = compare(raw, width, patch, 125, 200, 1.0)
        # The right edge of the backdrop carries no text.
        top = compare(raw, width, patch, 0, 110, 0.25, 290, 320)
        if bottom < 0.9 or top < 0.8:
            print("console: bottom %.2f, top darkened %.2f" % (bottom, top))
            return 1
        return 0
    print("unknown check " + what)
    return 2


if __name__ == "__main__":
    sys.exit(main())
