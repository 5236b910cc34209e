// A short-lived collector of decoded samples: a loader asks for a chunk, fills it, commits
// the frames it really got, and finally has the chunks joined into a sound's stereo samples
// (mono chunks are written to both channels). The quoted conditions of misuse are internal
// checks.

#pragma once

#include <vector>

class SoundData;

class SoundGatherer
{
public:
    SoundGatherer() = default;
    ~SoundGatherer();

    SoundGatherer(const SoundGatherer &) = delete;
    SoundGatherer &operator=(const SoundGatherer &) = delete;

    // A buffer for at most max_samples frames (two floats a frame when stereo); no chunk may
    // be pending.
    float *MakeChunk(int max_samples, bool stereo);
    // Keeps the pending chunk with the frames it really holds (0 drops it).
    void CommitChunk(int actual_samples);
    // Drops the pending chunk.
    void DiscardChunk();
    // Builds the sound's samples from the chunks in order; false when there is no frame.
    bool Finalise(SoundData *sound);

    int total_samples() const { return total_samples_; }

private:
    struct Chunk
    {
        float *samples;
        int total_samples_;
        bool stereo;
    };

    std::vector<Chunk *> chunks_;
    int total_samples_ = 0;
    Chunk *request_ = nullptr;
};
