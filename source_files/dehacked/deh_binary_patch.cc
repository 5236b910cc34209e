// The binary patch reader.

#include "dehacked/deh_binary_patch.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "dehacked/deh_driver.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_text.h"
#include "dehacked/deh_things.h"
#include "dehacked/deh_weapons.h"
#include "kri/message.h"

namespace
{
constexpr int32_t kDoom12 = 12;
constexpr int kMaximumTextLength = 1200;
constexpr int32_t kFlagsMask = 0x0FFFFFFF;

// The current tables' extents in a binary patch of 1.6 and later.
constexpr int32_t kBinaryThings = 137;
constexpr int32_t kBinaryWeapons = 9;
constexpr int32_t kBinaryFrames = 966;
constexpr int32_t kBinarySounds = 107;  // records of sounds 1 to 107
constexpr int32_t kBinarySprites = 138;
constexpr int32_t kBinaryTexts = 1053;  // releases 16 and 17 only
// Doom 1.2's.
constexpr int32_t kDoom12Weapons = 8;
constexpr int32_t kSoundRecordWords = 9;
constexpr int32_t kSpriteRecordWords = 1;

// What a value belongs to when it is marked modified.
enum ObjectKind
{
    kObjectThing = 0,
    kObjectAmmo = 1,
    kObjectWeapon = 2,
    kObjectFrame = 3,
    kObjectSound = 4,
    kObjectSprite = 5,
};

// A run of numbers of the current tables, inclusive.
struct NumberRange
{
    int16_t first;
    int16_t last;
};

// What each Doom 1.2 number stands for in the current tables, in Doom 1.2's order.
// clang-format off
const NumberRange kDoom12Things[] = {
    {0, 0}, {11, 11}, {1, 2}, {12, 14}, {18, 18}, {15, 15}, {19, 19}, {21, 21}, {30, 32},
    {16, 16}, {33, 35}, {37, 39}, {41, 61}, {63, 77}, {81, 126},
};
const NumberRange kDoom12Frames[] = {
    {0, 31}, {49, 106}, {522, 526}, {107, 129}, {149, 202}, {207, 235}, {442, 469},
    {475, 495}, {502, 515}, {527, 548}, {585, 631}, {674, 700}, {130, 141}, {802, 812},
    {816, 856}, {861, 884}, {886, 949},
};
const NumberRange kDoom12Sounds[] = {
    {0, 3}, {8, 27}, {31, 45}, {51, 52}, {55, 55}, {57, 57}, {59, 69}, {75, 77}, {81, 86},
};
const NumberRange kDoom12Sprites[] = {
    {0, 5}, {7, 19}, {41, 41}, {20, 25}, {28, 30}, {39, 40}, {42, 42}, {44, 45}, {49, 49},
    {26, 26}, {55, 58}, {60, 73}, {75, 92}, {94, 126},
};
// clang-format on

struct NumberTable
{
    const NumberRange *ranges;
    size_t count;
};

template <size_t kCount>
constexpr NumberTable TableOf(const NumberRange (&ranges)[kCount])
{
    return NumberTable{ranges, kCount};
}

constexpr NumberTable kDoom12ThingTable = TableOf(kDoom12Things);
constexpr NumberTable kDoom12FrameTable = TableOf(kDoom12Frames);
constexpr NumberTable kDoom12SoundTable = TableOf(kDoom12Sounds);
constexpr NumberTable kDoom12SpriteTable = TableOf(kDoom12Sprites);

// The current number of Doom 1.2 number `number`; the numbers a table covers are checked
// before this is asked.
int32_t MapDoom12Number(const NumberTable &table, int32_t number)
{
    for (size_t index = 0; index < table.count; index++)
    {
        const NumberRange &range = table.ranges[index];
        const int32_t size = range.last - range.first + 1;
        if (number < size)
            return range.first + number;
        number -= size;
    }
    ExitWithError("Dehacked: Error - Doom 1.2 number past its table\n");
}

int32_t CountNumbers(const NumberTable &table)
{
    int32_t total = 0;
    for (size_t index = 0; index < table.count; index++)
        total += table.ranges[index].last - table.ranges[index].first + 1;
    return total;
}

// A number field: its progress line, and its bounds and warnings in Doom 1.2's tables and
// in the current ones.
struct NumberField
{
    const char *progress;
    uint32_t doom12_last;
    const NumberTable *doom12_table;
    const char *doom12_warning;
    uint32_t last;
    const char *warning;
};

const NumberField kFrameNumber = {
    "Frame: %d\n",
    511,
    &kDoom12FrameTable,
    "Dehacked: Warning - Found illegal V1.2 frame number: %d\n",
    966,
    "Dehacked: Warning - Found illegal frame number: %d\n",
};
const NumberField kSpriteNumber = {
    "Sprite: %d\n",
    104,
    &kDoom12SpriteTable,
    "Dehacked: Warning - Found illegal V1.2 sprite number: %d\n",
    137,
    "Dehacked: Warning - Found illegal sprite number: %d\n",
};
const NumberField kSoundNumber = {
    "Sound: %d\n",
    62,
    &kDoom12SoundTable,
    "Dehacked: Warning - Found illegal V1.2 sound number: %d\n",
    108,
    "Dehacked: Warning - Found illegal sound number: %d\n",
};

// How one word of a record is read.
enum BinaryFieldKind
{
    kBinaryInteger,
    kBinaryFlags,
    kBinaryFrame,
    kBinarySound,
    kBinarySprite,
    kBinaryAmmoType,
    kBinaryThingHeight,  // an integer the things' height check must accept
    kBinarySkip,         // read past
};

// One word of a record: how it is read, and where it goes in the record.
struct BinaryField
{
    BinaryFieldKind kind;
    int offset;
};

template <size_t kCount>
constexpr int CountOf(const BinaryField (&)[kCount])
{
    return static_cast<int>(kCount);
}

// The thing record; Doom 1.2's lacks the last field, the respawn frame.
const BinaryField kThingRecord[] = {
    {kBinaryInteger, offsetof(DehackedThing, doomednum)},
    {kBinaryFrame, offsetof(DehackedThing, spawnstate)},
    {kBinaryInteger, offsetof(DehackedThing, spawnhealth)},
    {kBinaryFrame, offsetof(DehackedThing, seestate)},
    {kBinarySound, offsetof(DehackedThing, seesound)},
    {kBinaryInteger, offsetof(DehackedThing, reactiontime)},
    {kBinarySound, offsetof(DehackedThing, attacksound)},
    {kBinaryFrame, offsetof(DehackedThing, painstate)},
    {kBinaryInteger, offsetof(DehackedThing, painchance)},
    {kBinarySound, offsetof(DehackedThing, painsound)},
    {kBinaryFrame, offsetof(DehackedThing, meleestate)},
    {kBinaryFrame, offsetof(DehackedThing, missilestate)},
    {kBinaryFrame, offsetof(DehackedThing, deathstate)},
    {kBinaryFrame, offsetof(DehackedThing, xdeathstate)},
    {kBinarySound, offsetof(DehackedThing, deathsound)},
    {kBinaryInteger, offsetof(DehackedThing, speed)},
    {kBinaryInteger, offsetof(DehackedThing, radius)},
    {kBinaryThingHeight, offsetof(DehackedThing, height)},
    {kBinaryInteger, offsetof(DehackedThing, mass)},
    {kBinaryInteger, offsetof(DehackedThing, damage)},
    {kBinarySound, offsetof(DehackedThing, activesound)},
    {kBinaryFlags, offsetof(DehackedThing, flags)},
    {kBinaryFrame, offsetof(DehackedThing, raisestate)},
};
constexpr int kThingRecordWords = CountOf(kThingRecord);

const BinaryField kWeaponRecord[] = {
    {kBinaryAmmoType, offsetof(DehackedWeapon, ammo_type)},
    {kBinaryFrame, offsetof(DehackedWeapon, deselect_state)},
    {kBinaryFrame, offsetof(DehackedWeapon, select_state)},
    {kBinaryFrame, offsetof(DehackedWeapon, bobbing_state)},
    {kBinaryFrame, offsetof(DehackedWeapon, shooting_state)},
    {kBinaryFrame, offsetof(DehackedWeapon, firing_state)},
};

// The code pointer and the two words after the next frame are read past.
const BinaryField kFrameRecord[] = {
    {kBinarySprite, offsetof(DehackedState, sprite)},
    {kBinaryInteger, offsetof(DehackedState, frame)},
    {kBinaryInteger, offsetof(DehackedState, tics)},
    {kBinarySkip, 0},
    {kBinaryFrame, offsetof(DehackedState, next)},
    {kBinarySkip, 0},
    {kBinarySkip, 0},
};

struct BinaryReader
{
    PatchInputBuffer *buffer = nullptr;
    int32_t doom_version = 0;
    bool file_error = false;
};

BinaryReader reader;

void StartReading(PatchInputBuffer *buffer)
{
    reader.buffer = buffer;
    reader.doom_version = 0;
    reader.file_error = false;
}

// One little-endian word; -1 once the patch has ended (which sets file_error).
int32_t ReadBinaryInt()
{
    if (reader.file_error)
        return -1;
    if (reader.buffer->AtEnd() || reader.buffer->HasError())
    {
        reader.file_error = true;
        return -1;
    }
    uint8_t bytes[4] = {};
    reader.buffer->Read(bytes, 4);  // fewer at the end: the missing high bytes stay 0
    const uint32_t word = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                          static_cast<uint32_t>(bytes[2]) << 16 |
                          static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(word);
}

void MarkObject(ObjectKind kind, int32_t number)
{
    switch (kind)
    {
    case kObjectThing:
        MarkThing(number);
        break;
    case kObjectAmmo:
        MarkAmmo(number);
        break;
    case kObjectWeapon:
        MarkWeapon(number);
        break;
    case kObjectSound:
        MarkSound(number);
        break;
    case kObjectFrame:   // the frame's working copy is its mark
    case kObjectSprite:  // nothing to mark
        break;
    }
}

void StoreIfChanged(int32_t &field, int32_t value, ObjectKind kind, int32_t number)
{
    if (value == field)
        return;
    PrintMessage("[%d] MODIFIED\n", number);
    MarkObject(kind, number);
    field = value;
}

void ReadBinaryInteger(int32_t &field, ObjectKind kind, int32_t number)
{
    const int32_t value = ReadBinaryInt();
    PrintMessage("Int: %d\n", value);
    StoreIfChanged(field, value, kind, number);
}

// An ammunition amount, held to what the [Ammo] field of that name takes (the pickups
// and limits are written from it, five and two times over).
void ReadBinaryAmmoValue(int32_t &field, const char *field_name, int32_t ammo)
{
    int32_t value = ReadBinaryInt();
    PrintMessage("Int: %d\n", value);
    if (LimitAmmoValue(field_name, value))
        StoreIfChanged(field, value, kObjectAmmo, ammo);
}

// A thing's Height: one the engine cannot take (0 among them, as an all-zero patch has it) is
// warned of and the old value kept, as the text patches' field check does.
void ReadBinaryThingHeight(int32_t &field, int32_t mt_num)
{
    const int32_t value = ReadBinaryInt();
    PrintMessage("Int: %d\n", value);
    if (!AcceptsThingHeight(value))
    {
        PrintDebug("Dehacked: Warning - Thing %d: bad value '%d' for Height [patch %s]\n",
                   mt_num + 1, value, DehackedSourceName().c_str());
        return;
    }
    StoreIfChanged(field, value, kObjectThing, mt_num);
}

void ReadBinaryFlags(int32_t &field, ObjectKind kind, int32_t number)
{
    const int32_t word = ReadBinaryInt();
    PrintMessage("Flags: 0x%08x\n", static_cast<uint32_t>(word));
    StoreIfChanged(field, word & kFlagsMask, kind, number);
}

// A frame, sprite or sound number: Doom 1.2 numbers mapped, illegal ones warned of and
// dropped, legal ones stored without a mark.
void ReadBinaryNumber(const NumberField &number_field, int32_t &field)
{
    int32_t value = ReadBinaryInt();
    PrintMessage(number_field.progress, value);
    if (reader.doom_version == kDoom12)
    {
        if (static_cast<uint32_t>(value) > number_field.doom12_last)
        {
            PrintDebug(number_field.doom12_warning, value);
            return;
        }
        value = MapDoom12Number(*number_field.doom12_table, value);
    }
    if (static_cast<uint32_t>(value) > number_field.last)
    {
        PrintDebug(number_field.warning, value);
        return;
    }
    field = value;
}

void ReadBinaryAmmoType(int32_t &field)
{
    const int32_t value = ReadBinaryInt();
    PrintMessage("AmmoType: %d\n", value);
    if (static_cast<uint32_t>(value) > static_cast<uint32_t>(kNoAmmoType))
    {
        PrintDebug("Dehacked: Warning - Found illegal ammo type: %d\n", value);
        return;
    }
    field = value == kAmmoTypeUnused ? kNoAmmoType : value;
}

// The words of a record into `record`; true when any stored value changed.
bool ReadBinaryRecord(const BinaryField *fields, int count, void *record, ObjectKind kind,
                      int32_t number)
{
    bool changed = false;
    for (int index = 0; index < count; index++)
    {
        const BinaryField &word = fields[index];
        if (word.kind == kBinarySkip)
        {
            ReadBinaryInt();
            continue;
        }
        int32_t value = 0;
        uint8_t *target = static_cast<uint8_t *>(record) + word.offset;
        std::memcpy(&value, target, sizeof(value));
        const int32_t before = value;
        switch (word.kind)
        {
        case kBinaryInteger:
            ReadBinaryInteger(value, kind, number);
            break;
        case kBinaryFlags:
            ReadBinaryFlags(value, kind, number);
            break;
        case kBinaryFrame:
            ReadBinaryNumber(kFrameNumber, value);
            break;
        case kBinarySound:
            ReadBinaryNumber(kSoundNumber, value);
            break;
        case kBinarySprite:
            ReadBinaryNumber(kSpriteNumber, value);
            break;
        case kBinaryAmmoType:
            ReadBinaryAmmoType(value);
            break;
        case kBinaryThingHeight:
            ReadBinaryThingHeight(value, number);
            break;
        case kBinarySkip:
            break;
        }
        std::memcpy(target, &value, sizeof(value));
        changed = changed || value != before;
    }
    return changed;
}

// The progress line of a record; a patch that ended before it stops the program.
void StartRecord(const char *progress, int32_t number, const char *table)
{
    PrintMessage(progress, number);
    if (reader.file_error)
        ExitWithError("Dehacked: Error - File error reading binary %s table.\n[patch %s]\n", table,
                      DehackedSourceName().c_str());
}

void ReadBinaryThing(int32_t mt_num)
{
    StartRecord("\n--- ReadBinaryThing %d ---\n", mt_num, "thing");
    MarkThing(mt_num);
    const int words = reader.doom_version == kDoom12 ? kThingRecordWords - 1 : kThingRecordWords;
    ReadBinaryRecord(kThingRecord, words, GetThingWorkingCopy(mt_num), kObjectThing, mt_num);
}

void ReadBinaryAmmo()
{
    PrintMessage("\n--- ReadBinaryAmmo ---\n");
    if (reader.file_error)
        ExitWithError("Dehacked: Error - File error reading binary ammo table.\n[patch %s]\n",
                      DehackedSourceName().c_str());
    for (int32_t ammo = 0; ammo < kTotalAmmoValues; ammo++)
        ReadBinaryAmmoValue(ammo_maximum[ammo], "Max ammo", ammo);
    for (int32_t ammo = 0; ammo < kTotalAmmoValues; ammo++)
        ReadBinaryAmmoValue(ammo_clip[ammo], "Per ammo", ammo);
}

// A changed weapon record marks its weapon, as the thing and ammo records mark theirs.
void ReadBinaryWeapon(int32_t weapon)
{
    StartRecord("\n--- ReadBinaryWeapon %d ---\n", weapon, "weapon");
    if (ReadBinaryRecord(kWeaponRecord, CountOf(kWeaponRecord), &dehacked_weapon_table[weapon],
                         kObjectWeapon, weapon))
        MarkObject(kObjectWeapon, weapon);
}

// Frame 0 has no working copy: its values go to a scratch record and are lost.
void ReadBinaryFrame(int32_t frame)
{
    StartRecord("\n--- ReadBinaryFrame %d ---\n", frame, "frame");
    ReadBinaryRecord(kFrameRecord, CountOf(kFrameRecord), GetStateForEdit(frame), kObjectFrame,
                     frame);
}

// A text up to its 0 byte, filled up to a multiple of 4 bytes. An empty text replaces
// nothing.
void ReadBinaryText(int32_t number)
{
    StartRecord("\n--- ReadBinaryText %d ---\n", number, "text");
    std::string text;
    for (;;)
    {
        const int c = reader.buffer->GetChar();
        if (c == -1)
        {
            reader.file_error = true;
            break;
        }
        if (c == 0)
            break;
        if (static_cast<int>(text.size()) >= kMaximumTextLength - 1)
            ExitWithError("Dehacked: Error - Text string exceeds internal buffer length.\n"
                          "[> %d characters, from binary patch file]\n",
                          kMaximumTextLength);
        text += static_cast<char>(c);
    }
    char fill[3];
    reader.buffer->Read(fill, static_cast<int>((3 - text.size() % 4) % 4));
    if (!text.empty())
        ReplaceTextByNumber(number, text);
}

// Records that are only read past: a progress line each and their words.
void SkipBinaryRecords(const char *progress, const char *table, int32_t first, int32_t count,
                       int32_t words, const NumberTable *doom12_table)
{
    for (int32_t index = 0; index < count; index++)
    {
        const int32_t number =
            doom12_table != nullptr ? MapDoom12Number(*doom12_table, first + index) : first + index;
        StartRecord(progress, number, table);
        for (int32_t word = 0; word < words; word++)
            ReadBinaryInt();
    }
}

// The things, the ammo and the weapons of a Doom 1.2 table dump.
void ReadDoom12Tables()
{
    const int32_t things = CountNumbers(kDoom12ThingTable);
    for (int32_t record = 0; record < things; record++)
        ReadBinaryThing(MapDoom12Number(kDoom12ThingTable, record));
    ReadBinaryAmmo();
    for (int32_t weapon = 0; weapon < kDoom12Weapons; weapon++)
        ReadBinaryWeapon(weapon);
}

void ReadDoom12Frames()
{
    const int32_t frames = CountNumbers(kDoom12FrameTable);
    for (int32_t record = 0; record < frames; record++)
        ReadBinaryFrame(MapDoom12Number(kDoom12FrameTable, record));
}

void ReadDoom12Release()
{
    ReadDoom12Tables();
    ReadDoom12Frames();
    // Sound entries 1 to 62 (entry 0 has no record), sprites 0 to 104.
    SkipBinaryRecords("\n--- ReadBinarySound %d ---\n", "sound", 1,
                      CountNumbers(kDoom12SoundTable) - 1, kSoundRecordWords, &kDoom12SoundTable);
    SkipBinaryRecords("\n--- ReadBinarySprite %d ---\n", "sprite", 0,
                      CountNumbers(kDoom12SpriteTable), kSpriteRecordWords, &kDoom12SpriteTable);
}

void ReadCurrentRelease()
{
    for (int32_t mt_num = 0; mt_num < kBinaryThings; mt_num++)
        ReadBinaryThing(mt_num);
    ReadBinaryAmmo();
    for (int32_t weapon = 0; weapon < kBinaryWeapons; weapon++)
        ReadBinaryWeapon(weapon);
    for (int32_t frame = 0; frame < kBinaryFrames; frame++)
        ReadBinaryFrame(frame);
    SkipBinaryRecords("\n--- ReadBinarySound %d ---\n", "sound", 1, kBinarySounds,
                      kSoundRecordWords, nullptr);
    SkipBinaryRecords("\n--- ReadBinarySprite %d ---\n", "sprite", 0, kBinarySprites,
                      kSpriteRecordWords, nullptr);
    if (reader.doom_version == 16 || reader.doom_version == 17)
    {
        for (int32_t number = 1; number <= kBinaryTexts; number++)
            ReadBinaryText(number);
    }
}

bool IsBinaryRelease(int32_t release)
{
    return release == kDoom12 || (release >= 16 && release <= 21);
}

void PrintDetected(const char *form, int32_t major, int32_t minor)
{
    PrintMessage("Detected %s patch file from DEHACKED v%d.%d\n", form, major, minor);
}

void PrintPatchFormat(int32_t format, int32_t doom_version)
{
    PrintMessage("Patch format %d, for DOOM EXE %d.%d%s\n", format, doom_version / 10,
                 doom_version % 10, doom_version == 16 ? "66" : "");
}
}  // namespace

int LoadReallyOldPatch(PatchInputBuffer *buffer, BinaryPatchKind &kind)
{
    StartReading(buffer);
    const int format = buffer->GetChar();
    if (format != 1 && format != 2)
    {
        DehackedSetError("Bad format byte in DeHackEd patch file.\n"
                         "[Really old patch, format byte %d]\n",
                         format);
        return kPatchRejected;
    }
    kind.patch_format = format;
    kind.dehacked_version = format + 11;
    kind.doom_version = kDoom12;
    reader.doom_version = kDoom12;
    PrintDetected("really old", 1, (format + 11) % 10);
    PrintPatchFormat(format, kDoom12);

    ReadDoom12Tables();
    if (format == 2)
        ReadDoom12Frames();
    return kPatchRead;
}

int LoadBinaryPatch(PatchInputBuffer *buffer, BinaryPatchKind &kind)
{
    StartReading(buffer);
    const int release = buffer->GetChar();
    const int format = buffer->GetChar();
    if (format == 3)
    {
        DehackedSetError("Doom 1.6 beta patches are not supported.\n");
        return kPatchRejected;
    }
    if (format != 4)
    {
        DehackedSetError("Bad format byte in DeHackEd patch file.\n"
                         "[Binary patch, format byte %d]\n",
                         format);
        return kPatchRejected;
    }
    if (!IsBinaryRelease(release))
    {
        DehackedSetError("Bad Doom release number in patch file !\n"
                         "[Binary patch, release number %d]\n",
                         release);
        return kPatchRejected;
    }
    kind.patch_format = 4;
    kind.doom_version = release;
    reader.doom_version = release;
    PrintDetected("binary", kind.dehacked_version / 10, kind.dehacked_version % 10);
    PrintPatchFormat(4, release);

    if (release == kDoom12)
        ReadDoom12Release();
    else
        ReadCurrentRelease();
    return kPatchRead;
}
