// The C64 around the SID emulator's CPU: banking by the processor port, the SID mirror, the
// CIA interrupt registers of the full machine, the raster timing of the simplified one, a
// play routine longer than a frame, and the system ROM image.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sid/sid_emulator.h"
#include "sid/sid_test_support.h"

using sid::SidEmulator;

namespace
{
TEST(C64Machine, TheProcessorPortBanksRomRamAndIo)
{
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    for (const uint16_t address : {0xA000, 0xD800, 0xE000})
    {
        emulator->ram_[address] = 0x11;
        emulator->rom_[address] = 0x22;
        emulator->io_read_[address] = 0x33;
    }
    emulator->ram_[0xC000] = 0x44;
    // What A000 (BASIC), D800 (I/O) and E000 (KERNAL) read for each port.
    const struct
    {
        uint8_t port;
        uint8_t basic, io, kernal;
    } cases[] = {
        {0x37, 0x22, 0x33, 0x22},
        {0x36, 0x11, 0x33, 0x22},
        {0x35, 0x11, 0x33, 0x11},
        {0x34, 0x11, 0x11, 0x11},
    };
    for (const auto &c : cases)
    {
        emulator->ram_[1] = c.port;
        EXPECT_EQ(emulator->ReadMemory(0xA000), c.basic) << std::hex << int(c.port);
        EXPECT_EQ(emulator->ReadMemory(0xD800), c.io) << std::hex << int(c.port);
        EXPECT_EQ(emulator->ReadMemory(0xE000), c.kernal) << std::hex << int(c.port);
        EXPECT_EQ(emulator->ReadMemory(0xC000), 0x44) << std::hex << int(c.port);
        // Stores under the ROMs always reach RAM.
        emulator->WriteMemory(0xE000, 0x55);
        EXPECT_EQ(emulator->ram_[0xE000], 0x55);
        EXPECT_EQ(emulator->rom_[0xE000], 0x22);
        emulator->ram_[0xE000] = 0x11;
    }
    // The first chip's registers read back as written; its readable registers from the I/O
    // read bank.
    emulator->ram_[1] = 0x37;
    emulator->WriteMemory(0xD418, 0x1F);
    emulator->io_read_[0xD41B] = 0x77;
    EXPECT_EQ(emulator->ReadMemory(0xD418), 0x1F);
    EXPECT_EQ(emulator->ReadMemory(0xD41B), 0x77);
}

TEST(C64Machine, StoresOutsideEveryChipLandInTheFirstChipsMirror)
{
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    emulator->WriteMemory(0xD500, 0x21);
    EXPECT_EQ(emulator->io_write_[0xD400], 0x21);
    emulator->WriteMemory(0xD53F, 0x0F);
    EXPECT_EQ(emulator->io_write_[0xD41F], 0x0F);
    emulator->WriteMemoryPlain(0xD704, 0x41);
    EXPECT_EQ(emulator->io_write_[0xD404], 0x41);

    // A second chip keeps its window; PlaySID tunes keep 0xD418-0xD4FF.
    emulator->chips_[1].present_ = 0xD500;
    emulator->WriteMemory(0xD501, 0x12);
    EXPECT_EQ(emulator->io_write_[0xD501], 0x12);
    emulator->playsid_samples_ = 1;
    emulator->WriteMemory(0xD43D, 0x34);
    EXPECT_EQ(emulator->io_write_[0xD43D], 0x34);
    emulator->WriteMemory(0xD620, 0x56);
    EXPECT_EQ(emulator->io_write_[0xD400], 0x56);
    emulator->playsid_samples_ = 0;
    emulator->chips_[1].present_ = 0;
}

TEST(C64Machine, FullMachineInterruptMaskIsSetAndClearedAndFlagsClearOnRead)
{
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    emulator->rsid_ = 1;
    emulator->ResetMachine();
    EXPECT_EQ(emulator->io_write_[0xDC0D] & 0x1F, 0x01);  // timer A's interrupt is on after reset
    emulator->WriteMemory(0xDC0D, 0x7F);
    EXPECT_EQ(emulator->io_write_[0xDC0D] & 0x1F, 0x00);
    emulator->WriteMemory(0xDC0D, 0x81);
    EXPECT_EQ(emulator->io_write_[0xDC0D] & 0x1F, 0x01);
    emulator->WriteMemory(0xDD0D, 0x82);
    EXPECT_EQ(emulator->io_write_[0xDD0D] & 0x1F, 0x02);

    emulator->io_read_[0xDC0D] = 0x81;
    EXPECT_EQ(emulator->ReadMemory(0xDC0D), 0x81);
    EXPECT_EQ(emulator->ReadMemory(0xDC0D), 0x00);

    // Acknowledging the raster interrupt.
    emulator->io_read_[0xD019] = 0x81;
    emulator->WriteMemory(0xD019, 0x01);
    EXPECT_EQ(emulator->io_read_[0xD019] & 0x81, 0);
    emulator->rsid_ = 0;
}

// A PSID machine with a play routine at 0x1000 that counts its calls in 0x02.
SidEmulator *CountingPsid(const std::string &play_source, std::vector<uint8_t> *tune_bytes)
{
    sid_test::TuneSpec spec = sid_test::TuneFromSource("init:\n rts\nplay:\n inc $02\n" + play_source + " rts\n");
    *tune_bytes = sid_test::WriteTune(spec);
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    const uint8_t *tune = emulator->LoadSidTune(tune_bytes->data(), tune_bytes->size());
    EXPECT_NE(tune, nullptr);
    emulator->InitSidTune(tune, 1);
    return emulator;
}

// Cycles until the call counter at 0x02 moves, rendering frame by frame.
double CyclesUntilCall(SidEmulator *emulator, int most_frames)
{
    const uint8_t calls = emulator->ram_[2];
    uint8_t frame[4];
    for (int index = 1; index <= most_frames; ++index)
    {
        emulator->RenderSid(frame, 4);
        if (emulator->ram_[2] != calls)
            return index * emulator->sample_clock_ratio_ / 16.0;
    }
    return -1;
}

TEST(C64Machine, MovingTheRasterLineDelaysTheNextPlayCall)
{
    std::vector<uint8_t> tune;
    SidEmulator *emulator = CountingPsid("", &tune);
    ASSERT_GT(CyclesUntilCall(emulator, 2000), 0);  // the first call
    emulator->WriteMemory(0xD012, 100);
    emulator->WriteMemory(0xD012, 50);
    // 50 - 100 + 312 = 262 lines of 63 cycles.
    EXPECT_EQ(emulator->frame_cycles_ - emulator->frame_cycle_count_, 16506u);
    EXPECT_NEAR(CyclesUntilCall(emulator, 2000), 16506, 30);
    EXPECT_NEAR(CyclesUntilCall(emulator, 2000), 19656, 30);
}

TEST(C64Machine, APlayRoutineLongerThanAFrameDelaysTheNextCallUntilItReturned)
{
    // About 1.5 frames of work: 23 x 256 inner loops of 5 cycles.
    std::vector<uint8_t> tune;
    SidEmulator *emulator = CountingPsid(
        " ldx #23\nouter:\n ldy #0\ninner:\n dey\n bne inner\n dex\n bne outer\n", &tune);
    ASSERT_GT(CyclesUntilCall(emulator, 2000), 0);
    std::vector<double> gaps;
    for (int call = 0; call < 5; ++call)
        gaps.push_back(CyclesUntilCall(emulator, 5000));
    for (const double gap : gaps)
        EXPECT_NEAR(gap, 2 * 19656, 30);
}

TEST(C64Machine, SystemRomHoldsItsRoutinesAndVectorsAlsoInTheRamBelow)
{
    SidEmulator *emulator = sid::CreateSidEmulator(44100, false);
    const struct
    {
        uint16_t address;
        std::vector<uint8_t> bytes;
    } pieces[] = {
        {0xEA31, {0xEA, 0xEA, 0xEA}},
        {0xEA7B, {0xEA, 0xEA, 0xEA, 0xAD, 0x0D, 0xDC, 0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40, 0x60}},
        {0xFE43, {0x78, 0x6C, 0x18, 0x03}},
        {0xFF48, {0x48, 0x8A, 0x48, 0x98, 0x48, 0xBA, 0xBD, 0x04, 0x01, 0x29, 0x10, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
                  0x6C, 0x14, 0x03}},
        {0xFFFA, {0x43, 0xFE, 0x60, 0x60, 0x48, 0xFF}},
        {0xA000, {0x60, 0x60}},
        {0xE000, {0x60}},
    };
    for (const auto &piece : pieces)
        for (size_t index = 0; index < piece.bytes.size(); ++index)
        {
            const uint16_t address = uint16_t(piece.address + index);
            EXPECT_EQ(emulator->rom_[address], piece.bytes[index]) << std::hex << address;
            EXPECT_EQ(emulator->ram_[address], piece.bytes[index]) << std::hex << address;
        }
    // The reset state the tunes rely on.
    EXPECT_EQ(emulator->ram_[0x0001], 0x37);
    EXPECT_EQ(emulator->ram_[0x0314] | emulator->ram_[0x0315] << 8, 0xEA31);
    EXPECT_EQ(emulator->ram_[0x0318] | emulator->ram_[0x0319] << 8, 0xEA81);
    EXPECT_EQ(emulator->io_write_[0xDC04] | emulator->io_write_[0xDC05] << 8, 16420);
    EXPECT_EQ(emulator->io_read_[0xDD00], 3);
}
}  // namespace
