// The C64 around the SID emulator's CPU and chips: the memory banks and their switching by
// the processor port, the I/O registers with their side effects, the minimal system ROM, the
// two CIA timers, the VIC raster and the loop that runs the machine until the next output
// frame is due.

#include <cstring>

#include "sid/sid_emulator.h"

namespace sid
{
namespace
{
constexpr uint16_t kVic = 0xD000;
constexpr uint16_t kCia1 = 0xDC00;
constexpr uint16_t kCia2 = 0xDD00;
constexpr uint16_t kFirstSid = 0xD400;

// CIA register offsets.
constexpr uint16_t kCiaTimerALow = 0x04;
constexpr uint16_t kCiaTimeOfDayTenths = 0x08;
constexpr uint16_t kCiaTimeOfDaySeconds = 0x09;
constexpr uint16_t kCiaInterrupt = 0x0D;
constexpr uint16_t kCiaControlA = 0x0E;

// VIC registers.
constexpr uint16_t kVicControl1 = 0xD011;  // bit 7: raster line bit 8
constexpr uint16_t kVicRaster = 0xD012;
constexpr uint16_t kVicInterrupt = 0xD019;
constexpr uint16_t kVicInterruptEnable = 0xD01A;

// The control register bits of a CIA timer.
constexpr uint8_t kTimerRunning = 0x01;
constexpr uint8_t kTimerOneShot = 0x08;
constexpr uint8_t kTimerForceLoad = 0x10;

constexpr int kIdleCycles = 7;      // a step of the idle CPU
constexpr int kReturnCycles = 6;    // the step that returned
constexpr int kInterruptCycles = 7;

// A piece of the system ROM: bytes placed at an address.
struct RomPiece
{
    uint16_t address;
    const uint8_t *bytes;
    size_t length;
};
// The IRQ exit: LDA 0xDC0D, PLA, TAY, PLA, TAX, PLA, RTI.
constexpr uint8_t kRomIrqExit[] = {0xAD, 0x0D, 0xDC, 0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40};
// The NMI entry: SEI, JMP (0x0318).
constexpr uint8_t kRomNmiEntry[] = {0x78, 0x6C, 0x18, 0x03};
// The IRQ entry: PHA, TXA, PHA, TYA, PHA, TSX, LDA 0x0104,X, AND #0x10, five NOPs, JMP (0x0314).
constexpr uint8_t kRomIrqEntry[] = {0x48, 0x8A, 0x48, 0x98, 0x48, 0xBA, 0xBD, 0x04, 0x01, 0x29,
                                    0x10, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x6C, 0x14, 0x03};
// The NMI and IRQ vectors (the reset vector between them keeps the RTS filler).
constexpr uint8_t kRomNmiVector[] = {0x43, 0xFE};
constexpr uint8_t kRomIrqVector[] = {0x48, 0xFF};
constexpr RomPiece kRomPieces[] = {
    {0xEA7E, kRomIrqExit, sizeof(kRomIrqExit)},   {0xFE43, kRomNmiEntry, sizeof(kRomNmiEntry)},
    {0xFF48, kRomIrqEntry, sizeof(kRomIrqEntry)}, {0xFFFA, kRomNmiVector, sizeof(kRomNmiVector)},
    {0xFFFE, kRomIrqVector, sizeof(kRomIrqVector)},
};
constexpr uint16_t kRomStart = 0xA000;
constexpr uint8_t kRts = 0x60;
constexpr uint8_t kNop = 0xEA;
}  // namespace

uint8_t SidEmulator::ReadIo(uint16_t address)
{
    // The first chip's registers read back as written.
    if (address >= kFirstSid && address <= kFirstSid + kRegisterModeVolume)
        return io_write_[address];
    const uint8_t value = io_read_[address];
    // In the full machine, reading a CIA's interrupt register returns the flags and clears them.
    if (rsid_ && (address == kCia1 + kCiaInterrupt || address == kCia2 + kCiaInterrupt))
        io_read_[address] = 0;
    return value;
}

uint8_t SidEmulator::ReadMemory(uint16_t address)
{
    const uint8_t port = ram_[1] & 3;
    if (address < 0xA000 || (address >= 0xC000 && address < 0xD000))
        return ram_[address];
    if (address < 0xC000)
        return port == 3 ? rom_[address] : ram_[address];
    if (address < 0xE000)
        return port != 0 ? ReadIo(address) : ram_[address];
    return (port & 2) ? rom_[address] : ram_[address];
}

// A store to 0xD420-0xD7FF outside every chip's window lands in the first chip's mirror
// (with PlaySID samples, 0xD418-0xD4FF keep their address: the sample registers live there).
uint16_t SidEmulator::MirrorSidAddress(uint16_t address) const
{
    if (address < 0xD420 || address > 0xD7FF)
        return address;
    if (playsid_samples_ && address <= 0xD4FF)
        return address;
    for (const SidChip &chip : chips_)
        if (chip.present_ && address >= chip.present_ && address < chip.present_ + 0x20)
            return address;
    return uint16_t(kFirstSid + (address & 0x1F));
}

void SidEmulator::WriteIoEffectsRsid(uint16_t address, uint8_t value)
{
    if (address == kCia1 + kCiaInterrupt || address == kCia2 + kCiaInterrupt)
    {
        // Bit 7 sets, else clears, the mask bits given.
        const uint8_t bits = value & 0x1F;
        io_write_[address] = (value & 0x80) ? uint8_t(io_write_[address] | bits) : uint8_t(io_write_[address] & ~bits);
        return;
    }
    if (address == kCia2 + 0x0C)
        io_read_[address] = value;
    if (address == kVicInterrupt && (value & 1))
    {
        // Acknowledging the raster interrupt drops it and its summary bit.
        io_read_[address] &= uint8_t(~0x81);
        io_write_[address] = uint8_t(value & ~0x81);
        return;
    }
    io_write_[address] = value;
}

void SidEmulator::WriteIoEffectsPsid(uint16_t address, uint8_t value)
{
    io_write_[address] = value;
    if (address == kCia1 + kCiaTimeOfDayTenths || address == kCia1 + kCiaTimeOfDaySeconds)
        io_read_[address] = value;
    if ((address == kCia1 + kCiaTimerALow || address == kCia1 + kCiaTimerALow + 1) && cia_timing_)
        frame_cycles_ = uint32_t(io_write_[kCia1 + kCiaTimerALow] | io_write_[kCia1 + kCiaTimerALow + 1] << 8);
    if (address == kVicRaster)
    {
        // A tune that moves its raster interrupt gets its next call that many lines later.
        if (last_raster_write_ >= 0 && last_raster_write_ != value)
        {
            int lines = int(value) - last_raster_write_;
            if (lines < 0)
                lines += raster_lines_;
            const uint32_t delay = uint32_t(lines) * raster_line_cycles_;
            frame_cycle_count_ = delay < frame_cycles_ ? frame_cycles_ - delay : 0;
        }
        last_raster_write_ = value;
    }
}

void SidEmulator::WriteIo(uint16_t address, uint8_t value)
{
    address = MirrorSidAddress(address);
    if (rsid_)
        WriteIoEffectsRsid(address, value);
    else
        WriteIoEffectsPsid(address, value);
}

void SidEmulator::WriteMemory(uint16_t address, uint8_t value)
{
    if (address >= 0xD000 && address < 0xE000 && (ram_[1] & 3) != 0)
        WriteIo(address, value);
    else
        ram_[address] = value;
}

void SidEmulator::WriteMemoryPlain(uint16_t address, uint8_t value)
{
    if (address >= 0xD000 && address < 0xE000 && (ram_[1] & 3) != 0)
        io_write_[MirrorSidAddress(address)] = value;
    else
        ram_[address] = value;
}

void SidEmulator::BuildRom()
{
    std::memset(rom_, 0, sizeof(rom_));
    std::memset(rom_ + kRomStart, kRts, 0x10000 - kRomStart);
    std::memset(rom_ + 0xEA31, kNop, 0xEA7E - 0xEA31);
    for (const RomPiece &piece : kRomPieces)
        std::memcpy(rom_ + piece.address, piece.bytes, piece.length);
    std::memcpy(ram_ + kRomStart, rom_ + kRomStart, 0x10000 - kRomStart);
}

void SidEmulator::ResetMachine()
{
    for (SidChip &chip : chips_)
        ClearSidChip(&chip);
    std::memset(io_write_ + 0xD000, 0, 0x1000);
    std::memset(io_read_ + 0xD000, 0, 0x1000);

    ram_[0x0001] = 0x37;
    ram_[0x02A6] = pal_ ? 1 : 0;
    ram_[0x0314] = 0x31;
    ram_[0x0315] = 0xEA;
    ram_[0x0318] = 0x81;
    ram_[0x0319] = 0xEA;
    ram_[0x00CB] = 0x40;

    io_read_[kCia1 + 0x00] = 0x10;
    io_read_[kCia1 + 0x01] = 0xFF;
    const uint16_t latch = pal_ ? kCiaDefaultLatchPal : kCiaDefaultLatchNtsc;
    for (uint8_t *bank : {io_write_, io_read_})
    {
        bank[kCia1 + kCiaTimerALow] = uint8_t(latch);
        bank[kCia1 + kCiaTimerALow + 1] = uint8_t(latch >> 8);
        bank[kCia1 + kCiaControlA] = kTimerRunning;
        bank[kCia2 + 0x00] = 3;
    }
    if (rsid_)
    {
        io_write_[kCia1 + kCiaInterrupt] = 0x81;
        io_write_[kVicControl1] = 0x8B;
        io_write_[kVicRaster] = 0x37;
    }

    cpu_ = Cpu6510{};
    cpu_.pc_ = uint16_t(ReadMemory(0xFFFC) | ReadMemory(0xFFFD) << 8);
    irq_line_ = nmi_line_ = previous_nmi_ = 0;
    sample_cycle_count_ = 0;
    oversample_cycle_count_ = 0;
    oversample_steps_ = 0;
    for (SidVoiceSums &sums : oversample_sums_)
        sums = SidVoiceSums{};
    raster_cycle_ = 0;
    time_of_day_countdown_ = output_rate_ / 10;
    playsid_ = PlaySidSampleState{};
}

void SidEmulator::TakeInterrupt(uint16_t vector)
{
    Push(uint8_t(cpu_.pc_ >> 8));
    Push(uint8_t(cpu_.pc_));
    Push(cpu_.status_);
    cpu_.status_ |= kFlagInterrupt;
    const uint8_t *bank = (ram_[1] & 2) ? rom_ : ram_;
    cpu_.pc_ = uint16_t(bank[vector] | bank[vector + 1] << 8);
    finished_ = 0;
}

// The CIA timer step of the full machine.
void SidEmulator::StepCiaTimers(uint32_t cycles)
{
    struct TimerPlace
    {
        uint16_t counter;   // offset of the counter's low byte (the latch in the write bank)
        uint16_t control;   // offset of the control register
        uint8_t not_cycles;  // the control bit that makes it count something else
        uint8_t flag;        // its interrupt flag
    };
    static constexpr TimerPlace kTimers[2] = {{0x04, 0x0E, 0x20, 0x01}, {0x06, 0x0F, 0x40, 0x02}};
    for (const uint16_t cia : {kCia1, kCia2})
    {
        for (const TimerPlace &timer : kTimers)
        {
            uint8_t &control = io_write_[cia + timer.control];
            uint8_t *counter_bytes = io_read_ + cia + timer.counter;
            const uint32_t latch = uint32_t(io_write_[cia + timer.counter] | io_write_[cia + timer.counter + 1] << 8);
            if (control & kTimerForceLoad)
            {
                counter_bytes[0] = uint8_t(latch);
                counter_bytes[1] = uint8_t(latch >> 8);
            }
            else if ((control & kTimerRunning) && !(control & timer.not_cycles))
            {
                int64_t counter = counter_bytes[0] | counter_bytes[1] << 8;
                counter -= cycles;
                if (counter <= 0)
                {
                    counter += latch;
                    if (counter < 0)
                        counter = latch;
                    if (control & kTimerOneShot)
                        control &= uint8_t(~kTimerRunning);
                    uint8_t &flags = io_read_[cia + kCiaInterrupt];
                    flags |= timer.flag;
                    if (io_write_[cia + kCiaInterrupt] & timer.flag)
                        flags |= 0x80;
                }
                counter_bytes[0] = uint8_t(counter);
                counter_bytes[1] = uint8_t(counter >> 8);
            }
            control &= uint8_t(~kTimerForceLoad);
            io_read_[cia + timer.control] = control;
        }
    }
}

void SidEmulator::StepRaster(uint32_t cycles)
{
    raster_cycle_ = uint8_t(raster_cycle_ + cycles);
    while (raster_cycle_ >= raster_line_cycles_)
    {
        raster_cycle_ = uint8_t(raster_cycle_ - raster_line_cycles_);
        unsigned line = io_read_[kVicRaster] | (io_read_[kVicControl1] & 0x80) << 1;
        if (++line >= raster_lines_)
            line = 0;
        io_read_[kVicRaster] = uint8_t(line);
        io_read_[kVicControl1] = uint8_t((io_read_[kVicControl1] & 0x7F) | (line >> 1 & 0x80));
        const unsigned compare = io_write_[kVicRaster] | (io_write_[kVicControl1] & 0x80) << 1;
        if ((io_write_[kVicInterruptEnable] & 1) && line == compare)
            io_read_[kVicInterrupt] |= 0x81;
    }
}

// An idle stretch while the started routine has ended, else one instruction; a return to
// nobody or to the system ends the routine.
uint32_t SidEmulator::RunCpuStep()
{
    if (finished_)
        return kIdleCycles;
    const int result = ExecuteInstruction();
    if (result >= kReturnedToSystem)
    {
        finished_ = 1;
        return kReturnCycles;
    }
    return uint32_t(result);
}

// One step of the full machine: an interrupt, an idle stretch or an instruction.
uint32_t SidEmulator::StepRsid()
{
    uint32_t cycles = 0;
    if (nmi_line_ > previous_nmi_)
    {
        TakeInterrupt(0xFFFA);
        previous_nmi_ = nmi_line_;
        cycles = kInterruptCycles;
    }
    else if (irq_line_ && !(cpu_.status_ & kFlagInterrupt))
    {
        TakeInterrupt(0xFFFE);
        cycles = kInterruptCycles;
    }
    else
    {
        previous_nmi_ = nmi_line_;
        cycles = RunCpuStep();
    }
    StepCiaTimers(cycles);
    StepRaster(cycles);
    irq_line_ = uint8_t((io_read_[kCia1 + kCiaInterrupt] | io_read_[kVicInterrupt]) & 0x80);
    nmi_line_ = uint8_t(io_read_[kCia2 + kCiaInterrupt] & 0x80);
    return cycles;
}

void SidEmulator::StartRoutine(uint16_t address, uint8_t a)
{
    finished_ = 0;
    cpu_.pc_ = address;
    cpu_.a_ = a;
    cpu_.x_ = cpu_.y_ = 0;
    cpu_.sp_ = 0xFF;
    cpu_.status_ = kFlagInterrupt;
}

// One step of the simplified machine: the emulator calls the play routine once per frame.
uint32_t SidEmulator::StepPsid()
{
    if (frame_cycle_count_ >= frame_cycles_)
    {
        frame_cycle_count_ -= frame_cycles_;
        if (finished_ && play_address_ != 0)
        {
            StartRoutine(play_address_, 0);
            if (cia_timing_)
                io_read_[kCia1 + kCiaInterrupt] = 0x83;
            else
                io_read_[kVicInterrupt] = 0x81;
        }
    }
    const uint32_t cycles = RunCpuStep();
    io_read_[kCia1 + kCiaTimerALow] = uint8_t(io_read_[kCia1 + kCiaTimerALow] + cycles);
    frame_cycle_count_ += cycles;
    return cycles;
}

void SidEmulator::ClockChips(uint32_t cycles)
{
    for (SidChip &chip : chips_)
        if (chip.present_)
            ClockSidEnvelopes(&chip, cycles);
    if (!high_quality_)
        return;
    oversample_cycle_count_ += 16 * cycles;
    while (oversample_cycle_count_ >= 48)
    {
        oversample_cycle_count_ -= 48;
        for (int index = 0; index < kMaximumChips; ++index)
        {
            if (!chips_[index].present_)
                continue;
            const SidVoiceSums sums = GenerateSidWave(&chips_[index]);
            oversample_sums_[index].filtered += sums.filtered;
            oversample_sums_[index].direct += sums.direct;
        }
        ++oversample_steps_;
    }
}

// The time-of-day clock of the simplified machine: tenths and seconds, once per output frame.
void SidEmulator::StepTimeOfDay()
{
    if (time_of_day_countdown_ > 0 && --time_of_day_countdown_ > 0)
        return;
    time_of_day_countdown_ = output_rate_ / 10;
    uint8_t &tenths = io_read_[kCia1 + kCiaTimeOfDayTenths];
    if (++tenths > 9)
    {
        tenths = 0;
        ++io_read_[kCia1 + kCiaTimeOfDaySeconds];
    }
}

SidFrame SidEmulator::MixChips()
{
    SidFrame frame;
    for (int index = 0; index < kMaximumChips; ++index)
    {
        SidChip &chip = chips_[index];
        if (!chip.present_)
            continue;
        int32_t sample = 0;
        if (high_quality_)
        {
            SidVoiceSums average = oversample_sums_[index];
            if (oversample_steps_ > 0)
            {
                average.filtered /= int32_t(oversample_steps_);
                average.direct /= int32_t(oversample_steps_);
            }
            sample = FilterSidOutput(&chip, average);
            oversample_sums_[index] = SidVoiceSums{};
        }
        else
            sample = GenerateSidOutput(&chip);
        if (!stereo_ || chip.channel_mode_ == kChannelBoth)
        {
            frame.left += sample;
            frame.right += sample;
        }
        else if (chip.channel_mode_ == kChannelLeft)
            frame.left += 2 * sample;
        else
            frame.right += 2 * sample;
    }
    oversample_steps_ = 0;
    return frame;
}

SidFrame SidEmulator::EmulateUntilSample()
{
    while (sample_cycle_count_ < sample_clock_ratio_)
    {
        const uint32_t cycles = rsid_ ? StepRsid() : StepPsid();
        sample_cycle_count_ += 16 * cycles;
        ClockChips(cycles);
    }
    sample_cycle_count_ -= sample_clock_ratio_;
    if (!rsid_)
        StepTimeOfDay();
    return MixChips();
}
}  // namespace sid
