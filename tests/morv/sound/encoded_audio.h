// Sound and music files made at run time for the sound tests, from interleaved float
// samples, with the Debian encoders (libvorbisenc, LAME, libFLAC) and a WAV writer of our
// own.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A stereo tone: both channels amplitude x sin (2 pi frequency t) for seconds.
std::vector<float> MakeStereoTone(double frequency, double amplitude, uint32_t rate,
                                  double seconds);

// WAV of that sample format: 8, 16, 24 or 32-bit PCM, or 32-bit float (bits 32, is_float).
std::string EncodeWav(const std::vector<float> &frames, uint32_t channels, uint32_t rate,
                      int bits, bool is_float = false);
std::string EncodeOgg(const std::vector<float> &frames, uint32_t channels, uint32_t rate);
std::string EncodeMp3(const std::vector<float> &frames, uint32_t channels, uint32_t rate);
std::string EncodeFlac(const std::vector<float> &frames, uint32_t channels, uint32_t rate);

// libvorbisfile's own float decode of Ogg bytes, interleaved.
std::vector<float> DecodeOggReference(const std::string &bytes, uint32_t *channels,
                                      uint32_t *rate);

// Copies of the bytes cut to a share of their length, or with every nth byte flipped from
// an offset on: the damaged files of the bad-data tests.
std::string Truncated(const std::string &bytes, double share);
std::string ByteFlipped(const std::string &bytes, size_t from, size_t every);
