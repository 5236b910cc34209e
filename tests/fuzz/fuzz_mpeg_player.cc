// Fuzz target: first byte the switches (bit 0 looping; bit 1 the pull forms, else Decode in
// steps of 1/35 s with both callbacks; bit 2 seeks; bits 4-5 the audio stream), then an MPEG-1
// program stream played by MpegPlayer with its video and its Layer II audio, for a bounded
// number of steps, then probed and rewound once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpeg/mpeg_player.h"

namespace
{
using mpeg::MpegFrame;
using mpeg::MpegPlayer;
using mpeg::MpegSamples;

constexpr int kMaximumSteps = 160;
constexpr double kStep = 1.0 / 35;

struct Sink
{
    double sum = 0;
    std::vector<uint8_t> rgba;
};

void TakePicture(MpegPlayer *, MpegFrame *frame, void *user)
{
    Sink *sink = static_cast<Sink *>(user);
    if (sink->rgba.empty())
    {
        sink->rgba.resize(static_cast<size_t>(frame->width) * frame->height * 4);
        frame->ToRgba(sink->rgba.data(), static_cast<int>(frame->width) * 4);
    }
    sink->sum += frame->time + frame->y.bytes[0];
}

void TakeSamples(MpegPlayer *, MpegSamples *samples, void *user)
{
    Sink *sink = static_cast<Sink *>(user);
    sink->sum +=
        samples->time + samples->interleaved[0] + samples->interleaved[2 * samples->count - 1];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const uint8_t switches = data[0];
    std::vector<uint8_t> stream(data + 1, data + size);
    MpegPlayer *player =
        MpegPlayer::CreateWithMemory(stream.data(), static_cast<uint32_t>(stream.size()), false);
    Sink sink;
    player->SetLoop((switches & 1) != 0);
    player->SetAudioStream((switches >> 4) & 3);
    player->SetAudioLeadTime(1024.0 / 44100);
    player->SetVideoDecodeCallback(TakePicture, &sink);
    player->SetAudioDecodeCallback(TakeSamples, &sink);
    sink.sum += player->GetWidth() + player->GetHeight() + player->GetFramerate() +
                player->GetSampleRate() + player->GetDuration() + player->GetNumAudioStreams() +
                (player->HasHeaders() ? 1 : 0);
    for (int step = 0; step < kMaximumSteps && !player->HasEnded(); step++)
    {
        if ((switches & 2) != 0)
        {
            MpegFrame *frame = player->DecodeVideo();
            MpegSamples *samples = player->DecodeAudio();
            if (frame == nullptr && samples == nullptr && player->HasEnded())
                break;
        }
        else
            player->Decode(kStep);
        if ((switches & 4) != 0 && step % 40 == 20)
            player->Seek(step * kStep / 2, step % 80 == 20);
    }
    if ((switches & 4) != 0 && player->SeekFrame(0.1, true) != nullptr)
        sink.sum += player->GetTime();
    player->Probe(4096);
    player->Rewind();
    player->Decode(kStep);
    volatile double keep = sink.sum;
    (void)keep;
    MpegPlayer::Destroy(player);
    return 0;
}
