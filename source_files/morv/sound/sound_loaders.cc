/*
 * Turns the bytes of a sound effect into interleaved stereo floats and a sample rate. WAV, Ogg and
 * MP3 share one path: a decoder opened on the memory fills a single chunk, which the gatherer
 * widens to stereo when it is mono. The two Doom formats are parsed by hand and write straight
 * into the sound's array, each 8-bit value passing through the same float conversion. The loaders
 * take no ownership of the bytes.
 */
#include "morv/sound/sound_loaders.h"

#include <array>

#include "kri/message.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/decoder.h"
#include "morv/sound/ogg_vorbis_source.h"
#include "morv/sound/sound_data.h"
#include "morv/sound/sound_gatherer.h"

// Tone 1, for example, has divisor 6818, which gives 1193181 / 6818, about 175 Hz; larger tone
// values have smaller divisors and so sound higher.
const int kPcSpeakerDivisors[kPcSpeakerTones] = {
    0,    6818, 6628, 6449, 6279, 6087, 5906, 5736, 5575, 5423, 5279, 5120, 4971, 4830, 4697, 4554,
    4435, 4307, 4186, 4058, 3950, 3836, 3728, 3615, 3519, 3418, 3323, 3224, 3131, 3043, 2960, 2875,
    2794, 2711, 2633, 2560, 2485, 2415, 2348, 2281, 2213, 2153, 2089, 2032, 1975, 1918, 1864, 1810,
    1757, 1709, 1659, 1612, 1565, 1521, 1478, 1435, 1395, 1355, 1316, 1280, 1242, 1207, 1173, 1140,
    1107, 1075, 1045, 1015, 986,  959,  931,  905,  879,  854,  829,  806,  783,  760,  739,  718,
    697,  677,  658,  640,  621,  604,  586,  570,  553,  538,  522,  507,  493,  479,  465,  452,
    439,  427,  415,  403,  391,  380,  369,  359,  348,  339,  329,  319,  310,  302,  293,  285,
    276,  269,  261,  253,  246,  239,  232,  226,  219,  213,  207,  201,  195,  190,  184,  179,
};

namespace
{
// What the three kit-decoded loaders differ in: the decoder configuration and the word of
// their messages.
struct KitLoader
{
    const char *word;        // WAV, OGG, MP3
    const char *lower_word;  // wav, ogg, mp3
    audio_kit::EncodingFormat encoding;
    // Selects the decoder configuration made by the Ogg Vorbis source instead of the kit's plain
    // one.
    bool through_ogg_source;
};

constexpr KitLoader kWavLoader = {"WAV", "wav", audio_kit::kEncodingFormatWav, false};
constexpr KitLoader kOggLoader = {"OGG", "ogg", audio_kit::kEncodingFormatVorbis, true};
constexpr KitLoader kMp3Loader = {"MP3", "mp3", audio_kit::kEncodingFormatMp3, false};

constexpr int kDoomSoundHeaderBytes = 8;
constexpr int kPcSpeakerHeaderBytes = 4;
constexpr int kLowestUsualRate = 8000;
constexpr int kHighestUsualRate = 48000;
constexpr int kLowestPlayableRate = 4000;
constexpr int kPcSpeakerAmplitude = 20;  // the square wave's swing around the 8-bit middle

// Low byte first: the bytes 11 2B (hex) give 0x2B11, which is 11025.
int ReadU16(const uint8_t *p) { return p[0] | (p[1] << 8); }

// Once the decoder is initialised, each way out has to call Uninit on it before returning.
// sample_rate_ is set before the frames are read, so it may already be changed when the load
// fails.
bool LoadThroughKit(const KitLoader &loader, SoundData *sound, const uint8_t *data, int length)
{
    audio_kit::DecoderConfig config =
        loader.through_ogg_source ? MakeOggVorbisDecoderConfig()
                                  : audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatFloat32, 0, 0);
    config.encoding = loader.encoding;
    audio_kit::Decoder decoder;
    // The length is checked before the cast, since a negative one would turn into a huge size_t.
    if (data == nullptr || length <= 0 ||
        decoder.InitFromMemory(data, static_cast<size_t>(length), &config) != audio_kit::kSuccess)
    {
        PrintWarning("Failed to load %s sound (corrupt %s?)\n", loader.word, loader.lower_word);
        return false;
    }
    audio_kit::DataFormat format;
    decoder.GetDataFormat(&format);
    // The gatherer knows mono and stereo chunks only, so data with more channels is refused before
    // a chunk is made.
    if (format.channels > 2)
    {
        PrintWarning("%s SFX Loader: too many channels: %d\n", loader.word,
                     static_cast<int>(format.channels));
        decoder.Uninit();
        return false;
    }
    uint64_t length_in_frames = 0;
    // A length the sound cannot hold (above the 32-bit frame count) is as bad as none.
    if (decoder.GetLengthInFrames(&length_in_frames) != audio_kit::kSuccess ||
        length_in_frames == 0 || length_in_frames > 0x7FFFFFFF)
    {
        PrintWarning("%s SFX Loader: no samples!\n", loader.word);
        decoder.Uninit();
        return false;
    }
    PrintDebug("%s SFX Loader: freq %d Hz, %d channels\n", loader.word,
               static_cast<int>(format.sample_rate), static_cast<int>(format.channels));
    sound->sample_rate_ = static_cast<int>(format.sample_rate);
    SoundGatherer gatherer;
    const int frames = static_cast<int>(length_in_frames);
    // The whole sound goes into one chunk, sized by the length the decoder reports.
    float *chunk = gatherer.MakeChunk(frames, format.channels > 1);
    uint64_t frames_read = 0;
    const audio_kit::Result result = decoder.ReadFrames(chunk, length_in_frames, &frames_read);
    // Reaching the end is no failure here: the read asks for the full length and may meet the end
    // on the way.
    if (result != audio_kit::kSuccess && result != audio_kit::kAtEnd)
    {
        PrintWarning("%s SFX Loader: failure loading samples!\n", loader.word);
        gatherer.DiscardChunk();
        decoder.Uninit();
        return false;
    }
    // The frames really read are what counts: 990 read out of 1000 give a sound of 990 frames.
    // With 0 the chunk is dropped and Finalise gives false.
    gatherer.CommitChunk(static_cast<int>(frames_read));
    decoder.Uninit();
    // A sound with no frames would give a channel an empty buffer: it fails here, so the
    // cache gives it the silent entry.
    if (!gatherer.Finalise(sound))
    {
        PrintWarning("%s SFX Loader: no samples!\n", loader.word);
        return false;
    }
    return true;
}
}  // namespace

// Maps 0 to -1 and 255 to about 1; the middle value 128 gives about 0.004, not exact zero.
float UnsignedByteToFloat(uint8_t sample) { return sample * 0.007843138f - 1.0f; }

bool LoadWavSound(SoundData *sound, const uint8_t *data, int length)
{
    return LoadThroughKit(kWavLoader, sound, data, length);
}

bool LoadOggSound(SoundData *sound, const uint8_t *data, int length)
{
    return LoadThroughKit(kOggLoader, sound, data, length);
}

bool LoadMp3Sound(SoundData *sound, const uint8_t *data, int length)
{
    return LoadThroughKit(kMp3Loader, sound, data, length);
}

bool LoadDoomSound(SoundData *sound, const uint8_t *data, int length)
{
    if (data == nullptr || length < kDoomSoundHeaderBytes)
        return false;
    int rate = ReadU16(data + 2);
    // An odd rate is reported but still played. Only rates below 4000 are changed: 3000 becomes
    // 4000, while 6000 and 60000 stay as they are.
    if (rate < kLowestUsualRate || rate > kHighestUsualRate)
    {
        PrintWarning("Sound Load: weird frequency: %d Hz\n", rate);
        if (rate < kLowestPlayableRate)
            rate = kLowestPlayableRate;
    }
    // The frame count comes from the lump's size, not from its header: 5608 bytes give 5600
    // frames. A lump with nothing after the header fails without a message.
    const int frames = length - kDoomSoundHeaderBytes;
    if (frames <= 0)
        return false;
    sound->sample_rate_ = rate;
    // Every sound of a game passes through here at start-up: each byte value's sample is
    // worked out once.
    static const std::array<float, 256> kSampleOfByte = [] {
        std::array<float, 256> table{};
        for (int value = 0; value < 256; value++)
            table[value] = UnsignedByteToFloat(static_cast<uint8_t>(value));
        return table;
    }();
    float *out = sound->Allocate(frames);
    const uint8_t *in = data + kDoomSoundHeaderBytes;
    for (int i = 0; i < frames; i++)
        out[i * 2] = out[i * 2 + 1] = kSampleOfByte[in[i]];
    return true;
}

// Works in two passes: the first checks the header and every tone, the second renders. The sound
// is allocated between them, so a bad lump leaves it untouched.
bool LoadPcSpeakerSound(SoundData *sound, const uint8_t *data, int length)
{
    if (data == nullptr || length < kPcSpeakerHeaderBytes)
    {
        PrintWarning("Invalid PC Speaker Sound (too short)\n");
        return false;
    }
    if (ReadU16(data) != 0)
    {
        PrintWarning("Invalid PC Speaker Sound (bad magic number)\n");
        return false;
    }
    const int count = ReadU16(data + 2);
    if (count < 4 || count > length - kPcSpeakerHeaderBytes)
    {
        PrintWarning("Invalid PC Speaker Sound (bad sample count)\n");
        return false;
    }
    const int rate = engine_sample_rate;
    // Integer division drops the remainder: 44100 Hz gives 315 frames a tone, 48000 Hz gives 342.
    const int frames_per_tone = rate / kPcSpeakerTonesPerSecond;
    const int tones = length - kPcSpeakerHeaderBytes;  // the count only gates validity
    for (int t = 0; t < tones; t++)
    {
        const int value = data[kPcSpeakerHeaderBytes + t];
        // This bound keeps the table lookup of the second pass inside its 128 entries.
        if (value >= kPcSpeakerTones)
        {
            PrintWarning("Invalid PC Speaker Sound (bad tone value %d)\n", value);
            return false;
        }
    }
    float *out = sound->Allocate(tones * frames_per_tone);
    // polarity and counter live outside the tone loop, so the wave runs on from one tone to the
    // next instead of restarting.
    int polarity = -1;
    int counter = 0;
    int frame = 0;
    for (int t = 0; t < tones; t++)
    {
        const int divisor = kPcSpeakerDivisors[data[kPcSpeakerHeaderBytes + t]];
        if (divisor == 0)
        {
            for (int i = 0; i < frames_per_tone; i++, frame++)
                out[frame * 2] = out[frame * 2 + 1] = 0.0f;
            // After silence the next tone starts with a full half-wave, at the polarity last
            // reached.
            counter = 0;
            continue;
        }
        // Half a wave in frames, rounded down: divisor 6818 at 44100 Hz gives 125. The product is
        // 64-bit because a large divisor at a very high rate would exceed an int.
        const int half = static_cast<int>(int64_t{divisor} * rate / (2 * kPcSpeakerTimerClock));
        for (int i = 0; i < frames_per_tone; i++, frame++)
        {
            // The two levels are 108 and 148, that is 128 minus and plus 20; the mask brings the
            // negative sum back into a byte.
            const uint8_t sample = static_cast<uint8_t>((polarity * kPcSpeakerAmplitude - 128) & 0xFF);
            out[frame * 2] = out[frame * 2 + 1] = UnsignedByteToFloat(sample);
            // The frame that flips the polarity counts too, so a half-wave lasts half + 1 frames:
            // 126 for the 125 above, or 175 Hz. A count carried over from a lower tone may exceed
            // the new half and then flips at once.
            if (counter < half)
                counter++;
            else
            {
                polarity = -polarity;
                counter = 0;
            }
        }
    }
    sound->frame_count_ = tones * frames_per_tone;
    sound->sample_rate_ = rate;
    return true;
}
