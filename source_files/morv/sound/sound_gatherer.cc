/*
 * Gathers decoded float chunks and joins them into one stereo array. At most one chunk is pending
 * in request_; committing moves it to chunks_ and adds its frames to the total, while discarding
 * frees it. Finalise copies the chunks in commit order but does not release them, so their memory
 * lives until the gatherer is destroyed.
 */
#include "morv/sound/sound_gatherer.h"

#include <cstring>

#include "kri/message.h"
#include "morv/sound/sound_data.h"

namespace
{
void DeleteChunkSamples(float *samples) { delete[] samples; }
}  // namespace

SoundGatherer::~SoundGatherer()
{
    if (request_ != nullptr)
    {
        DeleteChunkSamples(request_->samples);
        delete request_;
    }
    for (Chunk *chunk : chunks_)
    {
        DeleteChunkSamples(chunk->samples);
        delete chunk;
    }
}

float *SoundGatherer::MakeChunk(int max_samples, bool stereo)
{
    KRI_ASSERT(!request_);
    KRI_ASSERT(max_samples > 0);
    // The size counts frames: 100 frames take 200 floats in stereo and 100 in mono.
    request_ = new Chunk{new float[static_cast<size_t>(max_samples) * (stereo ? 2 : 1)],
                         max_samples, stereo};
    return request_->samples;
}

void SoundGatherer::CommitChunk(int actual_samples)
{
    KRI_ASSERT(request_);
    KRI_ASSERT(actual_samples >= 0);
    if (actual_samples == 0)
    {
        DiscardChunk();
        return;
    }
    KRI_ASSERT(actual_samples <= request_->total_samples_);
    // Only the count shrinks; the array keeps its full size, and the unused tail is not copied
    // later.
    request_->total_samples_ = actual_samples;
    total_samples_ += actual_samples;
    chunks_.push_back(request_);
    request_ = nullptr;
}

void SoundGatherer::DiscardChunk()
{
    KRI_ASSERT(request_);
    DeleteChunkSamples(request_->samples);
    delete request_;
    request_ = nullptr;
}

bool SoundGatherer::Finalise(SoundData *sound)
{
    // Tested before Allocate, so a sound without frames is left untouched.
    if (total_samples_ == 0)
        return false;
    float *out = sound->Allocate(total_samples_);
    int pos = 0;
    for (const Chunk *chunk : chunks_)
    {
        if (chunk->stereo)
        {
            // pos counts frames, so float offsets are doubled: after 100 frames the next chunk
            // starts at float 200.
            std::memcpy(out + static_cast<size_t>(pos) * 2, chunk->samples,
                        static_cast<size_t>(chunk->total_samples_) * 2 * sizeof(float));
        }
        else
        {
            for (int i = 0; i < chunk->total_samples_; i++)
            {
                out[(static_cast<size_t>(pos) + i) * 2] = chunk->samples[i];
                out[(static_cast<size_t>(pos) + i) * 2 + 1] = chunk->samples[i];
            }
        }
        pos += chunk->total_samples_;
    }
    KRI_ASSERT(pos == total_samples_);
    return true;
}
