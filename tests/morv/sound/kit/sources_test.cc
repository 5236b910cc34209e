// The kit's data sources: audio buffers, the looping read, decoders over custom backends
// and the PCM ring buffer.

#include <gtest/gtest.h>

#include <cstring>

#include "morv/sound/audio_test_support.h"
#include "morv/sound/kit/decoder.h"
#include "morv/sound/kit/pcm_ring_buffer.h"
#include "morv/sound/kit/sound.h"

namespace
{
using namespace audio_kit;

TEST(AudioBufferTest, ReadsInPlaceSeeksAndReportsItsFormat)
{
    // Three stereo frames. The buffer is set up in place on this array, so the array has to
    // outlive it.
    const float samples[6] = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
    AudioBuffer buffer;
    ASSERT_EQ(buffer.InitInPlace(MakeAudioBufferConfig(kSampleFormatFloat32, 2, 3, samples, 22050)),
              kSuccess);
    DataFormat format;
    ASSERT_EQ(GetDataSourceFormat(&buffer, &format), kSuccess);
    EXPECT_EQ(format.format, kSampleFormatFloat32);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.sample_rate, 22050u);
    EXPECT_EQ(format.channel_map[0], kChannelFrontLeft);
    // The cursor starts from a value it should not keep, so the later check proves that the call
    // wrote it.
    uint64_t length = 0, cursor = 9, read = 0;
    EXPECT_EQ(GetDataSourceLength(&buffer, &length), kSuccess);
    EXPECT_EQ(length, 3u);
    float out[8] = {};
    EXPECT_EQ(ReadDataSource(&buffer, out, 2, &read), kSuccess);
    EXPECT_EQ(read, 2u);
    // Index 3 is the right sample of the second frame.
    EXPECT_EQ(out[3], -0.2f);
    // Four frames are asked for and one is left: the read delivers it and reports the end in the
    // same call. Callers must use the count even when the result is kAtEnd.
    EXPECT_EQ(ReadDataSource(&buffer, out, 4, &read), kAtEnd);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(out[0], 0.3f);
    EXPECT_EQ(SeekDataSource(&buffer, 1), kSuccess);
    EXPECT_EQ(GetDataSourceCursor(&buffer, &cursor), kSuccess);
    EXPECT_EQ(cursor, 1u);
    // Seeking past the last of 3 frames is accepted; it is the next read that reports the end,
    // with no frames.
    EXPECT_EQ(SeekDataSource(&buffer, 99), kSuccess);
    EXPECT_EQ(ReadDataSource(&buffer, out, 1, &read), kAtEnd);
    EXPECT_EQ(read, 0u);
}

TEST(AudioBufferTest, BadConfigurationsAreRefused)
{
    const float sample = 0.0f;
    // Each row spoils one argument and keeps the others valid: no channels, too many channels, no
    // format, no data for a frame that is claimed, and no rate.
    const AudioBufferConfig cases[] = {
        MakeAudioBufferConfig(kSampleFormatFloat32, 0, 1, &sample, 48000),
        MakeAudioBufferConfig(kSampleFormatFloat32, 9, 1, &sample, 48000),
        MakeAudioBufferConfig(kSampleFormatUnknown, 1, 1, &sample, 48000),
        MakeAudioBufferConfig(kSampleFormatFloat32, 1, 1, nullptr, 48000),
        MakeAudioBufferConfig(kSampleFormatFloat32, 1, 1, &sample, 0),
    };
    for (const AudioBufferConfig &config : cases)
    {
        AudioBuffer buffer;
        EXPECT_EQ(buffer.InitInPlace(config), kInvalidArguments);
        // Starts at 5 to show that a refused read still sets the count to 0, so a caller that
        // ignores the result does not take stale frames.
        uint64_t read = 5;
        EXPECT_EQ(ReadDataSource(&buffer, nullptr, 1, &read), kInvalidArguments);
        EXPECT_EQ(read, 0u);
    }
}

TEST(DataSourceTest, LoopingReadStartsOverAtTheEnd)
{
    const float samples[3] = {1.0f, 2.0f, 3.0f};
    AudioBuffer buffer;
    ASSERT_EQ(buffer.InitInPlace(MakeAudioBufferConfig(kSampleFormatFloat32, 1, 3, samples, 8000)),
              kSuccess);
    buffer.SetLooping(true);
    float out[8] = {};
    uint64_t read = 0;
    // Eight frames from a source of three make two whole passes and two frames more, which leaves
    // the cursor at 2.
    EXPECT_EQ(ReadDataSourceLooping(&buffer, out, 8, &read), kSuccess);
    EXPECT_EQ(read, 8u);
    const float expected[8] = {1, 2, 3, 1, 2, 3, 1, 2};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(out[i], expected[i]);
    buffer.SetLooping(false);
    // From cursor 2 only one frame is left. Unlike ReadDataSource, the looping read returns
    // kSuccess for a short read and reports the end only when it has nothing to deliver.
    EXPECT_EQ(ReadDataSourceLooping(&buffer, out, 8, &read), kSuccess);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(ReadDataSourceLooping(&buffer, out, 8, &read), kAtEnd);
    EXPECT_EQ(read, 0u);
}

// ---- Decoders --------------------------------------------------------------------------

// A backend of "TONE" data: the bytes after the tag are signed 16-bit mono samples at
// 11025 Hz, played from an audio buffer the backend makes.
struct ToneBackend
{
    // Counts the sources made, not the attempts: data without the tag leaves it alone.
    int inits = 0;
    int uninits = 0;
    // Owns the samples the made source plays, so the backend has to outlive the decoder. Making a
    // second source would overwrite them, so only one may be alive at a time.
    std::vector<int16_t> samples;
};

struct ToneSource
{
    // Has to stay the first member, because UninitTone turns a pointer to it back into a pointer
    // to the whole ToneSource.
    AudioBuffer buffer;
};

// Checks the tag, copies the samples into the backend and sets a buffer up on the copy. On refusal
// *made is not written and nothing needs freeing.
Result MakeToneSource(ToneBackend *backend, const uint8_t *bytes, size_t size, DataSource **made)
{
    // The size is tested first, so that memcmp does not read beyond data shorter than the tag.
    if (size < 4 || std::memcmp(bytes, "TONE", 4) != 0)
        return kInvalidFile;
    backend->inits++;
    // An odd last byte is dropped: 11 bytes give (11 - 4) / 2 = 3 samples.
    backend->samples.resize((size - 4) / 2);
    // Copied, because the stream path passes a vector that is gone when it returns, and because
    // the bytes need not be aligned for int16_t.
    std::memcpy(backend->samples.data(), bytes + 4, backend->samples.size() * 2);
    ToneSource *source = new ToneSource;
    source->buffer.InitInPlace(MakeAudioBufferConfig(
        kSampleFormatSigned16, 1, backend->samples.size(), backend->samples.data(), 11025));
    *made = &source->buffer;
    return kSuccess;
}

// The decoder's configuration is ignored: the backend offers its own 16-bit format and the
// conversion asked for is left to the decoder.
Result InitToneFromMemory(void *user_data, const void *data, size_t size, const DecoderConfig *,
                          const AllocationCallbacks *, DataSource **backend)
{
    return MakeToneSource(static_cast<ToneBackend *>(user_data), static_cast<const uint8_t *>(data),
                          size, backend);
}

// The same backend reading through the stream callbacks.
Result InitToneFromStream(void *user_data, DecoderReadCallback read, DecoderSeekCallback seek,
                          DecoderTellCallback tell, void *stream, const DecoderConfig *,
                          const AllocationCallbacks *, DataSource **backend)
{
    // Seeking to the end and asking for the position gives the size; the stream then has to go
    // back to the start before the read.
    if (seek(stream, 0, kSeekOriginEnd) != kSuccess)
        return kError;
    int64_t size = 0;
    tell(stream, &size);
    seek(stream, 0, kSeekOriginStart);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t got = 0;
    read(stream, bytes.data(), bytes.size(), &got);
    // Passes the count actually read, so a short read is judged by the bytes that arrived. An
    // empty stream gives 0 and is refused as too short.
    return MakeToneSource(static_cast<ToneBackend *>(user_data), bytes.data(), got, backend);
}

// Undoes MakeToneSource. The pointer is the AudioBuffer inside a ToneSource, so it is cast down
// first and then to the owner, which was allocated with new. The samples stay with the backend.
void UninitTone(void *user_data, DataSource *backend, const AllocationCallbacks *)
{
    static_cast<ToneBackend *>(user_data)->uninits++;
    delete reinterpret_cast<ToneSource *>(static_cast<AudioBuffer *>(backend));
}

Result RefuseEverything(void *, const void *, size_t, const DecoderConfig *,
                        const AllocationCallbacks *, DataSource **)
{
    return kInvalidFile;
}

// The entries are opening from a stream, opening from memory, and release. This one makes no
// source, so it has no release.
const DecodingBackendOperations kRefusing = {nullptr, RefuseEverything, nullptr};
const DecodingBackendOperations kToneFromMemory = {nullptr, InitToneFromMemory, UninitTone};
// No entry for memory, so a decoder opened from memory can use this backend only through the
// stream callbacks.
const DecodingBackendOperations kToneFromStream = {InitToneFromStream, nullptr, UninitTone};

std::string ToneBytes(std::initializer_list<int16_t> samples)
{
    std::string bytes = "TONE";
    // Samples are appended in the machine's own byte order, the same order in which MakeToneSource
    // copies them back.
    for (const int16_t sample : samples)
        bytes.append(reinterpret_cast<const char *>(&sample), 2);
    return bytes;
}

TEST(DecoderTest, CustomBackendsDecodeInTheirTableOrder)
{
    // Divided by 32768 these are 0.5, -0.5 and 0.25.
    const std::string data = ToneBytes({16384, -16384, 8192});
    for (const DecodingBackendOperations *tone : {&kToneFromMemory, &kToneFromStream})
    {
        // A new backend for each pass, so that both counters start from 0.
        ToneBackend backend;
        // The refusing backend stands first, so decoding succeeds only if the decoder goes on to
        // the next entry after kInvalidFile.
        const DecodingBackendOperations *table[] = {&kRefusing, tone};
        // The zeros for channels and rate keep those of the source, 1 and 11025, as checked below.
        DecoderConfig config = MakeDecoderConfig(kSampleFormatFloat32, 0, 0);
        config.custom_backends = table;
        config.custom_backend_count = 2;
        config.custom_backend_user_data = &backend;
        Decoder decoder;
        ASSERT_EQ(decoder.InitFromMemory(data.data(), data.size(), &config), kSuccess);
        EXPECT_EQ(backend.inits, 1);
        DataFormat format;
        ASSERT_EQ(GetDataSourceFormat(&decoder, &format), kSuccess);
        EXPECT_EQ(format.format, kSampleFormatFloat32);  // converted as asked
        EXPECT_EQ(format.channels, 1u);
        EXPECT_EQ(format.sample_rate, 11025u);
        uint64_t length = 0;
        EXPECT_EQ(decoder.GetLengthInFrames(&length), kSuccess);
        EXPECT_EQ(length, 3u);
        float out[4] = {};
        uint64_t read = 0;
        EXPECT_EQ(ReadDataSource(&decoder, out, 2, &read), kSuccess);
        EXPECT_EQ(read, 2u);
        EXPECT_FLOAT_EQ(out[0], 0.5f);
        EXPECT_FLOAT_EQ(out[1], -0.5f);
        EXPECT_EQ(SeekDataSource(&decoder, 2), kSuccess);
        // One frame is left from position 2, so the count is 1 together with kAtEnd.
        EXPECT_EQ(ReadDataSource(&decoder, out, 4, &read), kAtEnd);
        EXPECT_EQ(read, 1u);
        EXPECT_FLOAT_EQ(out[0], 0.25f);
        decoder.Uninit();
        EXPECT_EQ(backend.uninits, 1);
    }
}

TEST(DecoderTest, DataNoBackendTakesIsAnInvalidFile)
{
    ToneBackend backend;
    const DecodingBackendOperations *table[] = {&kRefusing, &kToneFromMemory};
    DecoderConfig config = MakeDecoderConfig(kSampleFormatUnknown, 0, 0);
    config.custom_backends = table;
    config.custom_backend_count = 2;
    config.custom_backend_user_data = &backend;
    Decoder decoder;
    // Long enough for the tag check, but it does not start with "TONE", so both backends refuse
    // it.
    const std::string data = "RIFF....WAVE";
    EXPECT_EQ(decoder.InitFromMemory(data.data(), data.size(), &config), kInvalidFile);
    EXPECT_EQ(decoder.InitFromMemory(nullptr, 4, &config), kInvalidArguments);
    EXPECT_EQ(decoder.InitFromMemory(data.data(), data.size(), nullptr), kInvalidArguments);
    uint64_t read = 0;
    // After the failed openings the decoder has nothing to read from and must say so instead of
    // touching the null output.
    EXPECT_EQ(ReadDataSource(&decoder, nullptr, 1, &read), kInvalidArguments);
    // No source was made, so none may be released.
    EXPECT_EQ(backend.uninits, 0);
}

// ---- PCM ring buffer -------------------------------------------------------------------

TEST(PcmRingBufferTest, WrapsAroundAndKeepsOrder)
{
    PcmRingBuffer ring;
    // Room for four frames. After writing 3 and reading 2, one frame is held and three are free,
    // so the second write fills one place at the end and two at the start.
    ASSERT_EQ(ring.Init(kSampleFormatFloat32, 1, 4, 48000), kSuccess);
    const float first[3] = {1, 2, 3};
    const float second[3] = {4, 5, 6};
    EXPECT_EQ(ring.Write(first, 3), 3u);
    float out[4] = {};
    EXPECT_EQ(ring.Read(out, 2), 2u);
    EXPECT_EQ(ring.Write(second, 3), 3u);  // wraps
    // All four places can be filled; none is kept empty to tell a full ring from an empty one.
    EXPECT_EQ(ring.AvailableToWrite(), 0u);
    // A full ring takes nothing and returns 0 instead of overwriting unread frames.
    EXPECT_EQ(ring.Write(second, 1), 0u);
    EXPECT_EQ(ring.Read(out, 4), 4u);
    const float expected[4] = {3, 4, 5, 6};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(out[i], expected[i]);
    EXPECT_EQ(ring.Init(kSampleFormatFloat32, 0, 4, 48000), kInvalidArguments);
    EXPECT_EQ(ring.Init(kSampleFormatFloat32, 1, 0, 48000), kInvalidArguments);
}

TEST(PcmRingBufferTest, StarvedVoiceWaitsInSilenceAndPlaysOn)
{
    Engine engine;
    EngineConfig engine_config;
    engine_config.no_device = true;
    ASSERT_EQ(engine.Init(&engine_config), kSuccess);
    SoundGroup music;
    ASSERT_EQ(music.Init(&engine, 0, nullptr), kSuccess);
    PcmRingBuffer ring;
    ASSERT_EQ(ring.Init(kSampleFormatSigned16, 2, 4096, 48000), kSuccess);
    Sound voice;
    ASSERT_EQ(voice.InitFromDataSource(&engine, &ring,
                                       kSoundFlagNoPitch | kSoundFlagNoSpatialization, &music),
              kSuccess);
    voice.Start();
    // The ring is still empty here. Missing frames must come out as silence, and unlike an
    // exhausted buffer they must not end the voice.
    EXPECT_EQ(Peak(RenderEngine(engine, 1024)), 0.0);
    EXPECT_FALSE(voice.AtEnd());
    // 2048 stereo frames, each sample 16384 / 32768 = 0.5.
    const std::vector<int16_t> frames(2 * 2048, 16384);
    EXPECT_EQ(ring.Write(frames.data(), 2048), 2048u);
    const std::vector<float> heard = RenderEngine(engine, 1024);
    // The left sample of frame 500: the voice took up the new frames without a second Start.
    EXPECT_FLOAT_EQ(heard[1000], 0.5f);
    EXPECT_TRUE(voice.IsPlaying());
    // Taken down in the reverse order of set-up, as the voice plays into the group and both use
    // the engine.
    voice.Uninit();
    music.Uninit();
    engine.Uninit();
}

// Three is the smallest channel count at which the orders part: left, right, centre against left,
// centre, right. A wrong order would swap the centre with the right channel.
TEST(ChannelMapTest, StandardAndVorbisOrdersDiffer)
{
    ChannelPosition standard[3], vorbis[3];
    GetChannelMap(kChannelOrderStandard, 3, standard, 3);
    GetChannelMap(kChannelOrderVorbis, 3, vorbis, 3);
    EXPECT_EQ(standard[1], kChannelFrontRight);
    EXPECT_EQ(standard[2], kChannelFrontCenter);
    EXPECT_EQ(vorbis[1], kChannelFrontCenter);
    EXPECT_EQ(vorbis[2], kChannelFrontRight);
}
}  // namespace
