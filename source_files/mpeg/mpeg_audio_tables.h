// The tables of the MPEG-1 audio standard (ISO/IEC 11172-3) that the Layer II decoder reads
// by: the classes of quantisation, the four bit-allocation tables and the synthesis window.
// They live in mpeg_audio_tables.cc, which tools/make_mpeg_audio_tables.py makes from the
// standard's tables kept as data; that file is not edited by hand.

#pragma once

#include <cstdint>

namespace mpeg
{
// A class of quantisation: its number of levels, whether three samples share one code word,
// and the bits of one code word.
struct MpegQuantizerClass
{
    uint16_t levels;
    uint8_t grouped;
    uint8_t bits;
};

constexpr int kQuantizerClassCount = 17;
// From 3 to 65535 levels.
extern const MpegQuantizerClass kQuantizerClasses[kQuantizerClassCount];

// One bit-allocation table: the subbands it codes, the width of each subband's allocation
// field and, for every value of the field, the class it picks (-1: the subband is silent).
struct MpegAllocationTable
{
    int sblimit;
    uint8_t field_bits[32];
    int8_t classes[32][16];
};

// The high-rate tables of 27 and 30 subbands, then the low-rate tables of 8 and 12.
enum MpegAllocationTableIndex
{
    kAllocationTable27 = 0,
    kAllocationTable30 = 1,
    kAllocationTable8 = 2,
    kAllocationTable12 = 3,
    kAllocationTableCount = 4,
};

extern const MpegAllocationTable kAllocationTables[kAllocationTableCount];

// The synthesis window D[i] in multiples of 1/65536 (each value is exact so).
extern const int32_t kSynthesisWindow[512];
}  // namespace mpeg
