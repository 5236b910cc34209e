// Helpers of the sound tests.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "ddf/playlist.h"
#include "ddf/sound.h"
#include "morv/core/settings.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/music_switch.h"
#include "morv/world/sound_effects.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// About eleven minutes of 48 kHz float stereo: far above what any check captures.
constexpr rlim_t kCaptureSizeLimit = 256u * 1024u * 1024u;

// The had flag records whether the variable existed at all, so Restore can tell an unset variable
// from one set to an empty string. A null value removes the variable for the time being.
void SaveAndSet(const char *name, const char *value, bool &had, std::string &old)
{
    const char *current = std::getenv(name);
    had = current != nullptr;
    // The old text is copied before the variable is changed, because the pointer from getenv may
    // no longer hold it after setenv or unsetenv.
    if (had)
        old = current;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

void Restore(const char *name, bool had, const std::string &old)
{
    if (had)
        setenv(name, old.c_str(), 1);
    else
        unsetenv(name);
}
}  // namespace

std::vector<float> MakeSine(double frequency, double amplitude, uint32_t rate, uint64_t frames)
{
    std::vector<float> samples(frames);
    // Each phase comes from the index itself and not from a running sum, so rounding errors do not
    // build up over a long tone. A 12000 Hz tone at rate 48000 steps a quarter cycle per sample:
    // about 0, A, 0, -A.
    for (uint64_t i = 0; i < frames; i++)
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * i / rate));
    return samples;
}

void OwnedBuffer::Init(std::vector<float> frames, uint32_t rate, uint32_t channels)
{
    // The samples move into the member first, so the pointer handed to the buffer is to storage
    // this struct owns and not to the parameter, which ends with the call.
    samples = std::move(frames);
    buffer.InitInPlace(audio_kit::MakeAudioBufferConfig(audio_kit::kSampleFormatFloat32, channels,
                                                        samples.size() / channels, samples.data(),
                                                        rate));
}

std::vector<float> Channel(const std::vector<float> &frames, uint32_t channels, uint32_t channel,
                           size_t first, size_t count)
{
    std::vector<float> out;
    const size_t total = frames.size() / channels;
    // The bounds first and count are in frames, not samples. The test subtracts first from i
    // because first + count would wrap around with the default count of SIZE_MAX.
    for (size_t i = first; i < total && i - first < count; i++)
        out.push_back(frames[i * channels + channel]);
    return out;
}

double Rms(const std::vector<float> &samples)
{
    double sum = 0.0;
    for (const float sample : samples)
        sum += double{sample} * sample;
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

double Peak(const std::vector<float> &samples)
{
    double peak = 0.0;
    for (const float sample : samples)
        peak = std::max(peak, std::fabs(double{sample}));
    return peak;
}

// Sums the samples against a cosine and a sine of the frequency; the hypotenuse of both sums makes
// the result independent of the tone's phase. A matching sine of amplitude A averages A / 2
// against its own shape, hence the factor 2.
double ToneAmplitude(const std::vector<float> &samples, double frequency, uint32_t rate)
{
    double real = 0.0, imaginary = 0.0;
    for (size_t i = 0; i < samples.size(); i++)
    {
        const double angle = 2.0 * kPi * frequency * i / rate;
        real += samples[i] * std::cos(angle);
        imaginary += samples[i] * std::sin(angle);
    }
    return samples.empty() ? 0.0 : 2.0 * std::hypot(real, imaginary) / samples.size();
}

double PeakFrequency(const std::vector<float> &samples, uint32_t rate, double low, double high,
                     double step)
{
    // Starting below any real amplitude lets the first frequency win even in silence, which then
    // gives low. Later ties keep the lower frequency. The step must be positive or the loop does
    // not advance.
    double best = low, best_amplitude = -1.0;
    for (double frequency = low; frequency <= high; frequency += step)
    {
        const double amplitude = ToneAmplitude(samples, frequency, rate);
        if (amplitude > best_amplitude)
        {
            best_amplitude = amplitude;
            best = frequency;
        }
    }
    return best;
}

long FirstAbove(const std::vector<float> &samples, float threshold, size_t from)
{
    for (size_t i = from; i < samples.size(); i++)
        if (std::fabs(samples[i]) > threshold)
            return static_cast<long>(i);
    return -1;
}

long LastAbove(const std::vector<float> &samples, float threshold)
{
    // The decrement sits in the condition, so the body sees size - 1 down to 0 and an empty vector
    // ends at once, without the unsigned index being used after it wraps.
    for (size_t i = samples.size(); i-- > 0;)
        if (std::fabs(samples[i]) > threshold)
            return static_cast<long>(i);
    return -1;
}

std::vector<float> RenderEngine(audio_kit::Engine &engine, uint64_t frame_count)
{
    std::vector<float> frames(frame_count * engine.GetChannels());
    engine.RenderFrames(frames.data(), frame_count);
    return frames;
}

int AddPlaylistEntry(int info_type, const std::string &info, int music_type)
{
    PlaylistEntry *entry = new PlaylistEntry();
    entry->number_ = ddf_playlists.Count() + 1;
    entry->type_ = music_type;
    entry->info_type_ = info_type;
    entry->info_ = info;
    ddf_playlists.Add(entry);
    return entry->number_;
}

bool SoundGroupPlaying(const SoundEffect *sfx)
{
    for (int i = 0; i < MixChannelCount(); i++)
    {
        const MixChannel *channel = MixChannelAt(i);
        if (channel->state != kMixChannelPlaying)
            continue;
        // The group lists indices into ddf_sounds, and a channel holds a pointer to its
        // definition, so members are matched by address.
        for (int32_t member : sfx->sounds)
        {
            if (channel->definition == ddf_sounds.At(member))
                return true;
        }
    }
    return false;
}

DiskCapture::DiskCapture(bool paced)
{
    // mkdtemp writes the unique name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/morv_audio_XXXXXX";
    folder_ = mkdtemp(pattern);
    path_ = folder_ + "/capture.raw";
    SaveAndSet("SDL_AUDIODRIVER", "disk", had_driver_, old_driver_);
    SaveAndSet("SDL_DISKAUDIOFILE", path_.c_str(), had_file_, old_file_);
    // A delay of 0 lets the disk driver write without waiting between buffers; with the variable
    // unset it paces itself by its default delay.
    SaveAndSet("SDL_DISKAUDIODELAY", paced ? nullptr : "0", had_delay_, old_delay_);
    getrlimit(RLIMIT_FSIZE, &old_size_limit_);
    struct rlimit bounded = old_size_limit_;
    // Only the soft limit is lowered, and a stricter one already in place stays. The hard limit is
    // untouched, so the destructor can raise the soft limit again without privileges.
    if (bounded.rlim_cur == RLIM_INFINITY || bounded.rlim_cur > kCaptureSizeLimit)
        bounded.rlim_cur = kCaptureSizeLimit;
    old_size_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &bounded);
    no_sound = no_music = false;
}

DiskCapture::~DiskCapture()
{
    // The device has to stop first: until then it may still be writing to the capture, which the
    // steps below unbound and delete.
    ShutdownAudio();
    no_sound = no_music = false;
    Restore("SDL_AUDIODRIVER", had_driver_, old_driver_);
    Restore("SDL_DISKAUDIOFILE", had_file_, old_file_);
    Restore("SDL_DISKAUDIODELAY", had_delay_, old_delay_);
    // The size limit goes back before the signal handler, so SIGXFSZ is still ignored for as long
    // as the lowered limit holds.
    setrlimit(RLIMIT_FSIZE, &old_size_limit_);
    std::signal(SIGXFSZ, old_size_signal_);
    // rmdir removes only an empty folder, so the capture file goes first.
    unlink(path_.c_str());
    rmdir(folder_.c_str());
}

void DiskCapture::Start()
{
    StartupAudio();
}

uint64_t DiskCapture::FramesCaptured() const
{
    struct stat status;
    if (stat(path_.c_str(), &status) != 0)
        return 0;
    // A stereo float frame is 8 bytes, so 48000 bytes are 6000 frames; a frame written only in
    // part is not counted.
    return static_cast<uint64_t>(status.st_size) / (2 * sizeof(float));
}

bool DiskCapture::WaitForFrames(uint64_t frames) const
{
    // A paced capture of a long stretch takes its own length in real time, and longer on a
    // busy machine: only 20 s without a single new frame is a stall.
    uint64_t seen = FramesCaptured();
    // 4000 tries with 5 ms of sleep make up the 20 s; every change in the frame count starts them
    // over.
    for (int idle_tries = 0; idle_tries < 4000; idle_tries++)
    {
        const uint64_t captured = FramesCaptured();
        if (captured >= frames)
            return true;
        if (captured != seen)
        {
            seen = captured;
            idle_tries = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::vector<float> DiskCapture::Read() const
{
    std::vector<float> frames;
    FILE *file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr)
        return frames;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::rewind(file);
    frames.resize(static_cast<size_t>(size) / sizeof(float));
    const size_t got = std::fread(frames.data(), sizeof(float), frames.size(), file);
    // Keeps only what fread delivered, so no zeros from the first resize pass for captured
    // silence.
    frames.resize(got);
    std::fclose(file);
    return frames;
}

RunningSoundSystem::RunningSoundSystem()
{
    capture_.Start();
    StartupSound();
}

RunningSoundSystem::~RunningSoundSystem()
{
    // This body runs before the member capture_ is destroyed, so the music and channels are gone
    // by the time ShutdownAudio runs.
    StopCurrentMusic();
    SilenceAllChannels();
    FreeMixChannels();
}

WavSamples ReadWav(const std::string &path)
{
    WavSamples wav;
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields may sit at unaligned offsets, so they are copied out with memcpy. The bytes are taken
    // in the host's order, which matches WAV on a little-endian machine.
    auto u32 = [&data](size_t at) {
        uint32_t v;
        memcpy(&v, data.data() + at, 4);
        return v;
    };
    auto u16 = [&data](size_t at) {
        uint16_t v;
        memcpy(&v, data.data() + at, 2);
        return v;
    };
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0)
        return wav;
    int format = 0, bits = 0;
    for (size_t at = 12; at + 8 <= data.size();)
    {
        const std::string id = data.substr(at, 4);
        // A chunk that claims more than the file holds is cut to the bytes left, so a cut-off data
        // chunk still gives its samples.
        const size_t length = std::min<size_t>(u32(at + 4), data.size() - at - 8);
        if (id == "fmt ")
        {
            format = u16(at + 8);
            wav.channels = u16(at + 10);
            wav.rate = int(u32(at + 12));
            bits = u16(at + 22);
            // 0xFFFE marks the extensible format, whose real format code is the first two bytes of
            // the sub-format field, 24 bytes into the chunk's content.
            if (format == 0xFFFE)
                format = u16(at + 8 + 24);
        }
        else if (id == "data")
        {
            for (size_t i = 0; i + bits / 8 <= length; i += bits / 8)
            {
                if (format == 3 && bits == 32)
                {
                    float value;
                    memcpy(&value, data.data() + at + 8 + i, 4);
                    wav.samples.push_back(value);
                }
                else if (format == 1 && bits == 16)
                {
                    // The cast restores the sign before scaling: 0xC000 is -16384 and gives -0.5.
                    wav.samples.push_back(int16_t(u16(at + 8 + i)) / 32768.0f);
                }
            }
        }
        // Chunks start at even offsets: one with 5 bytes of content takes 8 + 5 + 1 = 14 bytes.
        at += 8 + length + (length & 1);
    }
    return wav;
}
