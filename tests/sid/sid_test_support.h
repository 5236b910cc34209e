// Test-side tools of the SID emulator's tests: a tiny assembler of the documented 6502
// opcodes (for the tunes' code), a writer of PSID and RSID files, and a small DFT over
// rendered samples.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sid_test
{
// The addressing modes the assembler knows.
enum class Mode
{
    kImplied,
    kImmediate,
    kZeroPage,
    kZeroPageX,
    kZeroPageY,
    kAbsolute,
    kAbsoluteX,
    kAbsoluteY,
    kIndirect,
    kIndirectX,
    kIndirectY,
    kRelative,
};

// One documented opcode.
struct OpcodeEntry
{
    std::string mnemonic;
    Mode mode;
    uint8_t opcode;
};
// Every documented opcode of the NMOS 6502 (151 of them).
const std::vector<OpcodeEntry> &DocumentedOpcodes();

// Assembles lines of the form "label:", "lda #$41", "sta $d404", "lda ($fb),y", "bne loop",
// "lda #<label", ".byte 1,$02" at the origin. Two hex digits make a zero-page operand, four
// an absolute one; labels are absolute (relative for branches). Fails the test on a bad line.
std::vector<uint8_t> Assemble(uint16_t origin, const std::string &source,
                              std::map<std::string, uint16_t> *labels = nullptr);

// A PSID or RSID file.
struct TuneSpec
{
    bool rsid = false;
    uint16_t version = 2;  // 'N' (0x4E) for the four-chip layout
    uint16_t load_address = 0x1000;
    bool address_in_data = false;  // header load address 0, the address leads the data
    uint16_t init_address = 0x1000;
    uint16_t play_address = 0;
    uint16_t songs = 1;
    uint16_t start_song = 1;
    uint32_t speed = 0;
    uint8_t flags_high = 0;  // header byte 0x76
    uint8_t flags_low = 0;   // header byte 0x77
    uint8_t extra[6] = {};   // header bytes 0x7A..0x7F
    std::vector<uint8_t> data;
};
std::vector<uint8_t> WriteTune(const TuneSpec &spec);

// Assembly for an init routine's start: volume 15, voice 0 at pulse width 50 %, attack and
// decay 0, sustain 15, release 0, and the counter at 0x02 cleared.
extern const char kVoiceZeroSetup[];

// A PSID tune from assembly: init at "init:", play at "play:", code loaded at 0x1000.
TuneSpec TuneFromSource(const std::string &source, bool rsid = false);

// Interleaved signed 16-bit stereo bytes as mono floats (the left side).
std::vector<float> LeftSide(const std::vector<uint8_t> &frames);

// The magnitude of one frequency in the samples, under a Hann window.
double ToneMagnitude(const std::vector<float> &samples, double rate, double frequency);
// The frequency of the strongest tone between low and high, searched in fine steps.
double PeakFrequency(const std::vector<float> &samples, double rate, double low, double high);
}  // namespace sid_test
