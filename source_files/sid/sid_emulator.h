// The SID emulator: plays Commodore 64 music files (PSID and RSID, versions 1 to 4 and the
// four-chip variant) by running the tune's own 6510 code on an emulated C64 with up to four
// SID chips, and renders signed 16-bit (or float) stereo frames at the output rate.
//
// There is one emulator (static storage, four 64 KB memory banks): CreateSidEmulator sets it
// up for an output rate and returns it, LoadSidTune places a tune's data in its RAM,
// InitSidTune starts a subtune (again at any time to restart it) and RenderSid pulls frames.
// The tune bytes stay the caller's and must live while the tune plays: every initialisation
// reads the header from them. Creation, loading and initialising must not overlap rendering;
// nothing here locks, allocates while rendering or prints.
//
// Two kinds of machine: an RSID tune gets the full one (interrupts, CIA timers, the raster),
// a PSID tune a simplified one in which the emulator calls the play routine once per frame.

#pragma once

#include <cstddef>
#include <cstdint>

#include "kri/dc_blocker.h"
#include "sid/sid_chip.h"
#include "sid/sid_tables.h"

namespace sid
{
constexpr uint32_t kPalClock = 985248;
constexpr uint32_t kNtscClock = 1022727;
constexpr uint16_t kDefaultOutputRate = 44100;
constexpr int kMaximumChips = 4;
constexpr uint32_t kInitInstructionLimit = 10000000;
constexpr uint16_t kCiaDefaultLatchPal = 16420;
constexpr uint16_t kCiaDefaultLatchNtsc = 17045;

// What ExecuteInstruction returns instead of a cycle count.
constexpr int kReturnedToNobody = 0xFF;   // an RTS with the stack empty
constexpr int kReturnedToSystem = 0xFE;   // an RTI back to idle, or a jump to the system IRQ exit

// The 6510's status flags.
enum CpuFlag : uint8_t
{
    kFlagCarry = 0x01,
    kFlagZero = 0x02,
    kFlagInterrupt = 0x04,
    kFlagDecimal = 0x08,
    kFlagBreak = 0x10,
    kFlagOverflow = 0x40,
    kFlagNegative = 0x80,
};

struct Cpu6510
{
    uint16_t pc_ = 0;
    uint8_t a_ = 0;
    uint8_t x_ = 0;
    uint8_t y_ = 0;
    uint8_t sp_ = 0xFF;  // the stack is page 1 of RAM
    uint8_t status_ = kFlagInterrupt;
    uint8_t returned_ = 0;  // an RTS found the stack empty
};

// A mixed output frame before the volume.
struct SidFrame
{
    int32_t left = 0;
    int32_t right = 0;
};

// The PlaySID sample player of PSID tunes with flag bit 1.
struct PlaySidSampleState
{
    uint16_t address_ = 0;
    uint8_t nibble_toggle_ = 0;
    uint32_t rate_accumulator_ = 0;
    uint8_t playing_ = 0;
    uint8_t repeats_ = 0;
    int32_t value_ = 0;
};

class SidEmulator
{
public:
    // CreateSidEmulator's set-up of this emulator.
    void Create(uint16_t output_rate, bool high_quality);

    // The tune: its header (or none when the data is no tune; nothing is placed then).
    const uint8_t *LoadSidTune(const uint8_t *data, size_t size);
    // The same from a file read whole into a buffer of the emulator's; none in the program
    // calls it.
    const uint8_t *LoadSidTuneFile(const char *path);
    // Starts a subtune of the loaded tune: 0 means 1, above the song count the last.
    void InitSidTune(const uint8_t *tune, int subtune);
    // Fills bytes / 4 signed 16-bit little-endian stereo frames (a count that is no
    // multiple of 4 leaves its last bytes zero).
    void RenderSid(uint8_t *output, uint16_t bytes);
    // Fills bytes / 8 float stereo frames; none in the program calls it.
    void RenderSidFloat(float *output, uint32_t bytes);
    // Resets the machine and frees a tune read by LoadSidTuneFile.
    void StopSid();

    // The machine.
    uint8_t ReadMemory(uint16_t address);  // reading a CIA's flags clears them (RSID)
    void WriteMemory(uint16_t address, uint8_t value);       // a CPU store with I/O effects
    void WriteMemoryPlain(uint16_t address, uint8_t value);  // a read-modify-write store
    void ResetMachine();
    SidFrame EmulateUntilSample();

    // The CPU: runs the instruction at pc_; its cycles, or one of the two return codes.
    int ExecuteInstruction();

    // State, fields in the order of the machine's description; public so that the CPU, the
    // chips and the tests reach it.
    uint16_t output_rate_ = kDefaultOutputRate;
    uint8_t high_quality_ = 0;
    uint8_t chip_count_ = 1;
    uint8_t stereo_ = 0;
    uint8_t playback_speed_ = 1;
    uint8_t owns_tune_ = 0;
    uint8_t pal_ = 1;
    uint32_t cpu_clock_ = kPalClock;
    uint32_t sample_clock_ratio_ = 357;  // K: cycles x 16 per output frame
    uint16_t model_override_ = 0;
    uint8_t main_volume_ = 255;
    uint16_t attenuation_ = kSidAttenuation[0];
    const uint8_t *tune_ = nullptr;
    size_t tune_size_ = 0;
    uint8_t rsid_ = 0;
    uint8_t playsid_samples_ = 0;
    uint8_t subtune_ = 1;
    uint16_t load_address_ = 0;
    uint16_t init_address_ = 0;
    uint16_t play_address_ = 0;
    uint16_t end_address_ = 0;
    uint8_t cia_timing_ = 0;

    Cpu6510 cpu_;
    uint32_t frame_cycles_ = 19656;
    uint32_t frame_cycle_count_ = 0;
    int16_t last_raster_write_ = -1;
    uint32_t sample_cycle_count_ = 0;
    uint32_t oversample_cycle_count_ = 0;
    uint8_t finished_ = 0;
    uint8_t irq_line_ = 0;
    uint8_t nmi_line_ = 0;
    uint8_t previous_nmi_ = 0;
    uint16_t raster_lines_ = 312;
    uint8_t raster_line_cycles_ = 63;
    uint8_t raster_cycle_ = 0;
    uint32_t time_of_day_countdown_ = 0;
    SidChip chips_[kMaximumChips];
    SidVoiceSums oversample_sums_[kMaximumChips];
    uint32_t oversample_steps_ = 0;
    PlaySidSampleState playsid_;
    SidFrame last_frame_;
    // The machine's audio output is AC-coupled: the chips' mix loses its offset here, left
    // and right, before the 16-bit limit.
    DcBlocker output_coupling_[2];

    // The four memory banks, each with 256 spare bytes after it.
    uint8_t ram_[0x10100];
    uint8_t io_write_[0x10100];
    uint8_t io_read_[0x10100];
    uint8_t rom_[0x10100];

private:
    uint8_t ReadIo(uint16_t address);
    void WriteIo(uint16_t address, uint8_t value);
    uint16_t MirrorSidAddress(uint16_t address) const;
    void WriteIoEffectsRsid(uint16_t address, uint8_t value);
    void WriteIoEffectsPsid(uint16_t address, uint8_t value);
    void BuildRom();
    void ConfigureChips(const uint8_t *tune);
    void SetPortForAddress(uint16_t address);
    void RunInitRoutine();
    void StartRoutine(uint16_t address, uint8_t a);
    void TakeInterrupt(uint16_t vector);
    uint32_t RunCpuStep();
    uint32_t StepRsid();
    uint32_t StepPsid();
    void StepCiaTimers(uint32_t cycles);
    void StepRaster(uint32_t cycles);
    void StepTimeOfDay();
    void ClockChips(uint32_t cycles);
    SidFrame MixChips();
    void StepPlaySidSample();
    SidFrame RenderFrame();
    uint8_t ReadHeaderByte(const uint8_t *tune, size_t offset) const;
    uint16_t ReadHeaderWord(const uint8_t *tune, size_t offset) const;
    uint16_t ReadRamWord(uint16_t address) const;
    // CPU helpers (cpu6510.cc).
    uint8_t Fetch();
    uint16_t FetchWord();
    void Push(uint8_t value);
    uint8_t Pull();
    void SetNegativeZero(uint8_t value);
    void AddWithCarry(uint8_t operand);
    void SubtractWithBorrow(uint8_t operand);
    void Compare(uint8_t reg, uint8_t operand);
    uint8_t ShiftOrRotate(int operation, uint8_t value);
    int ExecuteControl(uint8_t opcode);
    int ExecuteAlu(uint8_t opcode);
    int ExecuteShift(uint8_t opcode);
    int ExecuteCombined(uint8_t opcode);
    uint8_t *owned_tune_ = nullptr;
};

// Sets up the program's one emulator for the output rate (0 means 44100) and returns it.
SidEmulator *CreateSidEmulator(uint16_t output_rate, bool high_quality);
}  // namespace sid
