/*
 * Converts one S3M pattern to IT packing in two passes with a grid of 64 rows by 64 channels
 * between them. UnpackS3mRows decodes the entries into cells and translates notes, volumes and
 * commands on the way. PackItRows then walks the grid in channel order and leaves out masks and
 * values that the channel has already sent. The grid lets entries arrive in any channel order, a
 * later one for the same cell overwriting the fields it carries. The target pattern is written
 * only after the packed size has been checked.
 */
#include "kxp/s3m_pattern.h"

#include <vector>

namespace kxp
{
namespace
{
constexpr int kGridChannels = 64;
constexpr int kS3mChannelMask = 31;
constexpr size_t kMaxItPackedPattern = 65535;

// S3M cell bits after the channel number.
enum S3mCellFlag : uint8_t
{
    kS3mNoteAndInstrument = 1 << 5,
    kS3mVolume = 1 << 6,
    kS3mCommand = 1 << 7,
};

// S3M commands by letter, 1 = A.
enum S3mCommand : uint8_t
{
    kS3mCommandC = 3,   // pattern break, the row in BCD
    kS3mCommandD = 4,   // volume slide
    kS3mCommandS = 19,  // extended commands
    kS3mCommandV = 22,  // global volume
    kS3mCommandX = 24,  // set pan
};

// IT mask bits: a value follows, or (high nibble) the channel's last value is used again.
enum ItMaskFlag : uint8_t
{
    kItMaskNote = 1 << 0,
    kItMaskInstrument = 1 << 1,
    kItMaskVolume = 1 << 2,
    kItMaskCommand = 1 << 3,
    kItMaskLastNote = 1 << 4,
    kItMaskLastInstrument = 1 << 5,
    kItMaskLastVolume = 1 << 6,
    kItMaskLastCommand = 1 << 7,
};

// The defaults mean that nothing was given, and PackItRows tests for exactly these. Note and
// volume need their own markers because 0 is a real value for both.
struct Cell
{
    uint8_t note = kItNoteNone;
    uint8_t instrument = 0;
    uint8_t volume = kItVolumeNone;
    uint8_t command = 0;
    uint8_t parameter = 0;
};

// The high nibble is the octave and the low one the semitone: 0x43 gives 3 + 4 * 12 + 12 = 63. The
// cut is tested first, since it would otherwise fall among the bytes from 128 up that mean no
// note.
uint8_t ConvertNote(uint8_t note)
{
    if (note == kItNoteCut)
    {
        return kItNoteCut;
    }
    if (note < 128)
    {
        return static_cast<uint8_t>((note & 15) + (note >> 4) * 12 + 12);
    }
    return kItNoteNone;
}

// Takes a 0 to 64 scale to 0 to 128, so 0x40 becomes 128; from 128 up the result is held at 255
// instead of wrapping.
uint8_t DoubledParameter(uint8_t parameter)
{
    return parameter >= 128 ? 255 : parameter * 2;
}

void ConvertCommand(Cell *cell)
{
    const uint8_t high = cell->parameter >> 4;
    const uint8_t low = cell->parameter & 15;
    switch (cell->command)
    {
        case kS3mCommandC:
            // The row was written in decimal digits: 0x23 becomes 23.
            cell->parameter = static_cast<uint8_t>(high * 10 + low);
            break;
        case kS3mCommandD:
            // With both nibbles from 1 to 14 only the downward slide is kept, so 0x35 becomes
            // 0x05. A nibble of 0 or 15 marks a plain or fine slide, which passes unchanged.
            if (high >= 1 && high <= 14 && low >= 1 && low <= 14)
            {
                cell->parameter = low;
            }
            break;
        case kS3mCommandX:
            if (cell->parameter == 0xA4)
            {
                cell->command = kS3mCommandS;
                cell->parameter = 0x91;  // surround on
                break;
            }
            cell->parameter = DoubledParameter(cell->parameter);
            break;
        case kS3mCommandV:
            cell->parameter = DoubledParameter(cell->parameter);
            break;
        default:
            break;
    }
}

// Steps 1 and 2: the S3M rows into a grid of IT cells.
void UnpackS3mRows(const uint8_t *data, size_t size, std::vector<Cell> *grid)
{
    size_t at = 0;
    int row = 0;
    while (row < kS3mPatternRows && at < size)
    {
        const uint8_t what = data[at++];
        if (what == 0)
        {
            ++row;
            continue;
        }
        // The channel is at most 31 and the row below 64, so the index stays inside the grid and
        // its upper 32 channels remain empty.
        Cell &cell = (*grid)[row * kGridChannels + (what & kS3mChannelMask)];
        if (what & kS3mNoteAndInstrument)
        {
            // An entry cut off by the end of the data stops the unpacking, and the cells filled so
            // far are kept.
            if (size - at < 2)
            {
                return;
            }
            cell.note = ConvertNote(data[at]);
            // The highest instrument kept is 99; anything above counts as none.
            cell.instrument = data[at + 1] >= 100 ? 0 : data[at + 1];
            at += 2;
        }
        if (what & kS3mVolume)
        {
            if (at >= size)
            {
                return;
            }
            const uint8_t volume = data[at++];
            // 255 stands for no volume and leaves the cell's marker in place.
            if (volume != 255)
            {
                cell.volume = volume > 64 ? 64 : volume;
            }
        }
        if (what & kS3mCommand)
        {
            if (size - at < 2)
            {
                return;
            }
            cell.command = data[at];
            cell.parameter = data[at + 1];
            at += 2;
            ConvertCommand(&cell);
        }
    }
}

// Mirrors what an IT reader remembers for a channel. It starts out as nothing given, so a
// channel's first real value is written in full.
struct ChannelMemory
{
    uint8_t mask = 0;
    uint8_t note = kItNoteNone;
    uint8_t instrument = 0;
    uint8_t volume = kItVolumeNone;
    uint16_t command = 0;  // command << 8 | parameter
};

// Sets the mask's value bit and remembers a new value, or its reuse bit for the same value.
template <typename Field>
void MaskField(Field value, Field *memory, uint8_t value_bit, uint8_t reuse_bit, uint8_t *mask)
{
    if (value == *memory)
    {
        *mask |= reuse_bit;
        return;
    }
    *mask |= value_bit;
    *memory = value;
}

// Step 4: the grid in IT packed form.
void PackItRows(const std::vector<Cell> &grid, std::vector<uint8_t> *packed)
{
    ChannelMemory memory[kGridChannels];
    for (int row = 0; row < kS3mPatternRows; ++row)
    {
        for (int channel = 0; channel < kGridChannels; ++channel)
        {
            const Cell &cell = grid[row * kGridChannels + channel];
            // Command and parameter are compared as one value, so a change in either writes both
            // again.
            const uint16_t command = static_cast<uint16_t>(cell.command << 8 | cell.parameter);
            ChannelMemory &last = memory[channel];
            uint8_t mask = 0;
            // A missing value leaves the memory alone, so a note can still be reused after rows
            // without one.
            if (cell.note != kItNoteNone)
            {
                MaskField(cell.note, &last.note, kItMaskNote, kItMaskLastNote, &mask);
            }
            if (cell.instrument != 0)
            {
                MaskField(cell.instrument, &last.instrument, kItMaskInstrument,
                          kItMaskLastInstrument, &mask);
            }
            if (cell.volume != kItVolumeNone)
            {
                MaskField(cell.volume, &last.volume, kItMaskVolume, kItMaskLastVolume, &mask);
            }
            if (command != 0)
            {
                MaskField(command, &last.command, kItMaskCommand, kItMaskLastCommand, &mask);
            }
            if (mask == 0)
            {
                continue;  // an empty cell
            }
            // Bit 7 of the channel byte announces a new mask. Channel 0 first writes 0x81 and its
            // mask, then only 0x01 while the mask stays the same. Empty cells were skipped above,
            // so the initial mask of 0 never matches.
            if (mask != last.mask)
            {
                packed->push_back(static_cast<uint8_t>((channel + 1) | 128));
                packed->push_back(mask);
                last.mask = mask;
            }
            else
            {
                packed->push_back(static_cast<uint8_t>(channel + 1));
            }
            // Only the low-nibble bits bring bytes with them, in the fixed order note, instrument,
            // volume, command; a reuse bit adds none.
            if (mask & kItMaskNote)
            {
                packed->push_back(cell.note);
            }
            if (mask & kItMaskInstrument)
            {
                packed->push_back(cell.instrument);
            }
            if (mask & kItMaskVolume)
            {
                packed->push_back(cell.volume);
            }
            if (mask & kItMaskCommand)
            {
                packed->push_back(cell.command);
                packed->push_back(cell.parameter);
            }
        }
        // A zero ends each row, so an empty pattern packs to 64 zero bytes.
        packed->push_back(0);
    }
}
}  // namespace

bool ConvertS3mPattern(const uint8_t *data, size_t size, ItPattern *pattern)
{
    std::vector<Cell> grid(kS3mPatternRows * kGridChannels);
    UnpackS3mRows(data, size, &grid);
    std::vector<uint8_t> packed;
    PackItRows(grid, &packed);
    // With 32 channels in use, at most 7 bytes a cell and 64 row ends, the packing reaches 14400
    // bytes at most.
    if (packed.size() > kMaxItPackedPattern)
    {
        return false;
    }
    pattern->rows_ = kS3mPatternRows;
    pattern->packed_data_ = std::move(packed);
    return true;
}
}  // namespace kxp
