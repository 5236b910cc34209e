// The video decoder against ffmpeg's own decode of ffmpeg-made clips: the same number of
// pictures, each in display order within 40 dB PSNR in every plane.

#include "mpeg/mpeg_video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "mpeg/mpeg_bits.h"
#include "mpeg/mpeg_clips.h"
#include "mpeg/mpeg_demuxer.h"

using mpeg::MpegBuffer;
using mpeg::MpegDemuxer;
using mpeg::MpegFrame;
using mpeg::MpegVideoDecoder;

namespace
{
// The source follows "-f lavfi -i" and the encoding follows "-c:v mpeg1video". Width and height
// must equal the size the source makes, because they also set where each plane starts in ffmpeg's
// raw output.
struct VideoClip
{
    const char *name;
    int width;
    int height;
    const char *source;
    const char *encoding;
    bool exact = false;  // every sample as ffmpeg decodes it
};

// The rows lead the decoder down different paths: "-g 1" gives intra pictures only, "-bf 0" leaves
// out B-pictures, and "-bf 2" allows them, so that coded order can differ from display order.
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
    {"matrices", 176, 120, "testsrc=size=176x120:rate=25",
     "-bf 2 -intra_matrix "
     "8,15,22,29,36,43,10,17,24,31,38,45,12,19,26,33,40,47,14,21,28,35,42,9,16,23,30,37,44,11,18,"
     "25,32,39,46,13,20,27,34,41,8,15,22,29,36,43,10,17,24,31,38,45,12,19,26,33,40,47,14,21,28,35,"
     "42,9 -inter_matrix "
     "12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,"
     "17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,22,27,32,37,12,17,"
     "22,27"},
    {"slices", 176, 120, "testsrc=size=176x120:rate=25", "-bf 2 -slices 4"},
    {"flat_intra", 176, 120, "color=c=0x5080B0:size=176x120:rate=25", "-g 1", true},
    // One-pixel dithering: every coefficient of every block is large, the highest frequencies
    // most, so a coarse inverse transform shows at once.
    {"checkerboard", 176, 120,
     "'nullsrc=size=176x120:rate=25,geq=lum=16+219*mod(X+Y\\,2):cb=128:cr=128'", "-bf 2 -g 12"},
};

// The video packets of the program stream, written into one elementary-stream buffer.
MpegBuffer *VideoElementaryStream(const std::string &path)
{
    MpegDemuxer *demuxer = MpegDemuxer::Create(MpegBuffer::CreateWithFilename(path.c_str()), true);
    MpegBuffer *video = MpegBuffer::CreateForAppending(64 * 1024);
    while (const mpeg::MpegPacket *packet = demuxer->Decode())
        if (packet->type == mpeg::kStartCodeVideo1)
            video->Write(packet->data, packet->length);
    // Nothing is written after this, so the buffer is marked as complete. The caller takes over
    // the returned buffer: it either hands it to a decoder or destroys it itself.
    video->SignalEnd();
    MpegDemuxer::Destroy(demuxer);
    return video;
}

// Peak signal-to-noise ratio in dB for a peak of 255. Our plane has its own stride because it can
// be wider than the picture, while ffmpeg's rows are packed at exactly the width. If every sample
// is off by 1 the result is about 48.1 dB; 40 dB corresponds to a root mean square error of 2.55.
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
    // Identical planes would divide by zero below, so 99 stands for a perfect match.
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
        // Passthrough keeps ffmpeg from repeating or dropping pictures to hold a constant rate,
        // which would upset the picture count taken from the size of this output.
        const std::string raw =
            CommandOutput("ffmpeg -nostdin -loglevel error -i '" + path +
                          "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -");
        // Chroma has half the size each way, rounded up. For 100x60 it is 50x30, so a picture
        // takes 6000 + 2 * 1500 = 9000 bytes.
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
        // Starts at the value PlanePsnr gives for identical planes, then keeps the lowest result
        // over all pictures and planes.
        double worst = 99;
        while (const MpegFrame *frame = decoder->Decode())
        {
            // Pictures beyond ffmpeg's count are not compared, since that would read past the end
            // of raw. They are still counted, so the count check after the loop fails.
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
        // In a 176x120 plane a single sample off by 1 already gives about 91.4 dB, so 99 there
        // means no difference at all. An exact clip has to stay small for this: above roughly
        // 122000 samples a plane could pass with one such sample.
        EXPECT_GE(worst, clip.exact ? 99.0 : 40.0);
        MpegVideoDecoder::Destroy(decoder);
    }
}
// Decodes and converts every picture of the elementary stream; the picture count is bounded.
void DecodeDamagedStream(std::vector<uint8_t> bytes)
{
    // Nothing is expected of the pictures themselves; the test is that decoding and conversion
    // come to an end without a crash.
    MpegVideoDecoder *decoder = MpegVideoDecoder::Create(BufferOver(bytes), true);
    std::vector<uint8_t> rgba;
    for (int pictures = 0; pictures < 200; pictures++)
    {
        const MpegFrame *frame = decoder->Decode();
        if (frame == nullptr)
            break;
        // Sized for each frame from its own dimensions, because a flipped bit in a header can
        // announce a size other than the clip's.
        rgba.resize(static_cast<size_t>(frame->width) * frame->height * 4);
        frame->ToRgba(rgba.data(), static_cast<int>(frame->width) * 4);
    }
    MpegVideoDecoder::Destroy(decoder);
}

TEST(MpegVideoDecoder, CutAndDamagedStreamsDecodeWhatIsReadable)
{
    TemporaryFolder folder;
    const std::string path = MakeClip(
        folder, "damaged.mpg",
        "-f lavfi -i testsrc=size=96x64:rate=25 -t 0.6 -c:v mpeg1video -bf 2 -g 6 -f mpeg");
    ASSERT_FALSE(path.empty());
    MpegBuffer *stream = VideoElementaryStream(path);
    // Copied out before the buffer is destroyed, since both loops below cut and flip this one
    // original.
    const std::vector<uint8_t> whole(stream->CurrentBytes(),
                                     stream->CurrentBytes() + stream->GetRemaining());
    MpegBuffer::Destroy(stream);
    // The first cut is 0, so an empty stream is tried too, followed by prefixes of 997, 1994 and
    // more bytes.
    for (size_t cut = 0; cut < whole.size(); cut += 997)
        DecodeDamagedStream(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    // The fixed seed makes each run flip the same bits, so a failure can be repeated.
    std::mt19937 random(79);
    for (int variant = 0; variant < 30; variant++)
        DecodeDamagedStream(FlipRandomBits(whole, random, 10));
}

// A sequence header with a zero size, then a good one: the first is refused as no header.
TEST(MpegVideoDecoder, RefusesZeroSizedSequenceHeaderAndFindsTheNext)
{
    // The 0xFF fill holds no 0, 0, 1 start code prefix, so the two headers copied in are the only
    // ones to be found.
    std::vector<uint8_t> bytes(400, 0xFF);
    const uint8_t zero_width[] = {0, 0, 1, 0xB3, 0x00, 0x00, 0x78, 0x13};
    // After the start code come 12 bits of width and 12 of height: 0x00, 0x10, 0x01 splits into
    // 0x001 and 0x001.
    const uint8_t good[] = {0, 0, 1, 0xB3, 0x00, 0x10, 0x01, 0x13};  // 1 x 1, aspect 1, 25 Hz
    std::copy(zero_width, zero_width + 8, bytes.begin());
    std::copy(good, good + 8, bytes.begin() + 150);
    // The rest of the header lies here, and the 0xFF fill would read as set matrix flags.
    for (size_t i = 158; i < 170; i++)
        bytes[i] = 0;  // no matrices follow
    MpegVideoDecoder *decoder = MpegVideoDecoder::Create(
        MpegBuffer::CreateWithMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), false),
        true);
    EXPECT_TRUE(decoder->HasHeader());
    EXPECT_EQ(decoder->GetWidth(), 1);
    EXPECT_EQ(decoder->GetHeight(), 1);
    EXPECT_DOUBLE_EQ(decoder->GetFramerate(), 25);
    // No picture follows the header, so a valid header alone must yield none.
    EXPECT_EQ(decoder->Decode(), nullptr);
    MpegVideoDecoder::Destroy(decoder);
}

// The clip has 0.4 s * 25 = 10 intra pictures, which need no reordering. Both settings must
// therefore give all ten; with the delay on, the picture held back still has to come out at the
// end of the stream.
TEST(MpegVideoDecoder, NoDelayHandsOutEveryPictureAtOnce)
{
    TemporaryFolder folder;
    const std::string path =
        MakeClip(folder, "intra.mpg",
                 "-f lavfi -i testsrc=size=64x48:rate=25 -t 0.4 -c:v mpeg1video -g 1 -f mpeg");
    ASSERT_FALSE(path.empty());
    for (const bool no_delay : {false, true})
    {
        MpegVideoDecoder *decoder = MpegVideoDecoder::Create(VideoElementaryStream(path), true);
        decoder->SetNoDelay(no_delay);
        int pictures = 0;
        while (decoder->Decode() != nullptr)
            pictures++;
        EXPECT_EQ(pictures, 10);
        // The stream has been read to its end here, so a picture after the rewind shows that
        // decoding really starts over and not just that the clock is reset.
        decoder->Rewind();
        EXPECT_EQ(decoder->GetTime(), 0);
        EXPECT_NE(decoder->Decode(), nullptr);
        decoder->SetTime(2.0);
        EXPECT_DOUBLE_EQ(decoder->GetTime(), 2.0);
        MpegVideoDecoder::Destroy(decoder);
    }
}
}  // namespace
