// Reading one IT sample's data, for the IT loader once the sample header is read: the data at
// the header's file offset, uncompressed or IT 2.14/2.15 compressed, mono or stereo, 8- or
// 16-bit, signed or unsigned, into the sample's padded blocks as signed values.
//
// A sample never gets more frames than the image can supply (uncompressed: the bytes left from
// its offset; compressed: 0x8000 bytes of output per block present), so a small file cannot
// ask for a large allocation; frames the image does not hold are zeros.

#pragma once

#include "kxp/it_song.h"
#include "kxp/module_reader.h"

namespace kxp
{
// Reads the data of a sample whose header asks for it (file offset non-zero, flags bit 0).
// A sample the image or its conversion flags leave without data keeps none and has flags bit
// 0 cleared. False only when a block cannot be allocated, which fails the load.
bool ReadItSampleData(ModuleReader *reader, ItSample *sample);
}  // namespace kxp
