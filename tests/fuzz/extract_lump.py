#!/usr/bin/env python3
"""Writes the lump NAME of each WAD given into FOLDER as WADSTEM-NAME (missing WADs are
skipped): extract_lump.py NAME FOLDER WAD..."""
import os
import struct
import sys


def main():
    name, folder, wads = sys.argv[1], sys.argv[2], sys.argv[3:]
    for wad in wads:
        if not os.path.exists(wad):
            continue
        with open(wad, "rb") as handle:
            data = handle.read()
        count, directory = struct.unpack_from("<II", data, 4)
        for entry in range(count):
            position, size, raw = struct.unpack_from("<II8s", data, directory + 16 * entry)
            if raw.rstrip(b"\0").decode("latin-1") == name:
                stem = os.path.splitext(os.path.basename(wad))[0]
                with open(os.path.join(folder, stem + "-" + name), "wb") as out:
                    out.write(data[position:position + size])


main()
