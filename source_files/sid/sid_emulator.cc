// The SID emulator's tunes: setting the emulator up, reading the PSID/RSID header, placing
// the data in RAM, starting a subtune (its init routine, the chips of its header and its
// timing) and rendering frames with the PlaySID samples of the tunes that use them.

#include "sid/sid_emulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sid
{
namespace
{
// Turns a tune's bytes into a running machine and the machine's samples into output frames.
// Loading checks the header, copies the data into ram_ and remembers the pointer; InitSidTune
// accepts just that pointer and reads the songs, clock, chips and addresses from the header again
// on each start. Both render functions pull RenderFrame, which advances the emulation, adds the
// sample player's level and sends the mix through the output coupling. Load, init and render must
// follow in that order, since each builds on the fields the one before it set.
constexpr uint32_t kSixteenPalClocks = 0xF08A00;  // 16 x 985248
constexpr size_t kSmallestHeader = 0x76;          // the version 1 header
constexpr uint16_t kCia1TimerA = 0xDC04;

// Header offsets.
constexpr size_t kHeaderVersionLow = 5;
constexpr size_t kHeaderDataOffset = 7;
constexpr size_t kHeaderLoadAddress = 8;
constexpr size_t kHeaderInitAddress = 10;
constexpr size_t kHeaderPlayAddress = 12;
constexpr size_t kHeaderSongCount = 15;
constexpr size_t kHeaderSpeed = 18;
constexpr size_t kHeaderFlagsHigh = 0x76;
constexpr size_t kHeaderFlagsLow = 0x77;
constexpr size_t kHeaderSecondChip = 0x7A;
constexpr size_t kHeaderThirdChip = 0x7B;
constexpr uint8_t kFourChipVersion = 'N';

// Flag bits of header byte 0x77.
constexpr uint8_t kFlagPlaySidSamples = 0x02;
constexpr uint8_t kClockBits = 0x0C;
constexpr uint8_t kClockNtsc = 0x08;

// The PlaySID sample registers in the I/O write bank.
constexpr uint16_t kSampleStart = 0xD41D;
constexpr uint16_t kSampleAddress = 0xD41E;
constexpr uint16_t kSampleEnd = 0xD43D;
constexpr uint16_t kSampleRepeats = 0xD43F;
constexpr uint16_t kSamplePeriod = 0xD45D;
constexpr uint16_t kSampleNibbleOrder = 0xD47D;
constexpr uint16_t kSampleRepeatAddress = 0xD47E;

// The product of the two fields is the length of a video frame in CPU cycles: 312 x 63 = 19656 for
// PAL, 263 x 65 = 17095 for NTSC.
struct RasterGeometry
{
    uint16_t lines;
    uint8_t line_cycles;
};
constexpr RasterGeometry kPalRaster = {312, 63};
constexpr RasterGeometry kNtscRaster = {263, 65};

// Reads four bytes without a check of its own, so LoadSidTune tests the size first.
bool HasMagic(const uint8_t *data)
{
    // 'P' with bit 1 set is 'R'.
    return (data[0] & ~2) == 'P' && data[1] == 'S' && data[2] == 'I' && data[3] == 'D';
}

// The address rule of the extra chips' header bytes: 0 for no chip.
uint16_t DecodeChipAddress(uint8_t value)
{
    // The byte stands for the middle two digits of the address: 0x42 gives 0xD420 and 0xE0 gives
    // 0xDE00. The accepted values therefore reach 0xD400-0xD7F0 and 0xDE00-0xDFE0.
    if (value < 0x40 || (value >= 0x80 && value <= 0xDF) || value == 0xFF)
        return 0;
    return uint16_t(0xD000 + value * 16);
}

// A model from bits 4-5 of a flags byte: 0x20 or 0x30 is the 8580.
uint16_t DecodeModel(uint8_t flags)
{
    const uint8_t bits = flags & 0x30;
    return bits == 0x20 || bits == 0x30 ? kModel8580 : kModel6581;
}

// A channel from bits 6-7 of a flags byte of the four-chip layout.
uint8_t DecodeChannel(uint8_t flags)
{
    // Bit 7 wins over bit 6, so 0xC0 is both sides just as 0x80 is.
    if (flags & 0x80)
        return kChannelBoth;
    return (flags & 0x40) ? kChannelRight : kChannelLeft;
}

}  // namespace

SidEmulator *CreateSidEmulator(uint16_t output_rate, bool high_quality)
{
    // One object serves every call: a second call sets up the same emulator again, and pointers
    // handed out earlier refer to it too.
    static SidEmulator emulator;
    emulator.Create(output_rate, high_quality);
    return &emulator;
}

void SidEmulator::Create(uint16_t output_rate, bool high_quality)
{
    // Frees a file tune left from an earlier set-up; this has to happen before tune_ is cleared
    // below, because StopSid compares it with the owned buffer.
    StopSid();
    output_rate_ = output_rate ? output_rate : kDefaultOutputRate;
    // At 44100 this is 15763968 / 44100 = 357, the fraction dropped. InitSidTune computes it again
    // for the tune's own clock.
    sample_clock_ratio_ = kSixteenPalClocks / output_rate_;
    high_quality_ = high_quality ? 1 : 0;
    stereo_ = 0;
    playback_speed_ = 1;
    owns_tune_ = 0;
    model_override_ = 0;
    main_volume_ = 255;
    attenuation_ = kSidAttenuation[0];
    pal_ = 1;
    cpu_clock_ = kPalClock;
    rsid_ = 0;
    playsid_samples_ = 0;
    tune_ = nullptr;
    tune_size_ = 0;
    play_address_ = 0;
    chip_count_ = 1;
    for (SidChip &chip : chips_)
    {
        // The assignment wipes the back pointer and both register windows as well, so they are set
        // again at once. Absent chips get the 0xD400 window too; present_ tells them apart, not a
        // null pointer.
        chip = SidChip{};
        chip.machine_ = this;
        chip.registers_ = io_write_ + 0xD400;
        chip.read_registers_ = io_read_ + 0xD400;
    }
    chips_[0].model_ = kModel8580;
    chips_[0].present_ = 0xD400;
    chips_[0].channel_mode_ = kChannelBoth;
    std::memset(ram_, 0, sizeof(ram_));
    BuildRom();
    ResetMachine();
    finished_ = 1;
    last_frame_ = SidFrame{};
    for (DcBlocker &coupling : output_coupling_)
        coupling.Configure(output_rate_);
}

// Depends on tune_size_, so LoadSidTune must store the size before it reads a field this way. With
// a version 1 header (data offset 0x76) the flags at 0x77 read as 0, which selects PAL, a 6581 and
// no extra chips.
uint8_t SidEmulator::ReadHeaderByte(const uint8_t *tune, size_t offset) const
{
    // A field past the header (the data offset) is not there: it reads as 0.
    if (offset >= tune_size_ || offset >= tune[kHeaderDataOffset])
        return 0;
    return tune[offset];
}

// Header words have their high byte first, unlike the words in C64 memory that ReadRamWord
// fetches.
uint16_t SidEmulator::ReadHeaderWord(const uint8_t *tune, size_t offset) const
{
    return uint16_t(ReadHeaderByte(tune, offset) << 8 | ReadHeaderByte(tune, offset + 1));
}

uint16_t SidEmulator::ReadRamWord(uint16_t address) const
{
    // The cast wraps the second byte's address, so a word at 0xFFFF takes its high byte from
    // address 0.
    return uint16_t(ram_[address] | ram_[uint16_t(address + 1)] << 8);
}

// Every check comes before the first change of state, so rejected data leaves the current tune
// loaded and its RAM untouched.
const uint8_t *SidEmulator::LoadSidTune(const uint8_t *data, size_t size)
{
    if (!data || size < kSmallestHeader || !HasMagic(data))
        return nullptr;
    size_t data_start = data[kHeaderDataOffset];
    if (data_start < kSmallestHeader)
        return nullptr;
    // A zero here means the data begins with its own load address, low byte first, as in a C64
    // program file.
    const bool address_in_data = data[kHeaderLoadAddress] == 0;
    // Ensures that the two address bytes can be read, or else that at least one data byte follows
    // the header.
    if (data_start + (address_in_data ? 2 : 0) > size || (!address_in_data && data_start >= size))
        return nullptr;
    // Loading the owned buffer again must not free it, as its bytes are copied further down.
    if (owned_tune_ && owned_tune_ != data)
    {
        std::free(owned_tune_);
        owned_tune_ = nullptr;
    }

    // Clears 0x0000-0x9FFF and 0xC000-0xCFFF; the RAM at 0xA000-0xBFFF and from 0xD000 up keeps
    // its content until the copy below overwrites it.
    std::memset(ram_, 0, 0xA000);
    std::memset(ram_ + 0xC000, 0, 0x1000);
    rsid_ = data[0] == 'R';
    tune_ = data;
    tune_size_ = size;
    if (address_in_data)
    {
        load_address_ = uint16_t(data[data_start] | data[data_start + 1] << 8);
        data_start += 2;
    }
    else
        load_address_ = uint16_t(data[kHeaderLoadAddress] << 8 | data[kHeaderLoadAddress + 1]);
    // Data that would run past the top of memory is cut: at load address 0xFF00 at most 256 bytes
    // are copied.
    const size_t length = std::min(size - data_start, size_t(0x10000 - load_address_));
    std::memcpy(ram_ + load_address_, data + data_start, length);
    // One past the last byte placed, held at 0xFFFF to fit 16 bits: 0x800 bytes at 0x1000 end at
    // 0x1800.
    end_address_ = uint16_t(std::min<size_t>(load_address_ + length, 0xFFFF));
    playsid_samples_ = !rsid_ && (ReadHeaderByte(data, kHeaderFlagsLow) & kFlagPlaySidSamples);
    owns_tune_ = 0;
    return data;
}

const uint8_t *SidEmulator::LoadSidTuneFile(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    uint8_t *buffer = nullptr;
    // A failed seek or tell leaves size at -1, and an empty file gives 0; neither allocates, so
    // the read counts as failed.
    if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0)
        buffer = static_cast<uint8_t *>(std::malloc(size_t(size)));
    const bool read = buffer && std::fread(buffer, 1, size_t(size), file) == size_t(size);
    std::fclose(file);
    // A successful load has already freed the previously owned buffer, so storing the new one
    // below leaks nothing. After a failure the new buffer is freed and the earlier tune stays.
    const uint8_t *tune = read ? LoadSidTune(buffer, size_t(size)) : nullptr;
    if (!tune)
    {
        std::free(buffer);
        return nullptr;
    }
    owned_tune_ = buffer;
    owns_tune_ = 1;
    return tune;
}

// Collects the header's wishes in places first, then applies them to all four chips in one loop,
// so that chips of the previous tune are switched off as well.
void SidEmulator::ConfigureChips(const uint8_t *tune)
{
    const uint8_t flags = ReadHeaderByte(tune, kHeaderFlagsLow);
    const uint8_t flags_high = ReadHeaderByte(tune, kHeaderFlagsHigh);
    const uint16_t first_model = DecodeModel(flags);
    const bool four_chip_layout = ReadHeaderByte(tune, kHeaderVersionLow) == kFourChipVersion;

    struct ChipPlace
    {
        uint16_t base;
        uint16_t model;
        uint8_t channel;
    };
    ChipPlace places[kMaximumChips] = {{0xD400, first_model, kChannelLeft}, {}, {}, {}};
    if (four_chip_layout)
    {
        places[0].channel = DecodeChannel(flags_high);
        for (int chip = 1; chip < kMaximumChips; ++chip)
        {
            // Each extra chip has an address byte followed by a flags byte: chip 1 uses 0x7A and
            // 0x7B, chip 3 uses 0x7E and 0x7F.
            const uint8_t chip_flags = ReadHeaderByte(tune, kHeaderSecondChip + 2 * (chip - 1) + 1);
            places[chip].base = DecodeChipAddress(ReadHeaderByte(tune, kHeaderSecondChip + 2 * (chip - 1)));
            // Model bits of zero mean "same as the first chip", which DecodeModel alone would take
            // for a 6581.
            places[chip].model = (chip_flags & 0x30) ? DecodeModel(chip_flags) : first_model;
            places[chip].channel = DecodeChannel(chip_flags);
        }
    }
    else
    {
        // In this layout the models sit in other bits: 6-7 of the low flags byte for the second
        // chip, 0-1 of the high one for the third. Zero again follows the first chip.
        places[1] = {DecodeChipAddress(ReadHeaderByte(tune, kHeaderSecondChip)),
                     uint16_t(!(flags & 0xC0) ? first_model : (flags & 0x80) ? kModel8580 : kModel6581),
                     kChannelRight};
        places[2] = {DecodeChipAddress(ReadHeaderByte(tune, kHeaderThirdChip)),
                     uint16_t(!(flags_high & 3) ? first_model : (flags_high & 2) ? kModel8580 : kModel6581),
                     kChannelBoth};
    }

    chip_count_ = 0;
    for (int index = 0; index < kMaximumChips; ++index)
    {
        SidChip &chip = chips_[index];
        chip.present_ = places[index].base;
        chip.model_ = model_override_ ? model_override_ : places[index].model;
        chip.channel_mode_ = places[index].channel;
        const uint16_t base = chip.present_ ? chip.present_ : 0xD400;
        chip.registers_ = io_write_ + base;
        chip.read_registers_ = io_read_ + base;
        ClearSidChip(&chip);
        // This is a count, not an index limit: a header with a third chip but no second gives 2,
        // with chips_[1] absent and chips_[2] present.
        if (chip.present_)
            ++chip_count_;
    }
    // A lone chip would otherwise play on the left side only.
    if (!four_chip_layout && chip_count_ == 1)
        chips_[0].channel_mode_ = kChannelBoth;
    // The index cannot go below 0, as the first chip always has base 0xD400.
    attenuation_ = kSidAttenuation[chip_count_ - 1];
}

// The banking the play routine needs: the BASIC ROM out of the way of code there, the KERNAL
// out of the way of code above it.
void SidEmulator::SetPortForAddress(uint16_t address)
{
    uint8_t &port = ram_[1];
    // Port value 0x36 hides the BASIC ROM but keeps the KERNAL and the I/O area visible.
    if (port == 0x37 && address >= 0xA000 && address <= 0xBFFF)
        port = 0x36;
    else if (port != 0x37 && address > 0xDFFF)
        port = 0x35;
}

void SidEmulator::RunInitRoutine()
{
    // Cycle counts are ignored, so no time passes for the chips or timers here. The limit stops an
    // init routine that never returns from hanging the caller; the set-up then goes on as if it
    // had returned.
    for (uint32_t count = 0; count < kInitInstructionLimit; ++count)
        if (ExecuteInstruction() >= kReturnedToSystem)
            return;
}

void SidEmulator::InitSidTune(const uint8_t *tune, int subtune)
{
    // A pointer other than the loaded one is ignored, since ram_ and tune_size_ belong to the
    // loaded tune.
    if (!tune || tune != tune_)
        return;
    const int songs = std::max<int>(1, ReadHeaderByte(tune, kHeaderSongCount));
    // With 5 songs, 0 starts song 1 and 9 starts song 5.
    const int chosen = subtune <= 0 ? 1 : std::min(subtune, songs);
    subtune_ = uint8_t(chosen);

    const uint8_t flags = ReadHeaderByte(tune, kHeaderFlagsLow);
    // Just the exact NTSC pattern selects NTSC; unknown (0) and "both" (0x0C) run as PAL.
    pal_ = (flags & kClockBits) != kClockNtsc;
    cpu_clock_ = pal_ ? kPalClock : kNtscClock;
    sample_clock_ratio_ = cpu_clock_ * 16 / output_rate_;
    const RasterGeometry raster = pal_ ? kPalRaster : kNtscRaster;
    raster_lines_ = raster.lines;
    raster_line_cycles_ = raster.line_cycles;
    frame_cycles_ = uint32_t(raster.lines) * raster.line_cycles;
    last_raster_write_ = -1;

    ConfigureChips(tune);
    ResetMachine();
    for (DcBlocker &coupling : output_coupling_)
        coupling.Clear();

    // The init routine, with the banking its place needs.
    init_address_ = ReadHeaderWord(tune, kHeaderInitAddress);
    if (ram_[1] == 0x37)
    {
        // Data from 0x9000 to 0xB000, for example, lies partly under the BASIC ROM, which would
        // hide it from the CPU.
        const bool overlaps_basic = load_address_ <= 0xBFFF && end_address_ > 0x9FFF;
        if ((init_address_ >= 0xA000 && init_address_ <= 0xBFFF) || overlaps_basic)
            ram_[1] = 0x36;
        else if (init_address_ > 0xDFFF || end_address_ > 0xDFFF)
            ram_[1] = 0x35;
    }
    // The init routine expects the song number in A counted from 0, so song 1 passes 0.
    StartRoutine(init_address_, uint8_t(chosen - 1));
    cpu_.returned_ = 0;
    cia_timing_ = 0;
    finished_ = 0;
    // A PSID init runs to its end here, because the timer latch and vectors it sets are read
    // below. An RSID init is only started.
    if (!rsid_)
        RunInitRoutine();

    // The subtune's timing: its speed bit, or a timer latch the init routine changed.
    const uint32_t speed = uint32_t(ReadHeaderWord(tune, kHeaderSpeed)) << 16 | ReadHeaderWord(tune, kHeaderSpeed + 2);
    // Bit 0 belongs to song 1, bit 2 to song 3; songs above 32 share bit 31.
    cia_timing_ = (speed >> (chosen <= 32 ? chosen - 1 : 31)) & 1;
    const uint16_t latch = uint16_t(io_write_[kCia1TimerA] | io_write_[kCia1TimerA + 1] << 8);
    if (cia_timing_ || latch != kCiaDefaultLatchPal)
    {
        // With the speed bit set and the latch still at 16420, the play rate on PAL is 985248 /
        // 16420, about 60 calls a second instead of the raster's 50.
        frame_cycles_ = latch;
        cia_timing_ = 1;
    }

    play_address_ = ReadHeaderWord(tune, kHeaderPlayAddress);
    // A play address of 0 means the init routine installed an interrupt handler. With the KERNAL
    // banked in (port bit 1) its address is in the RAM vector at 0x0314, otherwise in the CPU's
    // own vector at 0xFFFE.
    if (play_address_ == 0)
        play_address_ = (ram_[1] & 2) ? ReadRamWord(0x0314) : ReadRamWord(0xFFFE);
    if (play_address_ == 0)
    {
        // No play routine: the machine idles with the state the init routine left.
        finished_ = 1;
        cpu_.returned_ = 1;
        cpu_.pc_ = 0;
        return;
    }
    SetPortForAddress(play_address_);

    // An RSID tune leaves here with the CPU still set to its init routine; the play routine is not
    // started for it.
    if (rsid_)
    {
        finished_ = 0;
        cpu_.returned_ = 0;
        return;
    }
    StartRoutine(play_address_, 0);
    finished_ = 1;
    frame_cycle_count_ = 0;
    sample_cycle_count_ = 0;
}

// Runs once per emulated output sample and advances the player by at most one nibble, leaving the
// level in value_ for RenderFrame to add.
void SidEmulator::StepPlaySidSample()
{
    PlaySidSampleState &sample = playsid_;
    const uint8_t start = io_write_[kSampleStart];
    if (start)
    {
        sample.address_ = uint16_t(io_write_[kSampleAddress] | io_write_[kSampleAddress + 1] << 8);
        sample.nibble_toggle_ = 0;
        sample.rate_accumulator_ = 0;
        // Any other nonzero start value stops the player. The register is cleared below so that
        // one store is acted on once.
        sample.playing_ = start >= 0xFE;
        sample.repeats_ = io_write_[kSampleRepeats];
        io_write_[kSampleStart] = 0;
    }
    const uint32_t period = uint32_t(io_write_[kSamplePeriod] | io_write_[kSamplePeriod + 1] << 8);
    // A period of 0 would divide by zero below.
    if (!sample.playing_ || period == 0)
        return;
    // Adds the nibble rate in Hz and steps whenever the sum reaches the output rate. A period of
    // 123 gives 8010 Hz, so at 44100 a nibble lasts about 5.5 samples.
    sample.rate_accumulator_ += cpu_clock_ / period;
    if (sample.rate_accumulator_ < output_rate_)
        return;
    sample.rate_accumulator_ -= output_rate_;
    const uint16_t end = uint16_t(io_write_[kSampleEnd] | io_write_[kSampleEnd + 1] << 8);
    if (sample.address_ < end)
    {
        const bool low_first = io_write_[kSampleNibbleOrder] != 0;
        int shift = 0;
        if (sample.nibble_toggle_)
        {
            ++sample.address_;
            shift = low_first ? 4 : 0;
        }
        else
            shift = low_first ? 0 : 4;
        sample.nibble_toggle_ ^= 1;
        // Centres the 4-bit value: 0 becomes -9600, 8 becomes 0 and 15 becomes 8400.
        sample.value_ = ((ram_[sample.address_] >> shift) & 15) * 1200 - 9600;
    }
    else if (sample.repeats_)
    {
        // The jump back takes up this step, so value_ holds its last level meanwhile. With no
        // repeats left it simply keeps that level.
        --sample.repeats_;
        sample.address_ = uint16_t(io_write_[kSampleRepeatAddress] << 8 | io_write_[kSampleRepeatAddress + 1]);
    }
}

SidFrame SidEmulator::RenderFrame()
{
    // Speed 0 pauses: nothing advances and the last frame is held, which avoids a jump in the
    // output.
    if (playback_speed_ == 0)
        return last_frame_;
    SidFrame mixed;
    // Fast play emulates several samples and keeps the last; the sample player steps in each run
    // to stay in time with the machine.
    for (int run = 0; run < playback_speed_; ++run)
    {
        mixed = EmulateUntilSample();
        if (playsid_samples_)
            StepPlaySidSample();
        mixed.left += playsid_.value_;
        mixed.right += playsid_.value_;
    }
    SidFrame frame;
    frame.left = output_coupling_[0].FilterToSixteenBits(mixed.left);
    // In mono both sides carry the same mix: one filter serves them.
    frame.right = stereo_ ? output_coupling_[1].FilterToSixteenBits(mixed.right) : frame.left;
    last_frame_ = frame;
    return frame;
}

void SidEmulator::RenderSid(uint8_t *output, uint16_t bytes)
{
    const int frames = bytes / 4;
    for (int index = 0; index < frames; ++index)
    {
        const SidFrame frame = RenderFrame();
        // Full volume is 255 / 256, so 16384 comes out as 16320. The bytes are then written low
        // first whatever the host's byte order.
        const int16_t sides[2] = {int16_t(frame.left * main_volume_ / 256), int16_t(frame.right * main_volume_ / 256)};
        for (const int16_t side : sides)
        {
            *output++ = uint8_t(side);
            *output++ = uint8_t(uint16_t(side) >> 8);
        }
    }
    std::memset(output, 0, bytes - frames * 4);
}

void SidEmulator::RenderSidFloat(float *output, uint32_t bytes)
{
    // Unlike RenderSid, bytes beyond the last whole frame are left untouched.
    const uint32_t frames = bytes / 8;
    for (uint32_t index = 0; index < frames; ++index)
    {
        const SidFrame frame = RenderFrame();
        *output++ = float(frame.left * main_volume_ / 256) / 32768.0f;
        *output++ = float(frame.right * main_volume_ / 256) / 32768.0f;
    }
}

void SidEmulator::StopSid()
{
    ResetMachine();
    finished_ = 1;
    if (owned_tune_)
    {
        // Clears the pointer before its buffer goes, so InitSidTune refuses the freed tune. A tune
        // in the caller's memory stays loaded and can be started again.
        if (tune_ == owned_tune_)
        {
            tune_ = nullptr;
            tune_size_ = 0;
        }
        std::free(owned_tune_);
        owned_tune_ = nullptr;
    }
    owns_tune_ = 0;
}
}  // namespace sid
