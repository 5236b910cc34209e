// Video decoding speed: a 10-second 640 x 480 clip at 25 pictures a second (I, P and B),
// made by ffmpeg, demuxed, decoded and converted to RGBA on one core, against ffmpeg's own
// single-threaded decode of the same file to the null output, in interleaved rounds.
// Prints the medians, the multiple of real time and the ratio (aims: at least 20 times real
// time, at most 3 times ffmpeg's time).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "mpeg/mpeg_clips.h"
#include "mpeg/mpeg_demuxer.h"
#include "mpeg/mpeg_video.h"

using mpeg::MpegBuffer;

namespace
{
constexpr double kClipSeconds = 10;
constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int DecodeClip(const std::string &path, std::vector<uint8_t> &rgba)
{
    mpeg::MpegDemuxer *demuxer =
        mpeg::MpegDemuxer::Create(MpegBuffer::CreateWithFilename(path.c_str()), true);
    MpegBuffer *video = MpegBuffer::CreateForAppending(1 << 20);
    while (const mpeg::MpegPacket *packet = demuxer->Decode())
        if (packet->type == mpeg::kStartCodeVideo1)
            video->Write(packet->data, packet->length);
    video->SignalEnd();
    mpeg::MpegDemuxer::Destroy(demuxer);
    mpeg::MpegVideoDecoder *decoder = mpeg::MpegVideoDecoder::Create(video, true);
    int pictures = 0;
    while (const mpeg::MpegFrame *frame = decoder->Decode())
    {
        rgba.resize(static_cast<size_t>(frame->width) * frame->height * 4);
        frame->ToRgba(rgba.data(), static_cast<int>(frame->width) * 4);
        pictures++;
    }
    mpeg::MpegVideoDecoder::Destroy(decoder);
    return pictures;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}  // namespace

int main()
{
    TemporaryFolder folder;
    const std::string path =
        MakeClip(folder, "bench.mpg",
                 "-f lavfi -i testsrc2=size=640x480:rate=25 -t 10 -c:v mpeg1video -b:v 3M "
                 "-bf 2 -g 12 -f mpeg");
    if (path.empty())
    {
        std::fprintf(stderr, "mpeg_video_bench: ffmpeg could not make the clip\n");
        return 2;
    }
    const std::string reference =
        "ffmpeg -nostdin -loglevel error -threads 1 -i '" + path + "' -f null -";
    std::vector<uint8_t> rgba;
    std::vector<double> ours;
    std::vector<double> theirs;
    int pictures = 0;
    for (int round = 0; round < kRounds; round++)
    {
        auto start = std::chrono::steady_clock::now();
        pictures = DecodeClip(path, rgba);
        ours.push_back(Seconds(start));
        start = std::chrono::steady_clock::now();
        if (std::system(reference.c_str()) != 0)
            return 2;
        theirs.push_back(Seconds(start));
    }
    const double our_time = Median(ours);
    const double their_time = Median(theirs);
    std::printf(
        "mpeg_video: %d pictures of 640 x 480 in %.3f s (decode and RGBA), %.1f times real time\n",
        pictures, our_time, kClipSeconds / our_time);
    std::printf("ffmpeg -threads 1 to null: %.3f s, %.1f times real time\n", their_time,
                kClipSeconds / their_time);
    std::printf("ratio (ours / ffmpeg): %.2f\n", our_time / their_time);
    return 0;
}
