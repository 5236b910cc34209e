// The audio graph's mixing speed, as bench/audio_mix runs it: 128 playing spatial voices
// resampled from 11025 and 22050 Hz, a third of them through the reverb node, rendered on
// one core by an engine without a device. Prints how many times faster than real time the
// render ran and how many allocations it made (the device callback must make none).
// Usage: audio_mix_bench [SECONDS]

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "morv/sound/kit/audio_buffer.h"
#include "morv/sound/kit/sound.h"
#include "morv/sound/reverb_node.h"

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *pointer, size_t size);
extern "C" void __libc_free(void *pointer);

namespace
{
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void Count()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

constexpr int kVoices = 128;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kPeriod = 2048;  // frames a device callback asks for

ReverbNode reverb;

// FNV-1a over the samples' bit patterns, a word at a time.
uint64_t HashSamples(uint64_t hash, const std::vector<float> &samples)
{
    for (const float sample : samples)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &sample, sizeof(bits));
        hash = (hash ^ bits) * 0x100000001b3ull;
    }
    return hash;
}
}  // namespace

// Every allocation of the process passes here, so the render's are counted.
extern "C" void *malloc(size_t size)
{
    Count();
    return __libc_malloc(size);
}
extern "C" void *calloc(size_t count, size_t size)
{
    Count();
    return __libc_calloc(count, size);
}
extern "C" void *realloc(void *pointer, size_t size)
{
    Count();
    return __libc_realloc(pointer, size);
}
extern "C" void free(void *pointer)
{
    __libc_free(pointer);
}

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    audio_kit::EngineConfig config;
    config.no_device = true;
    config.sample_rate = kRate;
    audio_kit::Engine engine;
    if (engine.Init(&config) != audio_kit::kSuccess)
        return 1;
    audio_kit::SoundGroup group;
    group.Init(&engine, 0, nullptr);
    group.SetVolume(0.075f);
    const ReverbNodeConfig reverb_config = MakeReverbNodeConfig(2, kRate);
    InitReverbNode(engine.GetNodeGraph(), &reverb_config, nullptr, &reverb);
    reverb.AttachOutputBus(0, &group, 0);

    std::vector<std::vector<float>> samples(kVoices);
    std::vector<audio_kit::AudioBuffer> buffers(kVoices);
    std::vector<audio_kit::Sound> voices(kVoices);
    for (int i = 0; i < kVoices; i++)
    {
        const uint32_t rate = i % 2 == 0 ? 11025 : 22050;
        samples[i].resize(rate);  // a second of a tone, looped
        for (uint32_t n = 0; n < rate; n++)
            samples[i][n] = 0.5f * std::sin(2.0f * 3.14159265f * (200.0f + i * 7) * n / rate);
        buffers[i].InitInPlace(audio_kit::MakeAudioBufferConfig(
            audio_kit::kSampleFormatFloat32, 1, samples[i].size(), samples[i].data(), rate));
        voices[i].InitFromDataSource(&engine, &buffers[i], audio_kit::kSoundFlagNoPitch, &group);
        if (i % 3 == 0)
            voices[i].AttachOutputBus(0, &reverb, 0);
        const float angle = i * 0.37f;
        voices[i].SetPosition(std::cos(angle) * (100.0f + i * 20), 0.0f,
                              std::sin(angle) * (100.0f + i * 20));
        voices[i].SetAttenuationModel(audio_kit::kAttenuationExponential);
        voices[i].SetMinDistance(160.0f);
        voices[i].SetMaxDistance(4000.0f);
        voices[i].SetLooping(true);
        voices[i].Start();
    }

    std::vector<float> out(size_t{kPeriod} * 2);
    const uint64_t periods = static_cast<uint64_t>(seconds * kRate / kPeriod);
    counting = true;
    uint64_t checksum = 0xcbf29ce484222325ull;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t p = 0; p < periods; p++)
    {
        engine.RenderFrames(out.data(), kPeriod);
        checksum = HashSamples(checksum, out);
    }
    const auto end = std::chrono::steady_clock::now();
    counting = false;

    int playing = 0;
    for (const audio_kit::Sound &voice : voices)
        playing += voice.IsPlaying() ? 1 : 0;
    const double rendered = static_cast<double>(periods) * kPeriod / kRate;
    const double wall = std::chrono::duration<double>(end - start).count();
    std::printf(
        "audio_mix: %d voices (%d playing, %d through the reverb), %.1f s rendered in "
        "%.3f s\n",
        kVoices, playing, (kVoices + 2) / 3, rendered, wall);
    std::printf("audio_mix: %.1f times real time on one core, %ld allocations during the render\n",
                rendered / wall, allocations.load());
    std::printf("audio_mix: checksum of the rendered samples %016" PRIx64 "\n", checksum);
    for (audio_kit::Sound &voice : voices)
        voice.Uninit();
    reverb.UninitNode();
    group.Uninit();
    engine.Uninit();
    return 0;
}
