// WAD fix definitions: the container and the wadfixes reader.

#include "ddf/wad_fix_definitions.h"

#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "ddf/value_parsers.h"

// Owns the fixes. DDFLoadWadFixes fills it through the callbacks below: the start finds or adds a
// fix, the fields go into that fix, and the finish warns when its MD5 is empty.
WadFixContainer ddf_wad_fixes;

namespace
{
const DDFCommand kWadFixCommands[] = {
    {"MD5", DDFMainGetString, DDF_MEMBER(WadFixDefinition, md5_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Borrowed from ddf_wad_fixes and set by DDFFixStartEntry before a field or finish uses it; Clear
// resets it because the fix it points to is deleted.
WadFixDefinition *current_fix = nullptr;

// A known name is reused in place, reset unless extended. Nameless entries share one name, so a
// second one resets the first.
void DDFFixStartEntry(const char *name, bool extend)
{
    if (name[0] == 0)
    {
        DDFReportProblem("New wadfix entry is missing a name!");
        name = "FIX_WITH_NO_NAME";
    }
    current_fix = ddf_wad_fixes.FindByName(name);
    if (current_fix != nullptr)
    {
        if (!extend)
            current_fix->Default();
        return;
    }
    // Reached only when the name is unknown, where there is nothing to extend.
    if (extend)
        DDFError("Unknown fix to extend: %s\n", name);
    current_fix = new WadFixDefinition;
    current_fix->name_ = name;
    ddf_wad_fixes.Add(current_fix);
}

void DDFFixParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (!DDFParseCommand(kWadFixCommands, field, contents, current_fix))
        DDFReportProblem("Unknown WADFIXES command: %s\n", field);
}

void DDFFixFinishEntry()
{
    if (current_fix->md5_.empty())
        DDFReportWarning("WADFIXES: No MD5 hash defined for %s.\n", current_fix->name_.c_str());
}

void DDFFixClearAll()
{
    ddf_wad_fixes.Clear();
}
}  // namespace

// A linear search under DDFLooseCompare, the same comparison that decides whether an entry is new.
WadFixDefinition *WadFixContainer::FindByName(const char *name) const
{
    for (WadFixDefinition *fix : fixes_)
    {
        if (DDFLooseCompare(fix->name_.c_str(), name) == 0)
            return fix;
    }
    return nullptr;
}

void WadFixContainer::Clear()
{
    for (WadFixDefinition *fix : fixes_)
        delete fix;
    fixes_.clear();
    current_fix = nullptr;
}

void DDFLoadWadFixes(const std::string &text)
{
    const DDFReadInfo info = {
        "WADFIXES", "FIXES", DDFFixStartEntry, DDFFixParseField, DDFFixFinishEntry, DDFFixClearAll,
    };
    DDFReadText(info, text);
}

void DDFFixInit()
{
    ddf_wad_fixes.Clear();
}

void DDFFixCleanUp() {}
