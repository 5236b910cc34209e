/*
 * Sets up, starts and tears down playback on one shared engine object. Preparing fixes the output
 * rate and sizes the tick buffer from it; starting resets the player, then parks its position just
 * before the first order, so the next tick enters the song. Releasing drops the tick buffer but
 * not the song, so a new prepare is needed before the buffer can be used again.
 */
#include "kxp/it_engine.h"

#include <new>

#include "kxp/it_midi.h"
#include "kxp/module_kind.h"

namespace kxp
{
namespace
{
constexpr uint32_t kStartSeedLow = 0x5678;
constexpr uint32_t kStartSeedHigh = 0x1234;
// One more than 0xFFFF wraps to 0 in 16 bits.
constexpr uint16_t kStartOrderIndex = 0xFFFF;  // the first tick moves on to order 0

// The frames of one tick at the slowest tempo, plus one.
uint32_t TickBufferFrames(uint32_t rate)
{
    return ItSamplesPerTick(rate, kItSlowestTempo) + 1;
}
}  // namespace

ItEngine &TheItEngine()
{
    // Built on first use: the engine is far too large for a stack and needs no order of
    // static construction.
    static ItEngine *engine = new ItEngine();
    return *engine;
}

bool PrepareItEngine(uint32_t output_rate)
{
    ItPlayer &player = TheItEngine().player_;
    // Buffer and count are cleared first, so a failed allocation leaves null and 0, not a stale
    // size.
    player.tick_buffer_.reset();
    player.tick_buffer_frames_ = 0;
    const uint32_t rate = output_rate < kItLowestRate    ? kItLowestRate
                          : output_rate > kItHighestRate ? kItHighestRate
                                                         : output_rate;
    const uint32_t frames = TickBufferFrames(rate);
    // Two zeroed int32_t values per frame; nothrow yields null on failure instead of an exception.
    player.tick_buffer_.reset(new (std::nothrow) int32_t[frames * 2]());
    if (!player.tick_buffer_)
    {
        return false;
    }
    player.tick_buffer_frames_ = frames;
    player.output_rate_ = rate;
    player.driver_flags_ = kItDriverMidiMacros;
    player.voice_count_ = kItHostVoices;
    player.interpolate_ = 1;
    return true;
}

void RestartItPlayback()
{
    ItPlayer &player = TheItEngine().player_;
    ResetItPlayer();
    ResetItMidiFilters();
    if (player.driver_flags_ & kItDriverMidiMacros)
    {
        RunMidiMacro(nullptr, &player.voices_[0], kItMacroStart);
    }
    // These writes must follow ResetItPlayer, or the reset could undo them.
    player.order_index_ = kStartOrderIndex;
    player.row_index_ = kItRowStartOrder;
    player.buffer_frames_left_ = 0;
    player.buffer_read_ = 0;
    player.random_seed_[0] = kStartSeedLow;
    player.random_seed_[1] = kStartSeedHigh;
    player.midi_parse_state_ = 0;  // the MIDI parser starts afresh
    player.midi_parse_command_ = 0;
    player.midi_running_status_ = 0;
    player.playing_ = true;
}

void StartItModule(bool loop)
{
    ModuleFrontEnd &front_end = TheModuleFrontEnd();
    // Both flags are set even when no song is loaded.
    front_end.module_ended_ = false;
    front_end.module_loop_ = loop;
    if (TheItEngine().song_.song_loaded_)
    {
        RestartItPlayback();
    }
}

void RewindItModule()
{
    ResetItPlayer();
}

void ReleaseItModule()
{
    ItPlayer &player = TheItEngine().player_;
    player.tick_buffer_.reset();
    player.tick_buffer_frames_ = 0;
}

void FreeItSong()
{
    ItEngine &engine = TheItEngine();
    ResetItPlayer();
    // The cast limits the assignment to the ItPosition part; other player fields keep their
    // values.
    static_cast<ItPosition &>(engine.player_) = ItPosition();
    ClearItSong(&engine.song_);
}

void FreeItModule()
{
    FreeItSong();
    TheModuleFrontEnd().module_kind_ = kModuleKindNone;
}
}  // namespace kxp
