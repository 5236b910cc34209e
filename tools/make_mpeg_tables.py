#!/usr/bin/env python3
"""Writes source_files/mpeg/mpeg_tables.cc from the MPEG-1 video tables kept as CSV files
(ISO/IEC 11172-2: dct_coeff_next, the zig-zag scan order and the default intra matrix).

Run on request only, with the folder of the CSV files and the output path:
  python3 tools/make_mpeg_tables.py ../shared/data/mpeg1 source_files/mpeg/mpeg_tables.cc
"""

import csv
import sys


def read_rows(folder, name):
    with open(f"{folder}/{name}", newline="") as handle:
        return list(csv.DictReader(handle))


def coefficient_rows(folder):
    """The codes of dct_coeff_next: the run/level pairs, end of block and escape."""
    rows = []
    for row in read_rows(folder, "video_b5c_dct_coefficients.csv"):
        if row["use"] == "first":
            continue  # run 0 level 1 as "1s" is read apart, as a block's first coefficient
        code = row["code"]
        if row["kind"] == "end_of_block":
            value = "kCoefficientEndOfBlock"
        elif row["kind"] == "escape":
            value = "kCoefficientEscape"
        else:
            value = f"{int(row['run'])} * 256 + {int(row['level'])}"
        rows.append((code, value))
    return rows


def main():
    folder, output = sys.argv[1], sys.argv[2]
    coefficients = coefficient_rows(folder)
    zigzag = sorted(read_rows(folder, "video_zigzag_scan.csv"), key=lambda r: int(r["scan_index"]))
    intra = sorted(read_rows(folder, "video_default_intra_quantizer_matrix.csv"),
                   key=lambda r: int(r["row"]) * 8 + int(r["col"]))
    lines = [
        "// Made by tools/make_mpeg_tables.py from the MPEG-1 video tables; do not edit by hand.",
        "",
        '#include "mpeg/mpeg_block.h"',
        "",
        "namespace mpeg",
        "{",
        f"const MpegCoefficientCode kCoefficientCodes[{len(coefficients)}] = {{",
    ]
    for code, value in coefficients:
        lines.append(f"    {{0b{code}, {len(code)}, {value}}},")
    lines.append("};")
    lines.append("")
    lines.append("const uint8_t kZigZag[64] = {")
    for start in range(0, 64, 16):
        lines.append("    " + ", ".join(r["raster_index"] for r in zigzag[start:start + 16]) + ",")
    lines.append("};")
    lines.append("")
    lines.append("const uint8_t kDefaultIntraMatrix[64] = {")
    for start in range(0, 64, 8):
        lines.append("    " + ", ".join(r["value"] for r in intra[start:start + 8]) + ",")
    lines.append("};")
    lines.append("}  // namespace mpeg")
    with open(output, "w") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
