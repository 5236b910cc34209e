// The tables of the MPEG-1 video standard (ISO/IEC 11172-2) that the decoder reads by:
// the coefficient codes, the scan order, the default intra matrix and the code trees of
// the macroblock layer. They live in mpeg_tables.cc, which tools/make_mpeg_tables.py makes
// from the standard's tables kept as data; that file is not edited by hand.

#pragma once

#include <cstdint>

#include "mpeg/mpeg_buffer.h"

namespace mpeg
{
constexpr uint16_t kCoefficientEndOfBlock = 0;
constexpr uint16_t kCoefficientEscape = 0xFFFF;
constexpr int kCoefficientCodeCount = 113;

// One code of dct_coeff_next without its sign bit: run × 256 + level, or end of block, or
// escape.
struct MpegCoefficientCode
{
    uint16_t bits;
    uint8_t length;
    uint16_t value;
};

extern const MpegCoefficientCode kCoefficientCodes[kCoefficientCodeCount];
// The n-th coefficient read goes to raster position kZigZag[n].
extern const uint8_t kZigZag[64];
// In raster order.
extern const uint8_t kDefaultIntraMatrix[64];

// Values of the macroblock address increment besides 1 to 33.
constexpr int kAddressIncrementStuffing = 34;
constexpr int kAddressIncrementEscape = 35;  // adds 33

// Flags of macroblock_type.
enum MpegMacroblockFlag
{
    kMacroblockIntra = 0x01,
    kMacroblockPattern = 0x02,
    kMacroblockMotionBackward = 0x04,
    kMacroblockMotionForward = 0x08,
    kMacroblockQuantiser = 0x10,
};

// Code trees for MpegBuffer::ReadVlc; a bit pattern that is no code reads 0.
extern const MpegVlc kMacroblockAddressIncrementVlc[80];
extern const MpegVlc kMacroblockTypeIntraVlc[4];
extern const MpegVlc kMacroblockTypePredictiveVlc[14];
extern const MpegVlc kMacroblockTypeBidirectionalVlc[22];
extern const MpegVlc kCodedBlockPatternVlc[126];
extern const MpegVlc kMotionCodeVlc[68];  // -16 to 16, the sign as the code's last bit
extern const MpegVlc kDcSizeLuminanceVlc[18];
extern const MpegVlc kDcSizeChrominanceVlc[18];
}  // namespace mpeg
