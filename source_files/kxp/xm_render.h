// The XM/MOD engine's side of the module replayer front end: set-up for an output rate, start,
// rewind, release and the render loop that ticks the replayer, mixes every voice block by
// block up to the next tick and turns the 24.8 mix into 16-bit or float stereo. The front end
// calls these for modules of the XM kind; the caller keeps loads and renders apart.
//
// A render asking for more frames than the block frames given at set-up is split into blocks
// of at most that many, so no caller can overflow the mix buffer.

#pragma once

#include <cstdint>

namespace kxp
{
constexpr int32_t kXmLowestRate = 8000;
constexpr int32_t kXmHighestRate = 96000;

// Frees the song, clamps the rate to 8000..96000, sets the pitch constants and the defaults.
// Always true.
bool PrepareXmEngine(int32_t rate, int32_t block_frames);
// Starts the loaded song from order 0 (allocating the mix buffer); `loop` restarts it at its
// end, else it ends and renders silence.
void StartXmModule(bool loop);
// Frees the mix buffer and resets the channels; StartXmModule plays again.
void RewindXmModule();
// Frees the mix buffer; the song stays loaded.
void ReleaseXmModule();
// Interleaved stereo; nothing for frames <= 0, zeros while rendering is silent.
void RenderXmModule(int16_t *out, int frames);
void RenderXmModuleFloat(float *out, int frames);
// The 16-bit value of a 24.8 mix sample: shifted down, saturated.
int16_t XmMixToSample(int32_t mixed);
}  // namespace kxp
