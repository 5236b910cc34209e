// The MPEG-1 player object: one program stream's demuxer joined with one video decoder and
// one Layer II audio decoder. It is made over a file or a memory block, makes its decoders
// as soon as the stream's headers are known, and then either decodes by elapsed time,
// handing pictures and sample frames to two callbacks (Decode), or hands out the next
// picture or sample frame on request. It also loops, notices the end, and seeks.
//
// Everything runs on the caller's thread; nothing is shared. Nothing is reported: failures
// are null or false results, and a player made over data without program-stream headers
// never gets decoders (it answers 0 to every query and never ends). The frames and samples
// handed out belong to the decoders and stay valid until their next decode call.

#pragma once

#include <cstdint>
#include <cstdio>

#include "mpeg/mpeg_audio.h"
#include "mpeg/mpeg_buffer.h"
#include "mpeg/mpeg_demuxer.h"
#include "mpeg/mpeg_frame.h"
#include "mpeg/mpeg_video.h"

namespace mpeg
{
class MpegPlayer;

using MpegVideoCallback = void (*)(MpegPlayer *player, MpegFrame *frame, void *user);
using MpegAudioCallback = void (*)(MpegPlayer *player, MpegSamples *samples, void *user);

class MpegPlayer
{
public:
    // Opens the file read-only and closes it at Destroy; null when it cannot be opened.
    static MpegPlayer *CreateWithFilename(const char *path);
    static MpegPlayer *CreateWithFile(std::FILE *file, bool close_when_done);
    // The block must outlive the player unless free_when_done hands it over (std::malloc).
    static MpegPlayer *CreateWithMemory(uint8_t *bytes, uint32_t length, bool free_when_done);
    static MpegPlayer *CreateWithBuffer(MpegBuffer *buffer, bool destroy_when_done);
    static void Destroy(MpegPlayer *player);

    // True once the decoders exist (made at the first call after the headers were read).
    bool InitDecoders();
    // The demuxer's headers, the decoders, and each present decoder's own first header.
    bool HasHeaders();
    // Counts the streams in the next size bytes and remakes the packet types; false when
    // none was found.
    bool Probe(uint32_t size);

    int GetNumVideoStreams();
    int GetNumAudioStreams();
    int GetWidth();  // 0 without video
    int GetHeight();
    double GetFramerate();
    double GetPixelAspectRatio();
    int GetSampleRate();  // 0 without audio, or when no frame of it can be decoded
    // The format of the first audio frame the decoder passed over as not decodable (MPEG-2
    // or Layer III sound, for one); false when it met none or there is no audio.
    bool GetRefusedAudioFormat(MpegAudioFormat *format) const;
    double GetDuration();

    double GetTime() const { return time_; }
    bool HasEnded() const { return has_ended_; }
    bool GetLoop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    double GetAudioLeadTime() const { return audio_lead_time_; }
    void SetAudioLeadTime(double seconds) { audio_lead_time_ = seconds; }
    bool GetVideoEnabled() const { return video_enabled_; }
    bool GetAudioEnabled() const { return audio_enabled_; }
    void SetVideoEnabled(bool enabled);
    void SetAudioEnabled(bool enabled);
    // 0 to 3; a larger index is ignored.
    void SetAudioStream(int stream_index);
    void SetVideoDecodeCallback(MpegVideoCallback callback, void *user);
    void SetAudioDecodeCallback(MpegAudioCallback callback, void *user);

    void Rewind();
    // Advances the time by step seconds, handing every picture due before the new time to the
    // video callback and every sample frame due before it plus the audio lead time to the
    // audio callback. At the end of the data it rewinds (loop) or ends, without advancing.
    void Decode(double step);
    // Pull forms: the next picture or sample frame (the time becomes its time), or null.
    MpegFrame *DecodeVideo();
    MpegSamples *DecodeAudio();
    // The picture at time seconds (the one whose time reaches it when exact, else the
    // nearest intra picture before it), or null.
    MpegFrame *SeekFrame(double time, bool exact);
    // SeekFrame, then the picture to the video callback and the audio restarted at the
    // first audio packet after it; false when no picture was found.
    bool Seek(double time, bool exact);

private:
    MpegPlayer() = default;
    static MpegPlayer *CreateWithDemuxer(MpegDemuxer *demuxer);
    static void ReadVideoPacket(MpegBuffer *buffer, void *user);
    static void ReadAudioPacket(MpegBuffer *buffer, void *user);
    // Appends demuxed packets to the elementary buffers until one of the requested type.
    void ReadPackets(int requested_type);
    // Appends the packet to the elementary buffer of its stream; false when it has none.
    bool AppendPacket(const MpegPacket &packet);
    void HandleEnd();
    void UpdateVideoPacketType();
    void UpdateAudioPacketType();

    MpegDemuxer *demuxer_ = nullptr;
    double time_ = 0;
    bool has_ended_ = false;
    bool loop_ = false;
    bool has_decoders_ = false;

    bool video_enabled_ = true;
    int video_packet_type_ = 0;  // 0: the stream is not wanted
    MpegBuffer *video_buffer_ = nullptr;
    MpegVideoDecoder *video_decoder_ = nullptr;

    bool audio_enabled_ = true;
    int audio_stream_index_ = 0;
    int audio_packet_type_ = 0;
    double audio_lead_time_ = 0;
    MpegBuffer *audio_buffer_ = nullptr;
    MpegAudioDecoder *audio_decoder_ = nullptr;

    MpegVideoCallback video_decode_callback_ = nullptr;
    void *video_decode_user_ = nullptr;
    MpegAudioCallback audio_decode_callback_ = nullptr;
    void *audio_decode_user_ = nullptr;
};
}  // namespace mpeg
