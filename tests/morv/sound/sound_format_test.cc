// Recognition of sound and music data by its first bytes and by its name's extension.

#include "morv/sound/sound_format.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// count bytes of zero with text written at offset.
std::string BytesWith(size_t count, size_t offset, const std::string &text)
{
    std::string bytes(count, '\0');
    // The replaced span is as long as text, so the size stays count as long as offset +
    // text.size() is at most count. A text reaching past the end would lengthen the string and
    // spoil a case about length, and an offset beyond count throws std::out_of_range.
    bytes.replace(offset, text.size(), text);
    return bytes;
}

SoundFormat FromData(const std::string &bytes)
{
    // The size goes along with the pointer, so zeros inside the bytes count as data and a cut
    // block is seen at exactly its cut length.
    return SoundFormatFromData(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

// An RSXX MIDI file: first byte n, "rsxx}u" at n - 16.
std::string Rsxx(uint8_t n, size_t length)
{
    // n is promoted to int before the subtraction: 100 puts the six characters at 84 to 89. An n
    // below 16 would wrap to a huge offset and throw, and length must be at least n - 10 to hold
    // the whole marker.
    std::string bytes = BytesWith(length, n - 16, "rsxx}u");
    bytes[0] = static_cast<char>(n);
    return bytes;
}

TEST(SoundFormatTest, FirstBytesDecideTheFormatInTheOrderOfTheTests)
{
    struct Case
    {
        const char *what;
        // Cases with zero bytes in a literal pass its length: "\x00\x00\x04\x00" without the 4
        // would end at its first zero and give an empty string.
        std::string bytes;
        SoundFormat expected;
    };
    // Many accepted inputs stand beside a near miss that differs in one byte, in length or in
    // offset. Blocks from BytesWith with a nonzero offset start with a zero byte, which alone
    // means a Doom lump. So SCRM at 44 and M.K. at 1080 also show that the tracker marks are
    // tested before the first byte, while FLT4, not taken as such a mark, falls through to the
    // lump.
    const Case cases[] = {
        {"RIFF WAVE", BytesWith(12, 0, "RIFF....WAVE"), kSoundFormatWav},
        {"RIFF wrapping MIDI is still WAV", BytesWith(20, 0, "RIFF....RMIDMThd"), kSoundFormatWav},
        {"fLaC", BytesWith(8, 0, "fLaC"), kSoundFormatFlac},
        {"OggS", BytesWith(8, 0, "OggS"), kSoundFormatOgg},
        {"ID3 tag", BytesWith(8, 0, "ID3"), kSoundFormatMp3},
        {"frame sync FF FB", std::string("\xFF\xFB\x90\x00", 4), kSoundFormatMp3},
        {"FF E0 is no frame sync", std::string("\xFF\xE0\x00\x01", 4), kSoundFormatUnknown},
        {"GMF with byte 1", std::string("GMF\x01", 4), kSoundFormatMidi},
        {"GMF with byte 2", std::string("GMF\x02", 4), kSoundFormatUnknown},
        {"RSXX at n - 16", Rsxx(100, 120), kSoundFormatMidi},
        {"RSXX with n of 92", Rsxx(92, 120), kSoundFormatUnknown},
        {"RSXX with n at the length", Rsxx(100, 100), kSoundFormatUnknown},
        {"MUS", std::string("MUS\x1A", 4), kSoundFormatMus},
        {"MThd", BytesWith(14, 0, "MThd"), kSoundFormatMidi},
        {"FORM XDIR", BytesWith(16, 0, "FORM....XDIR"), kSoundFormatMidi},
        {"FORM XDIR of 12 bytes", BytesWith(12, 0, "FORM....XDIR"), kSoundFormatUnknown},
        {"IMPM", BytesWith(4, 0, "IMPM"), kSoundFormatTracker},
        {"SCRM at 44 of 48 bytes", BytesWith(48, 44, "SCRM"), kSoundFormatTracker},
        {"Extended Module: of 17 bytes", BytesWith(17, 0, "Extended Module:"), kSoundFormatTracker},
        {"Extended Module: of 16 bytes", BytesWith(16, 0, "Extended Module:"), kSoundFormatUnknown},
        {"M.K. at 1080", BytesWith(1084, 1080, "M.K."), kSoundFormatTracker},
        {"32CH at 1080", BytesWith(1084, 1080, "32CH"), kSoundFormatTracker},
        {"FLT4 at 1080", BytesWith(1084, 1080, "FLT4"), kSoundFormatDoomLump},
        {"MMCMP signature", BytesWith(256, 0, "ziRCONia"), kSoundFormatTracker},
        {"MMCMP signature cut", BytesWith(7, 0, "ziRCONi"), kSoundFormatUnknown},
        {"PSID", BytesWith(8, 0, "PSID"), kSoundFormatSid},
        {"RSID", BytesWith(8, 0, "RSID"), kSoundFormatSid},
        {"first byte 3", std::string("\x03\x00\x11\x2B", 4), kSoundFormatDoomDigital},
        {"first byte 0", std::string("\x00\x00\x04\x00", 4), kSoundFormatDoomLump},
        {"anything else", BytesWith(8, 0, "JUNK"), kSoundFormatUnknown},
        {"fewer than 4 bytes", std::string("RIF"), kSoundFormatUnknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FromData(c.bytes), c.expected) << c.what;
    // SCRM needs all 48 bytes: the block cut to 47 cannot hold it.
    std::string scrm = BytesWith(48, 44, "SCRM");
    // With its first byte still zero, the cut block would come out as a Doom lump instead of
    // unknown. The uncut block is checked again to show that the new first byte does not matter to
    // SCRM.
    scrm[0] = 'X';
    EXPECT_EQ(FromData(scrm), kSoundFormatTracker);
    EXPECT_EQ(FromData(scrm.substr(0, 47)), kSoundFormatUnknown);
}

TEST(SoundFormatTest, ExtensionsInAnyCaseGiveTheirFormat)
{
    struct Case
    {
        const char *name;
        SoundFormat expected;
    };
    // The last two rows have no extension to go by: one name has no dot, and in the other the only
    // dot is the first character, so ".ogg" is unknown although "music/a.Ogg" is Ogg.
    const Case cases[] = {
        {"a.wav", kSoundFormatWav},      {"a.WAVE", kSoundFormatWav},
        {"a.flac", kSoundFormatFlac},    {"music/a.Ogg", kSoundFormatOgg},
        {"a.mp3", kSoundFormatMp3},      {"a.mid", kSoundFormatMidi},
        {"a.MIDI", kSoundFormatMidi},    {"a.xmi", kSoundFormatMidi},
        {"a.mus", kSoundFormatMus},      {"a.mod", kSoundFormatTracker},
        {"a.s3m", kSoundFormatTracker},  {"a.XM", kSoundFormatTracker},
        {"a.it", kSoundFormatTracker},   {"a.ft", kSoundFormatTracker},
        {"a.sid", kSoundFormatSid},      {"a.psid", kSoundFormatSid},
        {"a.dsp", kSoundFormatDoomDigital}, {"a.PCS", kSoundFormatDoomDigital},
        {"a.gsp", kSoundFormatDoomDigital}, {"a.gsw", kSoundFormatDoomDigital},
        {"a.lmp", kSoundFormatDoomLump}, {"a.txt", kSoundFormatUnknown},
        {"noextension", kSoundFormatUnknown}, {".ogg", kSoundFormatUnknown},
    };
    // EXPECT_EQ does not end the test, so one run reports each failing name.
    for (const Case &c : cases)
        EXPECT_EQ(SoundFormatFromExtension(c.name), c.expected) << c.name;
}
}  // namespace
