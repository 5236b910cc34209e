// The SID music player: a SidPlayer plays one PSID or RSID tune through the program's SID
// emulator, read by its voice on the audio device thread through the SID source, a custom
// decoding backend of the audio kit that renders signed 16-bit stereo.
//
// ChangeMusic makes the player through PlaySidMusic, which takes ownership of the tune bytes
// (new[]). The emulator reads the tune's header from those bytes at every start of the
// subtune (the kit's seek to frame 0 restarts it), so the player keeps them until its voice
// and decoder are gone. One tune is in the emulator at a time, the current player's: a new
// player is made only after the previous one is gone, and the tune is loaded only before its
// voice exists. Main thread only, apart from the source's read and seek (device thread).

#pragma once

#include <cstddef>
#include <cstdint>

#include "morv/sound/kit/decoder.h"
#include "morv/sound/music_player.h"

class SidPlayer : public MusicPlayer
{
public:
    ~SidPlayer() override;

    void Close() override;
    void Play(bool loop) override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void Ticker() override;

    // Opens the kit decoder over the bytes and the voice from it, attached to music_group;
    // on success the player owns the bytes. False when either fails.
    bool OpenTune(uint8_t *bytes, size_t length);

private:
    uint8_t *tune_bytes_ = nullptr;  // owned while the decoder lives
};

// Null after "Failed to load SID music\n" when the tune cannot be loaded; the bytes are the
// player's from the call on.
MusicPlayer *PlaySidMusic(uint8_t *bytes, int length, bool loop);

// The SID source, and a decoder configuration of signed 16-bit output that decodes only
// through it.
extern const audio_kit::DecodingBackendOperations kSidSourceBackend;
audio_kit::DecoderConfig MakeSidDecoderConfig();

// The emulator's output rate for an engine rate: its 16-bit fields hold at most 65535 Hz.
uint16_t SidOutputRate(int engine_rate);
