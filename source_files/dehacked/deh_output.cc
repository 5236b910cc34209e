// The output list, the current lump and the scratch attack registry.

#include "dehacked/deh_output.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

// Collects converted text as a list of lumps and keeps a registry of named attacks.
// SetOutputContainer must come first and WAD_NewLump second, because the appending calls write to
// the newest lump and exit with an error while there is none. The list is borrowed from the
// caller; the registry is separate from it and lasts until ClearScratchAttacks.
std::vector<ScratchAttack> scratch_attacks;

namespace
{
std::vector<DehackedOutputLump> *output_lumps = nullptr;
DehackedOutputLump *current_lump = nullptr;
}  // namespace

void SetOutputContainer(std::vector<DehackedOutputLump> *output)
{
    output_lumps = output;
    current_lump = nullptr;
}

void WAD_NewLump(int32_t kind)
{
    if (output_lumps == nullptr)
        ExitWithError("Dehacked: Error - WAD_NewLump: no container!\n");
    output_lumps->push_back(DehackedOutputLump{kind, std::string(), std::string(), {}});
    // push_back may move the lumps in memory, so the pointer is taken anew after each one.
    current_lump = &output_lumps->back();
}

void WAD_Printf(const char *format, ...)
{
    if (current_lump == nullptr)
        ExitWithError("Dehacked: Error - WAD_Printf: not started.\n");
    // Formatted without a fixed bound: long texts never cut.
    va_list values;
    va_start(values, format);
    // Measuring uses up an argument list, so it gets a copy and values stays fresh for the second
    // pass.
    va_list measure;
    va_copy(measure, values);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0)
    {
        const size_t start = current_lump->text.size();
        // The extra byte takes the terminator: 3 characters plus 2 new ones resize to 6, and the
        // last resize drops back to 5.
        current_lump->text.resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(&current_lump->text[start], static_cast<size_t>(length) + 1, format,
                       values);
        current_lump->text.resize(start + static_cast<size_t>(length));
    }
    va_end(values);
}

void WAD_Append(const std::string &text)
{
    if (current_lump == nullptr)
        ExitWithError("Dehacked: Error - WAD_Printf: not started.\n");
    current_lump->text += text;
}

void WAD_AddDisarmedWaitMap(const char *map)
{
    if (current_lump == nullptr)
        ExitWithError("Dehacked: Error - WAD_Printf: not started.\n");
    current_lump->disarmed_wait_maps.push_back(map);
}

std::string MakeScratchAttackName(int32_t number, const std::string &source_text)
{
    std::string kept;
    for (const char c : source_text)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 128 && (std::isalnum(byte) || c == '_'))
            kept += c;
    }
    // Tests the source, not what was kept of it: an empty source with number 5 gives
    // SCRATCH_QUIET_5.
    if (source_text.empty())
        kept = "QUIET";
    const std::string name = "SCRATCH_" + kept + "_" + std::to_string(number);
    for (const ScratchAttack &attack : scratch_attacks)
    {
        if (attack.attack_name == name)
            return name;
    }
    scratch_attacks.push_back(ScratchAttack{number, source_text, name});
    return name;
}

void ClearScratchAttacks()
{
    scratch_attacks.clear();
}
