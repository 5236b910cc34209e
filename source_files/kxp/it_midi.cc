/*
 * Interprets macro texts as MIDI bytes and feeds them to a small parser that keeps filter settings
 * per channel. RunMidiMacro builds bytes from hex digits and letters, SendMidiStatusByte drops
 * repeated channel status bytes, and SendMidiByte recognises the filter messages. The parse state
 * and the running status live in the player, so they carry over from one macro to the next.
 */
#include "kxp/it_midi.h"

#include <cstring>

#include "kxp/it_access.h"

namespace kxp
{
namespace
{
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kFilterCutoffCommand = 0;
constexpr uint8_t kFilterResonanceCommand = 1;

bool IsResetByte(uint8_t byte)
{
    return byte == 0xFA || byte == 0xFC || byte == 0xFF;
}

// 0xF0 and above are left out on purpose: a filter message begins with two equal F0 bytes, and the
// second would be dropped as a repeat.
bool IsChannelStatus(uint8_t byte)
{
    return byte >= 0x80 && byte <= 0xEF;
}

// Accepts upper case only, since lower-case letters stand for values: 'A' is the digit 10, 'a' the
// filter resonance.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// 0 while muted; else 1..127.
uint8_t MidiLevel(const ItVoice &voice, uint32_t level)
{
    if (voice.flags_ & kVoiceMuted)
    {
        return 0;
    }
    // An audible voice never sends 0, because a MIDI note-on with velocity 0 means note off.
    return static_cast<uint8_t>(level == 0 ? 1 : level >= 128 ? 127 : level);
}

uint8_t MidiVelocity(const ItVoice &voice)
{
    // With volume 64, global volume 128 and channel volume 64 the scaled product is 32768, and a
    // sample volume of 64 then gives 64. The mask keeps 16 bits of the product.
    const uint32_t scaled =
        ((voice.volume_set_ * ItPlayerNow().global_volume_ * voice.channel_volume_) >> 4) & 0xFFFF;
    return MidiLevel(voice, (voice.sample_volume_ * scaled) >> 15);
}

uint8_t MidiPan(const ItVoice &voice)
{
    if (voice.pan_ == kItPanSurround)
    {
        return 64;
    }
    // Doubling maps 32 to 64, but 64 would give 128, which no longer fits a 7-bit data byte.
    return static_cast<uint8_t>(voice.pan_ >= 64 ? 127 : 2 * voice.pan_);
}

// The value a lower-case letter of a macro stands for; false when it sends nothing. `direct`:
// the byte goes to the sink without the running-status check.
bool MacroLetterValue(char letter, const ItChannel *channel, const ItVoice *voice, uint8_t *value,
                      bool *direct)
{
    *direct = false;
    // These two need only a channel, so they work in a macro run without a voice.
    if (channel != nullptr && (letter == 'z' || letter == 'o'))
    {
        *value = letter == 'z' ? channel->parameter_ : channel->offset_memory_;
        return true;
    }
    if (voice == nullptr)
    {
        return false;
    }
    switch (letter)
    {
        case 'a':
            *value = voice->filter_resonance_;
            return true;
        case 'b':
            *value = voice->filter_cutoff_;
            return true;
        case 'm':
            *value = voice->backwards_;
            return true;
        case 'n':
            *value = voice->note_;
            return true;
        case 'p':
            *value = voice->midi_program_;
            return true;
        case 'h':
            *value = voice->channel_number_ & 0x7F;
            return true;
        case 'u':
            *value = MidiLevel(*voice, voice->final_volume_high_);
            return true;
        case 'v':
            *value = MidiVelocity(*voice);
            return true;
        case 'x':
            *value = MidiPan(*voice);
            *direct = true;
            return true;
        default:
            return false;
    }
}
}  // namespace

void ResetItMidiFilters()
{
    ItPlayer &player = ItPlayerNow();
    std::memset(player.channel_filter_cutoff_, kItFilterCutoffOpen,
                sizeof(player.channel_filter_cutoff_));
    std::memset(player.channel_filter_resonance_, 0, sizeof(player.channel_filter_resonance_));
}

void SendMidiByte(ItChannel *channel, ItVoice *voice, uint8_t byte)
{
    ItPlayer &player = ItPlayerNow();
    // The state is the progress through a filter message: 0 idle, 1 and 2 the F0 bytes seen, 3
    // waiting for the value. F0 F0 00 40 passes through them in turn and sets the channel's cutoff
    // to 64.
    switch (player.midi_parse_state_)
    {
        case 0:
        case 1:
            if (byte == kSysExStart)
            {
                ++player.midi_parse_state_;
                return;
            }
            if (IsResetByte(byte))
            {
                ResetItMidiFilters();
            }
            player.midi_parse_state_ = 0;
            return;
        case 2:
            if (byte == kFilterCutoffCommand || byte == kFilterResonanceCommand)
            {
                player.midi_parse_command_ = byte;
                player.midi_parse_state_ = 3;
                return;
            }
            // The byte is dropped without a second look, so a third F0 does not begin a new
            // message.
            player.midi_parse_state_ = 0;
            return;
        default:
            // Going idle first covers each way out below, including a value that is refused.
            player.midi_parse_state_ = 0;
            if (byte >= 0x80 || channel == nullptr)
            {
                return;
            }
            {
                // The mask keeps the number below kItChannels, the range of both filter arrays.
                const int number = channel->channel_number_ & (kItChannels - 1);
                uint8_t *filter = player.midi_parse_command_ == kFilterCutoffCommand
                                      ? player.channel_filter_cutoff_
                                      : player.channel_filter_resonance_;
                filter[number] = byte;
            }
            if (voice != nullptr)
            {
                voice->flags_ |= kVoiceMixVolumeChanged;
            }
            return;
    }
}

void SendMidiStatusByte(ItChannel *channel, ItVoice *voice, uint8_t byte)
{
    ItPlayer &player = ItPlayerNow();
    // Other bytes neither match nor replace the running status. After 90 3C 40, a second 90 3E 40
    // sends only 3E 40.
    if (IsChannelStatus(byte))
    {
        if (byte == player.midi_running_status_)
        {
            return;
        }
        player.midi_running_status_ = byte;
    }
    SendMidiByte(channel, voice, byte);
}

// Two digits make one byte, with `pending` set while the first waits for the second. For example,
// "F0F000z" with a channel parameter of 0x40 sends F0, F0, 00 and 40, which sets that channel's
// cutoff to 64.
void RunMidiMacro(ItChannel *channel, ItVoice *voice, int offset)
{
    const char *config = reinterpret_cast<const char *>(&TheItEngine().midi_macros_);
    const int size = static_cast<int>(sizeof(MidiMacroConfig));
    uint32_t bits = 0;
    bool pending = false;
    for (int at = offset; at >= 0 && at < size && config[at] != '\0'; ++at)
    {
        const char c = config[at];
        int digit = HexDigit(c);
        if (c == 'c' && voice != nullptr)
        {
            // The letter acts as a single hex digit, the channel counted from 0: for MIDI channel
            // 10, "9c" becomes 0x99.
            digit = (voice->midi_channel_ - 1) & 15;
        }
        if (digit >= 0)
        {
            bits = (bits << 4) | static_cast<uint32_t>(digit);
            if (pending)
            {
                SendMidiStatusByte(channel, voice, static_cast<uint8_t>(bits));
                bits = 0;
            }
            pending = !pending;
            continue;
        }
        if (c == ' ')
        {
            if (pending)
            {
                SendMidiStatusByte(channel, voice, static_cast<uint8_t>(bits));
            }
            continue;
        }
        // Any other character is passed over without ending a byte, so a waiting digit still pairs
        // with the next one.
        if (c < 'a' || c > 'z')
        {
            continue;
        }
        // A lone digit before a letter goes out as its own byte: "5z" sends 05 and then the
        // parameter.
        if (pending)
        {
            SendMidiStatusByte(channel, voice, static_cast<uint8_t>(bits));
        }
        uint8_t value = 0;
        bool direct = false;
        if (MacroLetterValue(c, channel, voice, &value, &direct))
        {
            if (direct)
            {
                SendMidiByte(channel, voice, value);
            }
            else
            {
                SendMidiStatusByte(channel, voice, value);
            }
        }
        bits = 0;
        pending = false;
    }
    // A digit left over at the end of the text is sent as well, as a byte with a high half of 0.
    if (pending)
    {
        SendMidiStatusByte(channel, voice, static_cast<uint8_t>(bits));
    }
}
}  // namespace kxp
