// The module replayer's front end, the part of the tracker engines the rest of the program
// sees: it recognises a module by its signature, picks the engine (IT/S3M or XM/MOD),
// prepares it for the output rate, loads the module from memory or from a file, starts,
// rewinds and renders it as interleaved stereo, and releases it.
//
// Both engines keep their whole state in static storage, so one module is loaded at a time
// and each load replaces the song of its engine. Loading, the first start, release and free
// run on the main thread; rendering, the end test and the seek path (rewind, then start) on
// the audio thread, never at the same time as a load or a free. A render asking for more
// frames than the block frames given at load is split into blocks, so no caller can overflow
// the mix buffer.

#pragma once

#include <cstddef>
#include <cstdint>

#include "kxp/module_kind.h"

namespace kxp
{
// Detects the kind, prepares its engine for the rate (each engine clamps it to its own range)
// and loads the data, which stays the caller's; an MMCMP image loads as the module it unpacks
// to. False for data of no known kind (kind 0) and when the engine's set-up or loader fails.
bool LoadModule(const uint8_t *data, size_t size, int32_t rate, int32_t block_frames);
// The same for a whole file; false when it cannot be opened, read or held, or is no module.
bool LoadModuleFile(const char *path, int32_t rate, int32_t block_frames);
// The kind of a file from its first bytes, as DetectModuleKind sees them (an MMCMP image is
// none); none when the file cannot be opened or read.
ModuleKind DetectModuleFileKind(const char *path);

// Plays the loaded song from order 0; `loop` restarts it at its end, else it ends (and the
// XM/MOD engine renders silence from then on).
void StartModule(bool loop);
// Resets the playback so that StartModule plays again.
void RewindModule();
// Interleaved stereo, 16-bit or floats (the 16-bit value / 32768); nothing for frames <= 0.
void RenderModule(int16_t *out, int frames);
void RenderModuleFloat(float *out, int frames);
// Whether a song that does not loop has ended.
bool ModuleHasEnded();
// Frees the engine's render buffers; the song stays loaded until FreeModule.
void ReleaseModule();
// Frees the song of the engine that loaded it; the kind becomes none.
void FreeModule();
}  // namespace kxp
