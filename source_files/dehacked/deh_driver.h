// The DeHackEd converter's driver: the entry point the data-file loaders call, the life cycle
// of one conversion, the input buffer over a patch's bytes, the field parser the section
// readers share, and the error slot through which a rejected patch is reported.
//
// TranslateDehackedPatch converts one patch (a ".deh" or ".bex" file, a DEHACKED lump or a
// package entry) into DDF and RTS text and queues that text for the definitions reader under
// the patch's source name; nothing of the game's definitions is changed here. Patches stack
// as in DeHackEd: each one edits the things, states, weapons, ammunition, misc values,
// sprites, sounds and music as the patches converted before it in the start-up left them
// (the IWAD's lump first, then the add-ons in load order), and every entry it writes is
// written whole from those, so the last entry the definitions reader takes for a thing holds
// every patch's changes to it. Texts and cheats are written per entry and need no carrying.
// The converter's modules keep module-level state, so conversions never overlap: main
// thread only, one patch from DehackedInit to DehackedShutdown.
//
// Messages: progress lines go through PrintMessage, warnings ("Dehacked: Warning - ") and
// the reader's trace through PrintDebug, errors ("Dehacked: Error - ") through ExitWithError,
// and the reason for refusing a whole patch into the error slot (DehackedSetError).

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kri/message.h"

struct DehackedOutputLump;

// A read cursor over bytes the caller owns; never copies or frees them.
class PatchInputBuffer
{
public:
    PatchInputBuffer(const uint8_t *data, int32_t length);

    bool AtEnd() const;
    bool HasError() const { return false; }  // memory cannot fail
    // Copies min(count, remaining) bytes; 0 when nothing remains or count < 1.
    int Read(void *destination, int count);
    // The next byte as 0 to 254; -1 at the end, and for the byte 0xFF, which patches use to
    // end a text early and the line reader treats as the end of the input.
    int GetChar();
    void UngetChar();  // one byte back, unless at the beginning
    // Whether a zero lies in the first 256 bytes (in the first (3 L + 1) / 4 of a patch of
    // L <= 260 bytes); never for an empty patch.
    bool LooksBinary() const;
    int32_t Remaining() const;

private:
    const uint8_t *begin_;
    const uint8_t *cursor_;
    int32_t length_;
};

// How ParseField checks and stores a value ("format" is the patch format: 5 DeHackEd text,
// 6 BEX).
enum FieldKind
{
    kFieldPlain = 0,        // any value
    kFieldNonNegative = 1,  // >= 0
    kFieldPositive = 2,     // > 0
    kFieldFrame = 3,        // 0..966 (format <= 5), >= 0 (BEX)
    kFieldSound = 4,        // 0..108 (format <= 5), >= 0 (BEX)
    kFieldSprite = 5,       // 0..137 (format <= 5), >= 0 (BEX)
    kFieldSubSprite = 6,    // >= 0, the letter (bit 15, the bright flag, cleared) <= 31
    kFieldAmmo = 7,         // 0..5, 4 stored as 5 (no ammo)
    kFieldBits = 8,         // any, stored AND 0x0FFFFFFF
};

// One row of a field table: a 32-bit signed integer at offset inside the table's record.
// A table ends with a row whose name is null.
struct FieldReference
{
    const char *name;
    int offset;
    FieldKind kind;
};

// Finds the field (name blind to ASCII case) and stores the checked value in the record.
// False when no row has that name; a value the kind refuses warns, is not stored, and still
// counts as handled.
bool ParseField(const FieldReference *table, const char *field_name, void *record, int value);

// Above 0, every converted text goes to the debug file. The program copies its console
// variable debug_dehacked here before each conversion.
extern int dehacked_dump_level;

// What LoadPatchBuffer and DehackedConvert return.
enum PatchResult
{
    kPatchRead = 0,
    kPatchRejected = 2,  // the reason is in the error slot
};

// One patch in, its converted texts queued (or the program stopped with the reason).
void TranslateDehackedPatch(const uint8_t *data, int32_t length, const std::string &source);
// The source name of the patch TranslateDehackedPatch is converting, for the messages that
// stop the program; "DeHackEd patch" outside it.
const std::string &DehackedSourceName();

// Back to the served game's tables: the next patch no longer sees what earlier ones changed.
// The tables start so at program start; tests and tools that convert unrelated patches in
// one process call it between them.
void DehackedResetTables();
void DehackedInit();  // clears every module's working copies and marks
int DehackedAddInput(const uint8_t *data, int32_t length);  // 0; negative length is fatal
int DehackedConvert(std::vector<DehackedOutputLump> &output);  // a PatchResult
// Releases every module's state; after a successful DehackedConvert the working copies
// first become what the next patch starts from.
void DehackedShutdown();

void DehackedSetError(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
std::string DehackedTakeError();  // "" when none is pending; clears the pending flag
