// Fuzz target: sound or music data as a lump or file brings it. The sniffer names its format;
// then every decoder reads it whole: the WAV, Ogg and MP3 sound loaders, the digitized and
// PC-speaker loaders, and the kit's FLAC decoder as the FLAC music player reads it.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/decoder.h"
#include "morv/sound/sound_data.h"
#include "morv/sound/sound_format.h"
#include "morv/sound/sound_loaders.h"

namespace
{
// The FLAC decoder, read in blocks to its end and then from a seek back to the start.
void ReadFlac(const uint8_t *data, size_t size)
{
    audio_kit::DecoderConfig config =
        audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatFloat32, 0, 0);
    config.encoding = audio_kit::kEncodingFormatFlac;
    audio_kit::Decoder decoder;
    if (decoder.InitFromMemory(data, size, &config) != audio_kit::kSuccess)
        return;
    std::vector<float> frames(4096 * audio_kit::kMaximumChannels);
    for (int pass = 0; pass < 2; pass++)
    {
        uint64_t read = 0;
        for (int blocks = 0; blocks < 4096; blocks++)
        {
            if (decoder.ReadFrames(frames.data(), 4096, &read) != audio_kit::kSuccess || read == 0)
                break;
        }
        decoder.SeekToFrame(0);
    }
    decoder.Uninit();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > INT_MAX / 4)
        return 0;
    engine_sample_rate = 11025;  // short PC-speaker tones
    const int length = static_cast<int>(size);
    RunReader(
        [data, size, length]
        {
            SoundFormatFromData(data, size);
            bool (*const loaders[])(SoundData *, const uint8_t *, int) = {
                LoadWavSound, LoadOggSound, LoadMp3Sound, LoadDoomSound, LoadPcSpeakerSound};
            for (auto loader : loaders)
            {
                SoundData sound(nullptr);
                loader(&sound, data, length);
            }
            ReadFlac(data, size);
        });
    return 0;
}
