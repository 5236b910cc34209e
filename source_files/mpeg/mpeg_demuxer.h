// The MPEG-1 systems program-stream demuxer: reads the pack header, the system header and
// the packets of the video, audio and private streams, with their presentation time
// stamps, from an MpegBuffer; finds a stream's start time and duration and seeks by time.
//
// Packets are handed out in place: a packet's data points into the buffer and stays valid
// until the next call on the demuxer. Nothing is reported: failures are null, false or -1.
// Only MPEG-1 pack headers are read; an MPEG-2 program stream never gets its headers. The
// stream counts are those of the first system header, raised to the streams whose packets
// the first megabyte holds.

#pragma once

#include <cstdint>

#include "mpeg/mpeg_buffer.h"

namespace mpeg
{
enum MpegStartCode
{
    kStartCodePack = 0xBA,
    kStartCodeSystem = 0xBB,
    kStartCodePrivate1 = 0xBD,
    kStartCodeAudio1 = 0xC0,  // audio streams 1 to 4 are 0xC0 to 0xC3
    kStartCodeAudio4 = 0xC3,
    kStartCodeVideo1 = 0xE0,
};

struct MpegPacket
{
    int type = 0;         // the packet's start code
    double pts = -1;      // presentation time in seconds, -1 when the packet has none
    uint32_t length = 0;  // bytes of data
    const uint8_t *data = nullptr;
};

class MpegDemuxer
{
public:
    // Takes the buffer (destroyed with the demuxer when destroy_when_done) and tries to read
    // the headers at once.
    static MpegDemuxer *Create(MpegBuffer *buffer, bool destroy_when_done);
    static void Destroy(MpegDemuxer *demuxer);

    // Whether both the pack and the system header have been read (reading them if not).
    bool HasHeaders();
    // Scans start codes over the next size bytes for the streams they name; moves nothing.
    bool Probe(uint32_t size);
    int GetNumVideoStreams() const { return has_headers_ ? number_of_video_streams_ : 0; }
    int GetNumAudioStreams() const { return has_headers_ ? number_of_audio_streams_ : 0; }
    void Rewind();
    void BufferSeek(uint32_t position);
    bool HasEnded() const { return buffer_->HasEnded(); }
    // The next packet of a wanted stream, or null (no headers, or its data not held yet).
    MpegPacket *Decode();
    // The packet of this type whose start code was just read, or null.
    MpegPacket *DecodePacket(int type);
    MpegPacket *GetPacket();
    // A 33-bit 90 kHz time stamp with its marker bits, in seconds.
    double DecodeTime();
    double GetStartTime(int type);
    double GetDuration(int type);
    // The packet of the type at time seconds from the start (an I picture's packet when
    // intra for video), or null.
    MpegPacket *Seek(double time, int type, bool intra);

    MpegBuffer *buffer() { return buffer_; }
    double system_clock_reference() const { return system_clock_reference_; }

private:
    MpegDemuxer() = default;
    bool ReadPackHeader();
    bool ReadSystemHeader();
    // Adds the streams whose packets come in the first kStreamSurveyBytes after the headers
    // to those the first system header announces: a Video CD file, for one, describes its
    // audio stream only in a later system header. Moves nothing.
    void SurveyStreams();
    MpegPacket *SeekToStart(int type);

    MpegBuffer *buffer_ = nullptr;
    bool destroy_buffer_when_done_ = false;
    double system_clock_reference_ = 0;
    uint32_t last_file_size_ = 0;
    double last_decoded_pts_ = 0;
    double start_time_ = -1;
    double duration_ = -1;
    int start_code_ = -1;  // pending start code, -1 none
    bool has_pack_header_ = false;
    bool has_system_header_ = false;
    bool has_headers_ = false;
    int number_of_audio_streams_ = 0;
    int number_of_video_streams_ = 0;
    MpegPacket current_packet_;
    MpegPacket next_packet_;
};
}  // namespace mpeg
