#!/usr/bin/env python3
"""Writes source_files/mpeg/mpeg_tables.cc from the MPEG-1 video tables kept as CSV files
(ISO/IEC 11172-2: dct_coeff_next, the zig-zag scan order, the default intra matrix, and as
code trees for MpegBuffer::ReadVlc the macroblock address increment, the macroblock types
of I, P and B pictures, the coded block pattern, the motion code and the DC sizes).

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


# The macroblock_type flags of the decoder.
MACROBLOCK_FLAGS = [("macroblock_intra", 0x01), ("macroblock_pattern", 0x02),
                    ("macroblock_motion_backward", 0x04), ("macroblock_motion_forward", 0x08),
                    ("macroblock_quant", 0x10)]
ADDRESS_STUFFING = 34
ADDRESS_ESCAPE = 35


def address_value(text):
    return {"stuffing": ADDRESS_STUFFING, "escape": ADDRESS_ESCAPE}.get(text) or int(text)


def macroblock_type_value(row):
    return sum(flag for name, flag in MACROBLOCK_FLAGS if row[name] == "1")


VLC_TABLES = [
    ("kMacroblockAddressIncrementVlc", "video_b1_macroblock_address_increment.csv",
     lambda r: address_value(r["value"])),
    ("kMacroblockTypeIntraVlc", "video_b2a_i_picture_macroblock_type.csv", macroblock_type_value),
    ("kMacroblockTypePredictiveVlc", "video_b2b_p_picture_macroblock_type.csv", macroblock_type_value),
    ("kMacroblockTypeBidirectionalVlc", "video_b2c_b_picture_macroblock_type.csv", macroblock_type_value),
    ("kCodedBlockPatternVlc", "video_b3_coded_block_pattern.csv", lambda r: int(r["cbp"])),
    ("kMotionCodeVlc", "video_b4_motion_code.csv", lambda r: int(r["motion_code"])),
    ("kDcSizeLuminanceVlc", "video_b5a_dct_dc_size_luminance.csv", lambda r: int(r["dct_dc_size_luminance"])),
    ("kDcSizeChrominanceVlc", "video_b5b_dct_dc_size_chrominance.csv",
     lambda r: int(r["dct_dc_size_chrominance"])),
]


def code_tree(codes):
    """The nodes of the tree MpegBuffer::ReadVlc walks: a pair for each inner node, the pair
    of the root first; a node is (index of its children, 0), a leaf (0, value), and a bit
    pattern that is no code (-1, 0)."""
    nodes = [None, None]
    for code, value in codes:
        pair = 0
        for position, bit in enumerate(code):
            slot = pair + int(bit)
            if position == len(code) - 1:
                assert nodes[slot] is None, f"code {code} is not prefix-free"
                nodes[slot] = (0, value)
            else:
                if nodes[slot] is None:
                    nodes[slot] = (len(nodes), 0)
                    nodes.extend([None, None])
                assert nodes[slot][0] > 0, f"code {code} is not prefix-free"
                pair = nodes[slot][0]
    return [node if node is not None else (-1, 0) for node in nodes]


def main():
    folder, output = sys.argv[1], sys.argv[2]
    coefficients = coefficient_rows(folder)
    zigzag = sorted(read_rows(folder, "video_zigzag_scan.csv"), key=lambda r: int(r["scan_index"]))
    intra = sorted(read_rows(folder, "video_default_intra_quantizer_matrix.csv"),
                   key=lambda r: int(r["row"]) * 8 + int(r["col"]))
    lines = [
        "// Made by tools/make_mpeg_tables.py from the MPEG-1 video tables; do not edit by hand.",
        "",
        '#include "mpeg/mpeg_tables.h"',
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
    for name, file_name, value_of in VLC_TABLES:
        nodes = code_tree([(row["code"], value_of(row)) for row in read_rows(folder, file_name)])
        lines.append("")
        lines.append(f"const MpegVlc {name}[{len(nodes)}] = {{")
        for start in range(0, len(nodes), 8):
            lines.append("    " + " ".join(f"{{{index}, {value}}}," for index, value in nodes[start:start + 8]))
        lines.append("};")
    lines.append("}  // namespace mpeg")
    with open(output, "w") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
