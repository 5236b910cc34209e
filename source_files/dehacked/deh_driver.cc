// The converter's driver, input buffer, field parser and error slot.

#include "dehacked/deh_driver.h"

#include <cstdarg>
#include <cstring>
#include <memory>

#include "dehacked/deh_attacks_output.h"
#include "dehacked/deh_boss_scripts.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_patch.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_sprites.h"
#include "dehacked/deh_text.h"
#include "dehacked/deh_things.h"
#include "dehacked/deh_things_output.h"
#include "dehacked/deh_weapons.h"
#include "ddf/sources.h"
#include "kri/string_utilities.h"

// Above zero, TranslateDehackedPatch dumps the converted texts before it queues them.
int dehacked_dump_level = 0;

namespace
{
constexpr int kErrorSlotSize = 1024;

// Owns the buffer objects but not the bytes they read. DehackedConvert reads them in the order
// they were added, and DehackedShutdown empties the list.
std::vector<std::unique_ptr<PatchInputBuffer>> input_buffers;
char error_text[kErrorSlotSize];
bool error_pending = false;
const std::string kUnnamedPatch = "DeHackEd patch";
std::string patch_source = kUnnamedPatch;
// The patch being converted was read and written: its changes stay for the next patch.
bool conversion_succeeded = false;

// How a field value is checked; out of range values are refused.
bool AcceptsValue(FieldKind kind, int value)
{
    // Formats above 5 lift the upper limits on frame, sound and sprite numbers; negative numbers
    // are refused in every format.
    const bool is_bex = PatchFormat() > 5;
    switch (kind)
    {
    case kFieldPlain:
    case kFieldBits:
        return true;
    case kFieldNonNegative:
        return value >= 0;
    case kFieldPositive:
        return value > 0;
    case kFieldFrame:
        return value >= 0 && (is_bex || value <= 966);
    case kFieldSound:
        return value >= 0 && (is_bex || value <= 108);
    case kFieldSprite:
        return value >= 0 && (is_bex || value <= 137);
    case kFieldSubSprite:
        // Bit 0x8000 is masked off for the check only and stays in the stored value: 0x8005 counts
        // as 5 and passes, 0x8020 counts as 32 and is refused.
        return value >= 0 && (value & ~0x8000) <= 31;
    case kFieldAmmo:
        return value >= 0 && value <= 5;
    }
    return false;
}

// Runs only on values AcceptsValue let through. Ammo 4 and 5 both end up as 5.
int StoredValue(FieldKind kind, int value)
{
    if (kind == kFieldAmmo && value == 4)
        return 5;  // "no ammo"
    // Clears the top four bits, so -1 is stored as 0x0FFFFFFF.
    if (kind == kFieldBits)
        return value & 0x0FFFFFFF;
    return value;
}

// What a converted patch changed becomes what the next patch of the start-up edits; the
// weapon, ammunition and misc values are changed in place and need no step here.
void KeepChangesForLaterPatches()
{
    KeepStateChanges();
    KeepSoundAndMusicChanges();
    KeepSpriteChanges();
    KeepThingChanges();
}

// The converted texts as the definitions reader takes them.
std::vector<ConvertedDDF> ToConvertedSources(std::vector<DehackedOutputLump> &output)
{
    // The texts are moved, not copied, so the output lumps must not be read for them afterwards.
    // The order of the lumps is kept.
    std::vector<ConvertedDDF> list;
    list.reserve(output.size());
    for (DehackedOutputLump &lump : output)
        list.push_back(ConvertedDDF{static_cast<DDFKind>(lump.kind), std::move(lump.text),
                                    std::move(lump.disarmed_wait_maps)});
    return list;
}
}  // namespace

// Borrows the bytes: they must outlive the buffer.
PatchInputBuffer::PatchInputBuffer(const uint8_t *data, int32_t length)
    : begin_(data), cursor_(data), length_(length)
{
}

bool PatchInputBuffer::AtEnd() const
{
    return cursor_ >= begin_ + length_;
}

// Copies what is left when fewer than count bytes remain and returns the number copied. On 0 the
// destination is untouched, so callers must check the result.
int PatchInputBuffer::Read(void *destination, int count)
{
    const int32_t remaining = Remaining();
    if (count < 1 || remaining <= 0)
        return 0;
    const int copied = count < remaining ? count : remaining;
    std::memcpy(destination, cursor_, static_cast<size_t>(copied));
    cursor_ += copied;
    return copied;
}

int PatchInputBuffer::GetChar()
{
    if (AtEnd())
        return -1;
    // A byte 0xFF also gives -1, but the cursor has moved past it; at the real end it stays put.
    // AtEnd tells the two apart.
    const int byte = *cursor_++;
    return byte == 0xFF ? -1 : byte;
}

void PatchInputBuffer::UngetChar()
{
    if (cursor_ > begin_)
        cursor_--;
}

bool PatchInputBuffer::LooksBinary() const
{
    if (length_ <= 0)
        return false;
    // Up to 260 bytes, about three quarters are searched for a zero byte: 100 bytes give 301 / 4 =
    // 75, and a single byte gives 1. Longer input has its first 256 searched.
    const int32_t inspected = length_ > 260 ? 256 : (3 * length_ + 1) / 4;
    return std::memchr(begin_, 0, static_cast<size_t>(inspected)) != nullptr;
}

int32_t PatchInputBuffer::Remaining() const
{
    return static_cast<int32_t>(begin_ + length_ - cursor_);
}

// True means the name is in the table, even when the value was refused and the record left
// unchanged; false means no row has that name. The table must end with a row whose name is null.
bool ParseField(const FieldReference *table, const char *field_name, void *record, int value)
{
    for (const FieldReference *row = table; row->name != nullptr; row++)
    {
        if (CompareTextNoCase(row->name, field_name) != 0)
            continue;
        if (row->kind < kFieldPlain || row->kind > kFieldBits)
            ExitWithError("Dehacked: Error - Bad field type %d\n", static_cast<int>(row->kind));
        if (!AcceptsValue(row->kind, value))
        {
            PrintDebug("Dehacked: Warning - Line %d: bad value '%d' for %s\n", PatchLineNumber(),
                       row->kind == kFieldSubSprite ? (value & ~0x8000) : value, row->name);
            return true;
        }
        const int32_t stored = StoredValue(row->kind, value);
        // Writes four bytes at the row's byte offset, so each field a table names must be 32 bits
        // wide.
        std::memcpy(static_cast<uint8_t *>(record) + row->offset, &stored, sizeof(stored));
        return true;
    }
    return false;
}

// The slot holds one message: a later error replaces an earlier one not yet taken.
void DehackedSetError(const char *format, ...)
{
    va_list values;
    va_start(values, format);
    FormatMessageText(error_text, kErrorSlotSize, format, values);
    va_end(values);
    error_pending = true;
}

// Taking the message empties the slot, so a second call gives an empty string.
std::string DehackedTakeError()
{
    if (!error_pending)
        return std::string();
    error_pending = false;
    return error_text;
}

// Resets the tables that successful patches change for their successors, along with the list of
// maps given boss blocks.
void DehackedResetTables()
{
    ResetWeaponTable();
    ResetAmmo();
    ResetMisc();
    ResetStateTable();
    ResetSoundAndMusicTables();
    ResetSpriteTable();
    ResetThingTable();
    ForgetBossScriptMaps();
}

void DehackedInit()
{
    error_pending = false;
    conversion_succeeded = false;
    ClearAmmoMarks();
    ClearStates();
    ClearKeenThings();
    ClearSoundsAndMusic();
    ClearSprites();
    ClearThings();
    ClearWeaponMarks();
    PrintMessage("*** DeHackEd -> MORV Conversion ***\n");
}

int DehackedAddInput(const uint8_t *data, int32_t length)
{
    if (length < 0)
        ExitWithError("Dehacked: Error - Illegal length of lump (%d bytes)\n", length);
    input_buffers.push_back(std::make_unique<PatchInputBuffer>(data, length));
    return 0;
}

// The first patch that fails ends the conversion before anything is written, and
// conversion_succeeded stays false, so DehackedShutdown keeps none of its changes.
int DehackedConvert(std::vector<DehackedOutputLump> &output)
{
    SetOutputContainer(&output);
    for (const std::unique_ptr<PatchInputBuffer> &buffer : input_buffers)
    {
        const int result = LoadPatchBuffer(buffer.get());
        if (result != kPatchRead)
            return result;
    }
    // Marks spread from sprites to states and from states to their owners, so this order matters,
    // and all marking must precede the writers.
    MarkStatesOfChangedSprites();
    MarkOwnersOfChangedStates();
    for (const int32_t weapon : weapons_owning_changed_states)
        MarkWeapon(weapon);
    MarkThingsForAmmo();
    WriteWeapons();
    WriteThings();
    WriteAttacks();
    WriteLanguages();
    // Must follow WriteThings, which fills keen_things; CollectBossThings leaves those things out
    // of the boss lists.
    WriteBossScripts();
    WriteSounds();
    WritePlaylists();
    conversion_succeeded = true;
    PrintMessage("\n");
    return kPatchRead;
}

void DehackedShutdown()
{
    // Must come before the clearing below, which would discard the changes to be kept.
    if (conversion_succeeded)
        KeepChangesForLaterPatches();
    conversion_succeeded = false;
    ClearStates();
    ClearKeenThings();
    ClearSoundsAndMusic();
    ClearSprites();
    FreeTextReplacements();
    FreeThings();
    input_buffers.clear();
    // The output vector belongs to the caller and may be gone after this.
    SetOutputContainer(nullptr);
}

const std::string &DehackedSourceName()
{
    return patch_source;
}

// Runs one patch through the whole cycle. The data is needed only until DehackedShutdown drops the
// buffer.
void TranslateDehackedPatch(const uint8_t *data, int32_t length, const std::string &source)
{
    patch_source = source;
    DehackedInit();
    DehackedAddInput(data, length);
    std::vector<DehackedOutputLump> output;
    const int result = DehackedConvert(output);
    DehackedShutdown();
    patch_source = kUnnamedPatch;

    if (result != kPatchRead)
    {
        // DehackedShutdown leaves the error slot alone, so the reason can still be taken here.
        PrintMessage("- %s\n", DehackedTakeError().c_str());
        ExitWithError("Failed to convert Dehacked file: %s\n", source.c_str());
    }

    std::vector<ConvertedDDF> list = ToConvertedSources(output);
    if (dehacked_dump_level > 0)
        DDFDumpConvertedSources(list);
    DDFQueueConvertedSources(list, source);
}
