#!/usr/bin/env python3
"""Writes source_files/mpeg/mpeg_audio_tables.cc from the MPEG-1 audio Layer II tables kept
as CSV files (ISO/IEC 11172-3: the classes of quantisation, the four bit-allocation tables
and the synthesis window).

Run on request only, with the folder of the CSV files and the output path:
  python3 tools/make_mpeg_audio_tables.py ../shared/data/mpeg1 source_files/mpeg/mpeg_audio_tables.cc
"""

import csv
import sys


def read_rows(folder, name):
    with open(f"{folder}/{name}", newline="") as handle:
        return list(csv.DictReader(handle))


ALLOCATION_TABLES = ["a", "b", "c", "d"]


def quantizer_classes(folder):
    rows = sorted(read_rows(folder, "audio_b4_quantization_classes.csv"), key=lambda r: int(r["class"]))
    return [(int(r["steps"]), 1 if r["grouping"] == "yes" else 0, int(r["bits_per_codeword"])) for r in rows]


def allocation_table(folder, letter, class_of_steps):
    """(sblimit, field widths, class index of every allocation value, -1 for none)."""
    widths = {}
    classes = {}
    for row in read_rows(folder, f"audio_b2{letter}_bit_allocation.csv"):
        subband = int(row["subband"])
        widths[subband] = int(row["nbal"])
        steps = int(row["steps"])
        classes.setdefault(subband, [-1] * 16)[int(row["allocation"])] = class_of_steps[steps] if steps else -1
    sblimit = len(widths)
    assert sorted(widths) == list(range(sblimit))
    return sblimit, [widths[s] for s in range(sblimit)], [classes[s] for s in range(sblimit)]


# The decoder computes the scale factors 2^(1 - f/3) in units of 2^-24 from these three.
SCALE_FACTOR_BASES = [0x2000000, 0x1965FEA, 0x1428A30]


def check_scale_factors(folder):
    """The decoder's fixed-point scale factors lie within one unit of the standard's table."""
    for row in read_rows(folder, "audio_b1_scalefactors.csv"):
        index = int(row["index"])
        shift = index // 3
        fixed = (SCALE_FACTOR_BASES[index % 3] + ((1 << shift) >> 1)) >> shift
        assert abs(fixed - float(row["scalefactor"]) * (1 << 24)) <= 1, f"scale factor {index}"


def main():
    folder, output = sys.argv[1], sys.argv[2]
    check_scale_factors(folder)
    classes = quantizer_classes(folder)
    class_of_steps = {steps: index for index, (steps, _, _) in enumerate(classes)}
    window = sorted(read_rows(folder, "audio_b3_synthesis_window.csv"), key=lambda r: int(r["i"]))
    assert len(window) == 512
    lines = [
        "// Made by tools/make_mpeg_audio_tables.py from the MPEG-1 audio Layer II tables; do not",
        "// edit by hand.",
        "",
        '#include "mpeg/mpeg_audio_tables.h"',
        "",
        "namespace mpeg",
        "{",
        f"const MpegQuantizerClass kQuantizerClasses[kQuantizerClassCount] = {{",
    ]
    for steps, grouped, bits in classes:
        lines.append(f"    {{{steps}, {grouped}, {bits}}},")
    lines.append("};")
    lines.append("")
    lines.append("const MpegAllocationTable kAllocationTables[kAllocationTableCount] = {")
    for letter in ALLOCATION_TABLES:
        sblimit, widths, values = allocation_table(folder, letter, class_of_steps)
        lines.append(f"    {{{sblimit},")
        lines.append("     {" + ", ".join(str(w) for w in widths) + "},")
        lines.append("     {")
        for row in values:
            lines.append("         {" + ", ".join(str(v) for v in row) + "},")
        lines.append("     }},")
    lines.append("};")
    lines.append("")
    lines.append("const int32_t kSynthesisWindow[512] = {")
    for start in range(0, 512, 12):
        lines.append("    " + " ".join(f"{r['d_times_65536']}," for r in window[start:start + 12]))
    lines.append("};")
    lines.append("}  // namespace mpeg")
    with open(output, "w") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
