// Voices and sound groups.
//
// A Sound plays one data source into the graph: it resamples the source from its own rate
// to the engine's (linear interpolation), maps its channels to the engine's, and, unless
// made with kSoundFlagNoSpatialization, pans and attenuates it from the engine's listener.
// It starts stopped and attached to its group (the endpoint when none); at the end of a
// source that does not loop it stops and reports AtEnd. A SoundGroup sums the voices and
// nodes attached to it, scales them by its volume and feeds its parent group or the
// endpoint.
//
// Threads: made and uninitialised on the main thread, while the device thread may run;
// Uninit returns only once the device thread no longer reads the voice, so its source and
// samples can be freed right after. Start, Stop, the volume, looping, position and
// attenuation setters are safe at any time.

#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "morv/sound/kit/data_source.h"
#include "morv/sound/kit/engine.h"
#include "morv/sound/kit/node_graph.h"

namespace audio_kit
{
enum SoundFlag
{
    kSoundFlagNone = 0,
    kSoundFlagStream = 1,            // the source is read as it plays (always the case here)
    kSoundFlagNoPitch = 2,           // no pitch control (the rate conversion still runs)
    kSoundFlagNoSpatialization = 4,  // heard as it is: no pan, no distance attenuation
    kSoundFlagUnknownLength = 8,     // the length is not asked of the source
};

enum AttenuationModel
{
    kAttenuationNone,         // no distance attenuation
    kAttenuationExponential,  // gain = (minimum / clamp (distance, minimum, maximum)) ^ rolloff
};

class SoundGroup : public Node
{
public:
    // Attached to the parent group, or to the engine's endpoint when there is none.
    Result Init(Engine *engine, uint32_t flags, SoundGroup *parent);
    void Uninit() { UninitNode(); }

    void SetVolume(float volume) { SetOutputVolume(volume); }
    float Volume() const { return OutputVolume(); }

private:
    static void Process(Node *node, const float **frames_in, uint32_t *frame_count_in,
                        float **frames_out, uint32_t *frame_count_out);
    static const NodeOperations kOperations;
};

class Sound : public Node
{
public:
    // kInvalidArguments for a missing engine or source, or a source whose format is not
    // float or signed 16-bit, has no channels or more than kMaximumChannels, or no rate.
    Result InitFromDataSource(Engine *engine, DataSource *source, uint32_t flags,
                              SoundGroup *group);
    void Uninit();

    void Start();
    void Stop();
    bool IsPlaying() const { return playing_.load(std::memory_order_acquire); }
    bool AtEnd() const { return at_end_.load(std::memory_order_acquire); }

    void SetLooping(bool looping);
    bool IsLooping() const;
    void SetVolume(float volume) { SetOutputVolume(volume); }
    float Volume() const { return OutputVolume(); }
    void SetPosition(float x, float y, float z);
    void SetAttenuationModel(AttenuationModel model);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);

    DataSource *Source() const { return source_; }

    // The gain of each output channel for a listener and the voice's position, model and
    // distances as they are now (the panner the device thread runs; also for tests).
    void ComputeChannelGains(float *gains) const;

private:
    enum FetchResult
    {
        kFetched,
        kStarved,  // nothing now: silence until the next block
        kEnded,
    };

    static void Process(Node *node, const float **frames_in, uint32_t *frame_count_in,
                        float **frames_out, uint32_t *frame_count_out);
    static const NodeOperations kOperations;

    void ResetReading();
    FetchResult FetchSourceFrame(float *frame);
    bool NextFrame(float *frame);  // false at the end of the source
    // Mixes frames from done on, as long as the source frames they need are already read,
    // and returns the frame it stopped at (done when the layout or state needs NextFrame).
    uint32_t MixFromScratch(float *out, uint32_t done, uint32_t frames, const float *gain_steps);
    template <uint32_t kInputs, uint32_t kOutputs>
    uint32_t MixFromScratch(float *out, uint32_t done, uint32_t frames, const float *gain_steps);
    void BuildChannelMatrix(const DataFormat &format);

    Engine *engine_ = nullptr;
    DataSource *source_ = nullptr;
    uint32_t flags_ = 0;
    SampleFormat source_format_ = kSampleFormatUnknown;
    uint32_t source_channels_ = 0;
    double step_ = 1.0;  // source frames per output frame

    std::atomic<bool> playing_{false};
    std::atomic<bool> at_end_{false};
    std::atomic<float> position_[3] = {{0.0f}, {0.0f}, {0.0f}};
    std::atomic<int> attenuation_{kAttenuationNone};
    std::atomic<float> min_distance_{1.0f};
    std::atomic<float> max_distance_{3.4e38f};

    // Device thread only (and the main thread under the graph lock).
    std::vector<uint8_t> raw_;    // a read of the source in its own format
    std::vector<float> scratch_;  // the same as floats
    uint32_t scratch_count_ = 0;  // frames in scratch_
    uint32_t scratch_index_ = 0;  // next frame to take
    bool starved_ = false;
    bool primed_ = false;
    bool source_done_ = false;  // frame1_ is the silent frame after the last one
    bool finished_ = false;
    double phase_ = 0.0;
    float frame0_[kMaximumChannels] = {};
    float frame1_[kMaximumChannels] = {};
    float matrix_[kMaximumChannels][kMaximumChannels] = {};  // output x source channel
    float last_gains_[kMaximumChannels] = {};
    bool gains_known_ = false;
};
}  // namespace audio_kit
