// The converter's output writer: every writer starts its text of a DDF kind with WAD_NewLump
// and appends to it with WAD_Printf; the finished list goes back to TranslateDehackedPatch,
// which queues it for the definitions reader. Also the registry of scratch attacks, the
// close attacks frame actions make on the fly.
//
// The list belongs to the conversion that DehackedConvert runs; outside a conversion both
// operations are internal errors. Writers call WAD_NewLump only when they have something to
// write, right before the lump's header line.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kri/message.h"

// One converted text.
struct DehackedOutputLump
{
    int32_t kind;      // the DDF kind (ddf/kinds.h)
    std::string name;  // left empty: lumps are told apart by their kind
    std::string text;
    // RTS scripts only: the maps whose boss waits read before this text it replaces.
    std::vector<std::string> disarmed_wait_maps;
};

// A close attack made by a frame action.
struct ScratchAttack
{
    int32_t number;
    std::string source_text;  // the sound name the action gave
    std::string attack_name;
};

extern std::vector<ScratchAttack> scratch_attacks;  // in registration order

void SetOutputContainer(std::vector<DehackedOutputLump> *output);  // null: none
void WAD_NewLump(int32_t kind);
void WAD_Printf(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
void WAD_Append(const std::string &text);  // as WAD_Printf("%s", text), without formatting
void WAD_AddDisarmedWaitMap(const char *map);  // to the current lump's disarmed_wait_maps

// "SCRATCH_<letters, digits, _ of the source, or QUIET>_<number>", registered once.
std::string MakeScratchAttackName(int32_t number, const std::string &source_text);
void ClearScratchAttacks();
