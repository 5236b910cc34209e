// The sound-effect loaders: WAV, Ogg Vorbis and MP3 through the audio kit's decoders, and
// the two Doom lump formats (digitized sound and PC speaker) by hand. Each fills a sound's
// stereo float samples from the bytes and gives true on success; on failure it says why (in
// the system's own texts) and the cache falls back to silence. Main thread only.

#pragma once

#include <cstddef>
#include <cstdint>

class SoundData;

bool LoadWavSound(SoundData *sound, const uint8_t *data, int length);
bool LoadOggSound(SoundData *sound, const uint8_t *data, int length);
bool LoadMp3Sound(SoundData *sound, const uint8_t *data, int length);
// Doom digitized: 16-bit format, 16-bit rate, unsigned 8-bit samples from byte 8.
bool LoadDoomSound(SoundData *sound, const uint8_t *data, int length);
// Doom PC speaker: 16-bit 0, 16-bit tone count, one tone byte per 1/140 s; square waves at
// engine_sample_rate.
bool LoadPcSpeakerSound(SoundData *sound, const uint8_t *data, int length);

// Timer divisors of the PC speaker tones by tone value (0 is silence); a tone's frequency is
// kPcSpeakerTimerClock / divisor Hz.
constexpr int kPcSpeakerTones = 128;
constexpr int kPcSpeakerTimerClock = 1193181;
constexpr int kPcSpeakerTonesPerSecond = 140;
extern const int kPcSpeakerDivisors[kPcSpeakerTones];

// An unsigned 8-bit sample as a float, as the kit converts it (s / 127.5 - 1).
float UnsignedByteToFloat(uint8_t sample);
