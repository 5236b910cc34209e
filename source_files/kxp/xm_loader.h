// The XM loader of the XM/MOD engine: reads a FastTracker 2 module (versions 0x0102 to 0x0104,
// whose two orders of layout differ) into the static XmSong. LoadXmModule runs the header and
// these three steps; each returns false when the load must fail.
//
// Counts the file states are held to what the model has room for: rows to 1..256, envelope
// points to 12 and their indexes to the points present, no sample longer than the bytes the
// image still holds (bytes past its end read as zeros).

#pragma once

#include <cstdint>

#include "kxp/module_reader.h"

namespace kxp
{
constexpr uint32_t kXmHeaderBytes = 336;
constexpr uint32_t kXmInstrumentHeaderBytes = 263;
constexpr uint32_t kXmSampleHeaderBytes = 40;

// Loads an XM image, or hands any other image to LoadModModule; true when a song was loaded.
// Frees the song held before. The caller keeps the image.
bool LoadXmModule(const uint8_t *image, size_t length);
// Reads `count` patterns at the reader's cursor.
bool LoadXmPatterns(ModuleReader *reader, int count);
// Reads the header and sample headers of the instrument of slot 1..128.
bool LoadXmInstrument(ModuleReader *reader, int slot);
// Reads and delta-decodes the sample data of the instrument of a slot.
bool LoadXmSampleData(ModuleReader *reader, int slot);
}  // namespace kxp
