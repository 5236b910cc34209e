// The video decoder against ffmpeg's own decode of ffmpeg-made clips: the same number of
// pictures, each in display order within 40 dB PSNR in every plane.

#include "mpeg/mpeg_video.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mpeg/mpeg_clips.h"
#include "mpeg/mpeg_demuxer.h"

using mpeg::MpegBuffer;
using mpeg::MpegDemuxer;
using mpeg::MpegFrame;
using mpeg::MpegVideoDecoder;

namespace
{
struct VideoClip
{
    const char *name;
    int width;
    int height;
    const char *source;
    const char *encoding;
};

const VideoClip kVideoClips[] = {
    {"ipb", 176, 120, "testsrc=size=176x120:rate=25", "-bf 2 -g 12"},
    {"intra_only", 176, 120, "testsrc=size=176x120:rate=25", "-g 1"},
    {"no_b", 176, 120, "testsrc=size=176x120:rate=25", "-bf 0 -g 12"},
    {"escapes", 176, 120, "testsrc=size=176x120:rate=25", "-q:v 2 -bf 2"},
    {"still", 176, 120, "color=c=0x408060:size=176x120:rate=25,drawbox=x=40:y=30:w=50:h=40:c=white",
     "-bf 2 -g 25"},
    {"scrolling", 176, 120, "testsrc=size=176x120:rate=25,scroll=h=0.013:v=0.007", "-bf 2 -g 25"},
    {"odd_size", 100, 60, "testsrc=size=100x60:rate=25", "-bf 2"},
    {"large", 720, 576, "testsrc=size=720x576:rate=25", "-bf 2 -g 12"},
    {"slices", 176, 120, "testsrc=size=176x120:rate=25", "-bf 2 -slices 4"},
};

// The video packets of the program stream, written into one elementary-stream buffer.
MpegBuffer *VideoElementaryStream(const std::string &path)
{
    MpegDemuxer *demuxer = MpegDemuxer::Create(MpegBuffer::CreateWithFilename(path.c_str()), true);
    MpegBuffer *video = MpegBuffer::CreateForAppending(64 * 1024);
    while (const mpeg::MpegPacket *packet = demuxer->Decode())
        if (packet->type == mpeg::kStartCodeVideo1)
            video->Write(packet->data, packet->length);
    video->SignalEnd();
    MpegDemuxer::Destroy(demuxer);
    return video;
}

double PlanePsnr(const uint8_t *ours, unsigned our_stride, const uint8_t *theirs, int width,
                 int height)
{
    double squares = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            const int difference = ours[y * our_stride + x] - theirs[y * width + x];
            squares += difference * difference;
        }
    if (squares == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 * width * height / squares);
}

TEST(MpegVideoDecoder, PicturesMatchFfmpegsDecode)
{
    TemporaryFolder folder;
    for (const VideoClip &clip : kVideoClips)
    {
        SCOPED_TRACE(clip.name);
        const std::string path =
            MakeClip(folder, std::string(clip.name) + ".mpg",
                     std::string("-f lavfi -i ") + clip.source + " -t 1.2 -c:v mpeg1video " +
                         clip.encoding + " -f mpeg");
        ASSERT_FALSE(path.empty());
        const std::string raw =
            CommandOutput("ffmpeg -nostdin -loglevel error -i '" + path +
                          "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
        const int chroma_width = (clip.width + 1) / 2;
        const int chroma_height = (clip.height + 1) / 2;
        const size_t picture_bytes = clip.width * clip.height + 2 * chroma_width * chroma_height;
        ASSERT_GT(raw.size(), 0u);
        const size_t expected_pictures = raw.size() / picture_bytes;

        MpegVideoDecoder *decoder = MpegVideoDecoder::Create(VideoElementaryStream(path), true);
        ASSERT_TRUE(decoder->HasHeader());
        EXPECT_EQ(decoder->GetWidth(), clip.width);
        EXPECT_EQ(decoder->GetHeight(), clip.height);
        EXPECT_DOUBLE_EQ(decoder->GetFramerate(), 25);
        size_t pictures = 0;
        double worst = 99;
        while (const MpegFrame *frame = decoder->Decode())
        {
            if (pictures < expected_pictures)
            {
                const uint8_t *theirs =
                    reinterpret_cast<const uint8_t *>(raw.data()) + pictures * picture_bytes;
                const uint8_t *their_cb = theirs + clip.width * clip.height;
                const uint8_t *their_cr = their_cb + chroma_width * chroma_height;
                worst = std::min(worst, PlanePsnr(frame->y.bytes, frame->y.width, theirs,
                                                  clip.width, clip.height));
                worst = std::min(worst, PlanePsnr(frame->cb.bytes, frame->cb.width, their_cb,
                                                  chroma_width, chroma_height));
                worst = std::min(worst, PlanePsnr(frame->cr.bytes, frame->cr.width, their_cr,
                                                  chroma_width, chroma_height));
                EXPECT_NEAR(frame->time, pictures / 25.0, 1e-9);
            }
            pictures++;
        }
        EXPECT_EQ(pictures, expected_pictures);
        EXPECT_GE(worst, 40.0);
        MpegVideoDecoder::Destroy(decoder);
    }
}
}  // namespace
