// Shared helpers of the sound tests: generated data sources, measurements of rendered or
// captured audio, and a disk-driver capture of the program's own audio device.

#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morv/sound/kit/audio_buffer.h"
#include "morv/sound/kit/engine.h"

struct SoundEffect;

// Mono float samples of a sine: amplitude x sin (2 pi frequency t), t = i / rate.
std::vector<float> MakeSine(double frequency, double amplitude, uint32_t rate, uint64_t frames);

// An audio buffer that owns its samples (mono unless told).
struct OwnedBuffer
{
    std::vector<float> samples;
    audio_kit::AudioBuffer buffer;

    void Init(std::vector<float> frames, uint32_t rate, uint32_t channels = 1);
};

// One channel out of interleaved frames.
std::vector<float> Channel(const std::vector<float> &frames, uint32_t channels, uint32_t channel,
                           size_t first = 0, size_t count = SIZE_MAX);

double Rms(const std::vector<float> &samples);
double Peak(const std::vector<float> &samples);

// The amplitude of the component at that frequency (a single-bin DFT, normalised so a sine
// of amplitude A over whole cycles gives A).
double ToneAmplitude(const std::vector<float> &samples, double frequency, uint32_t rate);

// The frequency in steps of step Hz between low and high with the largest amplitude.
double PeakFrequency(const std::vector<float> &samples, uint32_t rate, double low, double high,
                     double step);

// The index of the first and last sample whose magnitude exceeds the threshold; -1 if none.
long FirstAbove(const std::vector<float> &samples, float threshold, size_t from = 0);
long LastAbove(const std::vector<float> &samples, float threshold);

// A WAV file's samples as floats (16-bit PCM or 32-bit float), and its channels and rate.
struct WavSamples
{
    std::vector<float> samples;
    int channels = 0;
    int rate = 0;
};

WavSamples ReadWav(const std::string &path);

// Renders frame_count frames of an engine without a device.
std::vector<float> RenderEngine(audio_kit::Engine &engine, uint64_t frame_count);

// Adds a playlist entry numbered one above the entries there are; its number.
int AddPlaylistEntry(int info_type, const std::string &info, int music_type);

// Whether a playing mixing channel plays any member of the sound group.
bool SoundGroupPlaying(const SoundEffect *sfx);

// The program's audio on SDL's disk driver: while it lives, the driver writes every frame
// the device plays to a capture file of its own (unpaced unless asked), and no_sound and
// no_music start cleared. Start runs StartupAudio; the destructor runs ShutdownAudio and
// puts the flags back.
class DiskCapture
{
public:
    explicit DiskCapture(bool paced = false);
    ~DiskCapture();

    void Start();
    const std::string &Path() const { return path_; }
    uint64_t FramesCaptured() const;
    // Waits until the capture holds at least that many frames; false after 20 s in which
    // no frame arrived.
    bool WaitForFrames(uint64_t frames) const;
    // Interleaved stereo floats captured so far.
    std::vector<float> Read() const;

private:
    std::string folder_;
    std::string path_;
    std::string old_driver_, old_file_, old_delay_;
    bool had_driver_ = false, had_file_ = false, had_delay_ = false;
    // The capture's bound: the process's file-size limit while the capture lives, with
    // SIGXFSZ ignored, so a test that stalls while the device runs unpaced gets failed
    // writes instead of filling the disk.
    struct rlimit old_size_limit_ = {};
    void (*old_size_signal_)(int) = nullptr;
};

// The program's sound system for one test: a disk capture and the mixing channels while it
// lives; the destructor stops the music and frees the channels before the capture ends.
class RunningSoundSystem
{
public:
    RunningSoundSystem();
    ~RunningSoundSystem();

private:
    DiskCapture capture_;
};
