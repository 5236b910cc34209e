/*
 * Joins a demuxer to a video and an audio decoder through two elementary buffers, and keeps the
 * playback clock. Data is pulled: a decoder that runs short of input triggers its buffer's load
 * callback, which demuxes packets and sorts them into both buffers until one of the wanted type
 * arrives. The two packet types steer this sorting, and a type of 0 switches a stream off without
 * destroying its decoder. Decoders can be made only once the demuxer has its headers, so the
 * decoding and seeking calls first go through InitDecoders. The end is acted on when decoding
 * yields nothing and the demuxer has also ended.
 */
#include "mpeg/mpeg_player.h"

#include <algorithm>

namespace mpeg
{
namespace
{
constexpr uint32_t kElementaryBufferBytes = 4096;
constexpr int kAudioStreamCount = 4;
}  // namespace

// Takes over the demuxer, which Destroy later releases. The result of InitDecoders is ignored on
// purpose: if the headers are not readable yet, the player is still returned and later calls try
// again.
MpegPlayer *MpegPlayer::CreateWithDemuxer(MpegDemuxer *demuxer)
{
    if (demuxer == nullptr)
        return nullptr;
    MpegPlayer *player = new MpegPlayer;
    player->demuxer_ = demuxer;
    player->video_enabled_ = true;
    player->audio_enabled_ = true;
    player->InitDecoders();
    return player;
}

MpegPlayer *MpegPlayer::CreateWithFilename(const char *path)
{
    MpegBuffer *buffer = MpegBuffer::CreateWithFilename(path);
    // The buffer was made here and the caller never sees it, so true hands its ownership on with
    // it.
    return buffer == nullptr ? nullptr : CreateWithBuffer(buffer, true);
}

MpegPlayer *MpegPlayer::CreateWithFile(std::FILE *file, bool close_when_done)
{
    MpegBuffer *buffer = MpegBuffer::CreateWithFile(file, close_when_done);
    return buffer == nullptr ? nullptr : CreateWithBuffer(buffer, true);
}

MpegPlayer *MpegPlayer::CreateWithMemory(uint8_t *bytes, uint32_t length, bool free_when_done)
{
    MpegBuffer *buffer = MpegBuffer::CreateWithMemory(bytes, length, free_when_done);
    return buffer == nullptr ? nullptr : CreateWithBuffer(buffer, true);
}

MpegPlayer *MpegPlayer::CreateWithBuffer(MpegBuffer *buffer, bool destroy_when_done)
{
    if (buffer == nullptr)
        return nullptr;
    return CreateWithDemuxer(MpegDemuxer::Create(buffer, destroy_when_done));
}

// The decoders go before the demuxer because their buffers' load callbacks reach the demuxer
// through the player. The player itself goes last.
void MpegPlayer::Destroy(MpegPlayer *player)
{
    if (player == nullptr)
        return;
    MpegVideoDecoder::Destroy(player->video_decoder_);
    MpegAudioDecoder::Destroy(player->audio_decoder_);
    MpegDemuxer::Destroy(player->demuxer_);
    delete player;
}

// Can be called repeatedly: it does nothing after the first success, and before the headers are
// known it changes nothing. After Probe it runs again, choosing the packet types anew but making
// only decoders that are still null.
bool MpegPlayer::InitDecoders()
{
    if (has_decoders_)
        return true;
    if (!demuxer_->HasHeaders())
        return false;
    if (demuxer_->GetNumVideoStreams() > 0)
    {
        // The type and the load callback are in place before the decoder is created, so a read
        // made during its creation would already be served.
        if (video_enabled_)
            video_packet_type_ = kStartCodeVideo1;
        if (video_decoder_ == nullptr)
        {
            video_buffer_ = MpegBuffer::CreateWithCapacity(kElementaryBufferBytes);
            video_buffer_->SetLoadCallback(ReadVideoPacket, this);
            video_decoder_ = MpegVideoDecoder::Create(video_buffer_, true);
        }
    }
    if (demuxer_->GetNumAudioStreams() > 0)
    {
        if (audio_enabled_)
            audio_packet_type_ = kStartCodeAudio1 + audio_stream_index_;
        if (audio_decoder_ == nullptr)
        {
            audio_buffer_ = MpegBuffer::CreateWithCapacity(kElementaryBufferBytes);
            audio_buffer_->SetLoadCallback(ReadAudioPacket, this);
            audio_decoder_ = MpegAudioDecoder::Create(audio_buffer_, true);
        }
    }
    // Set even when a stream count was 0, so a decoder pointer can still be null after success.
    // Other methods therefore test the pointer or the packet type.
    has_decoders_ = true;
    return true;
}

bool MpegPlayer::HasHeaders()
{
    if (!demuxer_->HasHeaders() || !InitDecoders())
        return false;
    if (video_decoder_ != nullptr && !video_decoder_->HasHeader())
        return false;
    if (audio_decoder_ != nullptr && !audio_decoder_->HasHeader())
        return false;
    return true;
}

bool MpegPlayer::Probe(uint32_t size)
{
    if (!demuxer_->Probe(size))
        return false;
    // The decoders already made stay; only which packets feed them is decided again.
    video_packet_type_ = 0;
    audio_packet_type_ = 0;
    // Cleared so that InitDecoders runs its body again. If that fails, both types stay 0 until a
    // later call succeeds.
    has_decoders_ = false;
    return InitDecoders();
}

int MpegPlayer::GetNumVideoStreams()
{
    return demuxer_->GetNumVideoStreams();
}
int MpegPlayer::GetNumAudioStreams()
{
    return demuxer_->GetNumAudioStreams();
}
int MpegPlayer::GetWidth()
{
    return video_decoder_ != nullptr ? video_decoder_->GetWidth() : 0;
}
int MpegPlayer::GetHeight()
{
    return video_decoder_ != nullptr ? video_decoder_->GetHeight() : 0;
}

double MpegPlayer::GetFramerate()
{
    return video_decoder_ != nullptr ? video_decoder_->GetFramerate() : 0;
}

double MpegPlayer::GetPixelAspectRatio()
{
    return video_decoder_ != nullptr ? video_decoder_->GetPixelAspectRatio() : 0;
}

int MpegPlayer::GetSampleRate()
{
    return audio_decoder_ != nullptr ? audio_decoder_->GetSampleRate() : 0;
}

bool MpegPlayer::GetRefusedAudioFormat(MpegAudioFormat *format) const
{
    return audio_decoder_ != nullptr && audio_decoder_->GetRefusedFormat(format);
}

// Measured on the video stream, even while video is disabled.
double MpegPlayer::GetDuration()
{
    return demuxer_->GetDuration(kStartCodeVideo1);
}

// Before the decoder exists this gives 0, but the enabled flag is kept and InitDecoders applies it
// later. The audio counterpart works alike, with the stream index kept as well.
void MpegPlayer::UpdateVideoPacketType()
{
    video_packet_type_ = video_enabled_ && video_decoder_ != nullptr ? kStartCodeVideo1 : 0;
}

void MpegPlayer::UpdateAudioPacketType()
{
    audio_packet_type_ =
        audio_enabled_ && audio_decoder_ != nullptr ? kStartCodeAudio1 + audio_stream_index_ : 0;
}

void MpegPlayer::SetVideoEnabled(bool enabled)
{
    video_enabled_ = enabled;
    UpdateVideoPacketType();
}

void MpegPlayer::SetAudioEnabled(bool enabled)
{
    audio_enabled_ = enabled;
    UpdateAudioPacketType();
}

void MpegPlayer::SetAudioStream(int stream_index)
{
    if (stream_index < 0 || stream_index >= kAudioStreamCount)
        return;
    audio_stream_index_ = stream_index;
    UpdateAudioPacketType();
}

void MpegPlayer::SetVideoDecodeCallback(MpegVideoCallback callback, void *user)
{
    video_decode_callback_ = callback;
    video_decode_user_ = user;
}

void MpegPlayer::SetAudioDecodeCallback(MpegAudioCallback callback, void *user)
{
    audio_decode_callback_ = callback;
    audio_decode_user_ = user;
}

void MpegPlayer::ReadVideoPacket(MpegBuffer *, void *user)
{
    MpegPlayer *player = static_cast<MpegPlayer *>(user);
    player->ReadPackets(player->video_packet_type_);
}

void MpegPlayer::ReadAudioPacket(MpegBuffer *, void *user)
{
    MpegPlayer *player = static_cast<MpegPlayer *>(user);
    player->ReadPackets(player->audio_packet_type_);
}

// Packets of a disabled or unselected stream match neither type and are dropped, so they don't
// pile up in a buffer that is not being read.
bool MpegPlayer::AppendPacket(const MpegPacket &packet)
{
    if (packet.type == video_packet_type_ && video_buffer_ != nullptr)
        video_buffer_->Write(packet.data, packet.length);
    else if (packet.type == audio_packet_type_ && audio_buffer_ != nullptr)
        audio_buffer_->Write(packet.data, packet.length);
    else
        return false;
    return true;
}

// Packets of the other stream met on the way are kept: if audio is requested and the demuxer
// yields video, video, audio, the first two go to the video buffer and the call returns after the
// third. A null packet before the end just returns, leaving the decoder without new data.
void MpegPlayer::ReadPackets(int requested_type)
{
    for (;;)
    {
        const MpegPacket *packet = demuxer_->Decode();
        if (packet == nullptr)
        {
            // At the end of the data both decoders must see the end of their streams too.
            if (demuxer_->HasEnded())
            {
                if (video_buffer_ != nullptr)
                    video_buffer_->SignalEnd();
                if (audio_buffer_ != nullptr)
                    audio_buffer_->SignalEnd();
            }
            return;
        }
        if (AppendPacket(*packet) && packet->type == requested_type)
            return;
    }
}

void MpegPlayer::HandleEnd()
{
    if (loop_)
        Rewind();
    else
        has_ended_ = true;
}

void MpegPlayer::Rewind()
{
    if (video_decoder_ != nullptr)
        video_decoder_->Rewind();
    if (audio_decoder_ != nullptr)
        audio_decoder_->Rewind();
    demuxer_->Rewind();
    time_ = 0;
}

void MpegPlayer::Decode(double step)
{
    if (!InitDecoders())
        return;
    const bool decode_video = video_decode_callback_ != nullptr && video_packet_type_ != 0;
    const bool decode_audio = audio_decode_callback_ != nullptr && audio_packet_type_ != 0;
    if (!decode_video && !decode_audio)
        return;

    // With the time at 1.0, a step of 0.04 and a lead of 0.2, video is decoded up to 1.04 and
    // audio up to 1.24.
    const double video_target = time_ + step;
    const double audio_target = time_ + step + audio_lead_time_;
    bool video_failed = false;
    bool audio_failed = false;
    bool decoded_any;
    // Each pass takes at most one picture and one sample frame, so the two streams advance
    // together. The loop stops when a pass yields neither, either because both are up to their
    // targets or because no data came.
    do
    {
        decoded_any = false;
        if (decode_video && video_decoder_->GetTime() < video_target)
        {
            MpegFrame *frame = video_decoder_->Decode();
            if (frame != nullptr)
            {
                video_decode_callback_(this, frame, video_decode_user_);
                decoded_any = true;
            }
            else
                video_failed = true;
        }
        if (decode_audio && audio_decoder_->GetTime() < audio_target)
        {
            MpegSamples *samples = audio_decoder_->Decode();
            if (samples != nullptr)
            {
                audio_decode_callback_(this, samples, audio_decode_user_);
                decoded_any = true;
            }
            else
                audio_failed = true;
        }
    } while (decoded_any);

    // A stream that merely reached its target is not done, so the longer stream plays out after
    // the shorter one has run dry.
    const bool video_done = !decode_video || video_failed;
    const bool audio_done = !decode_audio || audio_failed;
    if (video_done && audio_done && demuxer_->HasEnded())
    {
        HandleEnd();
        // Returning here keeps the step from being added to the 0 that Rewind has just set when
        // looping.
        return;
    }
    time_ += step;
}

MpegFrame *MpegPlayer::DecodeVideo()
{
    // After InitDecoders succeeds, a nonzero type implies that the decoder exists, so no separate
    // null check is needed.
    if (!InitDecoders() || video_packet_type_ == 0)
        return nullptr;
    MpegFrame *frame = video_decoder_->Decode();
    if (frame != nullptr)
        time_ = frame->time;
    else if (demuxer_->HasEnded())
        HandleEnd();
    return frame;
}

MpegSamples *MpegPlayer::DecodeAudio()
{
    if (!InitDecoders() || audio_packet_type_ == 0)
        return nullptr;
    MpegSamples *samples = audio_decoder_->Decode();
    if (samples != nullptr)
        time_ = samples->time;
    else if (demuxer_->HasEnded())
        HandleEnd();
    return samples;
}

MpegFrame *MpegPlayer::SeekFrame(double time, bool exact)
{
    if (!InitDecoders() || video_packet_type_ == 0)
        return nullptr;
    const int type = video_packet_type_;
    const double start = demuxer_->GetStartTime(type);
    const double duration = demuxer_->GetDuration(type);
    // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not
    // allow.
    time = std::clamp(time, 0.0, std::max(duration, 0.0));
    const MpegPacket *packet = demuxer_->Seek(time, type, true);
    if (packet == nullptr)
        return nullptr;

    // Only the video stream is read while the seek decodes.
    const int audio_packet_type = audio_packet_type_;
    // With type 0, AppendPacket drops the audio met while decoding towards the target. The saved
    // value must be put back before leaving, or audio would stay off.
    audio_packet_type_ = 0;
    video_decoder_->Rewind();
    // Packet times count from the stream's start time: a pts of 10.5 with a start of 0.5 gives
    // 10.0.
    video_decoder_->SetTime(packet->pts - start);
    // The demuxer has already handed out this packet, so ReadPackets would begin with the one
    // after it.
    video_buffer_->Write(packet->data, packet->length);
    MpegFrame *frame = video_decoder_->Decode();
    // Pictures before the target are decoded and discarded, since later ones may be predicted from
    // them. If the data runs out first, the result is null and the time is left alone.
    if (exact)
        while (frame != nullptr && frame->time < time)
            frame = video_decoder_->Decode();
    audio_packet_type_ = audio_packet_type;

    if (frame != nullptr)
        time_ = frame->time;
    has_ended_ = false;
    return frame;
}

bool MpegPlayer::Seek(double time, bool exact)
{
    MpegFrame *frame = SeekFrame(time, exact);
    if (frame == nullptr)
        return false;
    if (video_decode_callback_ != nullptr)
        video_decode_callback_(this, frame, video_decode_user_);
    if (audio_packet_type_ == 0)
        return true;

    // The audio starts again with its first packet after the picture; the video packets met
    // on the way stay buffered for the decoder.
    const double start = demuxer_->GetStartTime(video_packet_type_);
    audio_decoder_->Rewind();
    while (const MpegPacket *packet = demuxer_->Decode())
    {
        // AppendPacket is not used here because audio must also pass the time test: with the
        // picture at 10.0, a packet at 9.98 is dropped and one at 10.01 restarts the sound.
        if (packet->type == video_packet_type_)
            video_buffer_->Write(packet->data, packet->length);
        else if (packet->type == audio_packet_type_ && packet->pts - start > time_)
        {
            audio_decoder_->SetTime(packet->pts - start);
            audio_buffer_->Write(packet->data, packet->length);
            // A step of 0 leaves the clock on the picture while delivering audio that falls within
            // the lead time.
            Decode(0);
            break;
        }
    }
    // Still true when no later audio packet turns up, since the picture was found.
    return true;
}
}  // namespace mpeg
