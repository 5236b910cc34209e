// WAD fixes: the BFG Edition test and the directory-digest match.

#include "morv/data/wad_fixes.h"

#include <string>

#include "ddf/wad_fix_definitions.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"

namespace
{
// Both name lookups search the lumps of every WAD read so far, not just df's, so the kind test
// comes first: a PWAD that adds MAP33 or DMENUPIC must not count as the IWAD.
bool IsBfgEdition(const DataFile *df)
{
    if (df->kind_ != kDataFileIWad && df->kind_ != kDataFilePackIWad)
        return false;
    return CheckLumpNumberForName("MAP33") >= 0 && CheckLumpNumberForName("DMENUPIC") >= 0;
}

void ApplyBfgEditionFix()
{
    const std::string path = PathJoin(game_directory, "morv_fixes/doom2_bfg.mpk");
    // Checked before queueing, so that a missing package costs only a warning and the WAD loads
    // unrepaired.
    if (!PathIsReadable(path))
    {
        PrintWarning(
            "WADFIXES: Doom 2 BFG Edition detected, but fix not found in morv_fixes "
            "directory!\n");
        return;
    }
    RegisterPendingDataFile(path, kDataFilePackage);
    PrintMessage("WADFIXES: Applying fixes for Doom 2 BFG Edition\n");
}

// The first definition whose digest matches; null when none does.
const WadFixDefinition *FindFixForDigest(const std::string &md5)
{
    for (int index = 0; index < ddf_wad_fixes.Count(); index++)
    {
        const WadFixDefinition *fix = ddf_wad_fixes.At(index);
        // Case is ignored because md5_string_ holds lower-case hex digits while a definition may
        // use capitals: "9AF0..." still matches "9af0...".
        if (CompareTextNoCase(fix->md5_, md5) == 0)
            return fix;
    }
    return nullptr;
}
}  // namespace

void ApplyWadFixes(DataFile *df)
{
    KRI_ASSERT(df->wad_ != nullptr);
    if (IsBfgEdition(df))
    {
        ApplyBfgEditionFix();
        // Returns even when the package was missing, so the digest match is never tried for this
        // IWAD and at most one package is queued.
        return;
    }

    const std::string &md5 = df->wad_->md5_string_;
    // Without a digest there is nothing to look up, and an empty one could match a definition
    // whose md5_ is empty.
    if (md5.empty())
        return;
    const WadFixDefinition *fix = FindFixForDigest(md5);
    if (fix == nullptr)
        return;

    // The package is named by the WAD's own digest (lower case), whatever case the
    // definition wrote.
    const std::string path = PathJoin(PathJoin(game_directory, "morv_fixes"), md5 + ".mpk");
    if (!PathIsReadable(path))
    {
        PrintWarning("WADFIXES: %s defined, but no fix WAD located in morv_fixes!\n",
                     fix->name_.c_str());
        return;
    }
    RegisterPendingDataFile(path, kDataFilePackage);
    PrintMessage("WADFIXES: Applying fixes for %s\n", fix->name_.c_str());
}
