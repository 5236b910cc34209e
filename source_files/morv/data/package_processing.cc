// Package processing: scripts, nested WADs and the other contents a package hands on.

#include "morv/data/package_processing.h"

#include <climits>

#include "ddf/sources.h"
#include "ddf/wad_fix_definitions.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/data/data_files.h"
#include "morv/data/game_table.h"
#include "morv/data/pack_file.h"
#include "morv/data/script_sources.h"

namespace
{
// A directory and entry number of a package.
struct EntryPosition
{
    int directory = -1;
    int entry = -1;
    // Both numbers are set together, so testing one is enough.
    bool Found() const { return directory >= 0; }
};

// The first entry, directories and entries in order, whose name passes the test.
template <typename NameTest>
EntryPosition FindFirstEntry(const PackFile *pack, NameTest accepts)
{
    // The root is directory 0, so a match there beats one in a folder. Within a directory the
    // sorted entry order decides.
    for (size_t d = 0; d < pack->directories_.size(); ++d)
    {
        const std::vector<PackEntry> &entries = pack->directories_[d].entries_;
        for (size_t e = 0; e < entries.size(); ++e)
        {
            if (accepts(entries[e].name_))
                return EntryPosition{static_cast<int>(d), static_cast<int>(e)};
        }
    }
    return EntryPosition();
}

// The whole entry as text, up to its first NUL. False, with a warning naming the member and
// the package, when fewer bytes arrive than the entry declares.
bool ReadEntryText(DataFile *df, const EntryPosition &position, std::string *text)
{
    // No null check is needed: PackOpenEntry ends the program when a folder file cannot be opened,
    // and otherwise returns a new ZIPFile.
    File *file = PackOpenEntry(df->pack_, position.directory, position.entry);
    uint8_t *data = file->LoadIntoMemory(INT_MAX);
    delete file;
    if (data == nullptr)
    {
        const PackEntry &entry =
            df->pack_->directories_[position.directory].entries_[position.entry];
        PrintWarning("Could not read %s in %s; skipped.\n", entry.pack_path_.c_str(),
                     PackageDisplayName(df).c_str());
        return false;
    }
    *text = reinterpret_cast<const char *>(data);
    delete[] data;
    return true;
}

bool IsDefinitionsPackage(const DataFile *df, int index)
{
    // Both conditions count: a base package loaded at a later index does not supply the script
    // interfaces or the WAD fixes.
    return index == 0 && (df->kind_ == kDataFileBaseFolder || df->kind_ == kDataFileBasePackage);
}

bool IsModPackage(const DataFile *df)
{
    // Goes by the name alone, unlike IsDefinitionsPackage. A package whose name starts with
    // "morv_defs", in any case, may supply a HUD without counting as a mod's choice.
    return ComparePrefixNoCase(PackageDisplayName(df), "morv_defs") != 0;
}

bool FileNameIs(const std::string &name, const char *wanted)
{
    // The folders are stripped because top-level files of a folder package carry their host path
    // as the entry name. Case must match here, unlike in FileNameIsNoCase.
    return PathFileName(name) == wanted;
}

bool FileNameIsNoCase(const std::string &name, const char *wanted)
{
    return CompareTextNoCase(PathFileName(name), wanted) == 0;
}

void QueueCOALInterface(DataFile *df)
{
    const EntryPosition found = FindFirstEntry(
        df->pack_, [](const std::string &name) { return FileNameIs(name, "coal_api.mq"); });
    // A missing interface script ends the program, while one that is present but unreadable gives
    // just the warning from ReadEntryText.
    if (!found.Found())
        ExitWithError("coal_api.mq not found in morv_defs; unable to initialize COAL!\n");
    std::string text;
    if (ReadEntryText(df, found, &text))
        QueueCOALScript(0, text, "coal_api.mq in " + PackageDisplayName(df));
}

void QueueCOALHud(DataFile *df)
{
    const EntryPosition found =
        FindFirstEntry(df->pack_,
                       [](const std::string &name)
                       {
                           // Accepts coal_hud.mq or any entry whose stem is COALHUDS, whatever its
                           // extension. If a package holds both, the first in entry order is used.
                           return FileNameIsNoCase(name, "coal_hud.mq") ||
                                  CompareTextNoCase(PathStem(PathFileName(name)), "COALHUDS") == 0;
                       });
    // A HUD script is optional, so its absence leaves the flags as earlier packages set them.
    if (!found.Found())
        return;
    // A HUD script that cannot be read chooses no HUD language either.
    std::string text;
    if (!ReadEntryText(df, found, &text))
        return;
    if (IsModPackage(df))
    {
        // The two flags are set as a pair, so the HUD language found last replaces an earlier
        // choice.
        SetCOALHudDetected(true);
        SetLuaHudDetected(false);
    }
    QueueCOALScript(0, text, "coal_hud.mq in " + PackageDisplayName(df));
}

void QueueLuaInterface(DataFile *df)
{
    const EntryPosition found = FindFirstEntry(
        df->pack_, [](const std::string &name) { return FileNameIs(name, "morv_api.lua"); });
    if (!found.Found())
        ExitWithError("morv_api.lua not found in morv_defs; unable to initialize LUA!\n");
    std::string text;
    if (ReadEntryText(df, found, &text))
        QueueLuaScript(text, PackageDisplayName(df) + " => morv_api.lua");
}

void QueueLuaHud(DataFile *df)
{
    const EntryPosition found = FindFirstEntry(
        df->pack_, [](const std::string &name) { return FileNameIsNoCase(name, "morv_hud.lua"); });
    if (!found.Found())
        return;
    std::string text;
    if (!ReadEntryText(df, found, &text))
        return;
    // The same rule as for COAL: the morv_defs HUD is queued below but does not touch the flags.
    if (IsModPackage(df))
    {
        SetLuaHudDetected(true);
        SetCOALHudDetected(false);
    }
    QueueLuaScript(text, PackageDisplayName(df) + " => morv_hud.lua");
}

bool IsDehackedEntry(const std::string &name)
{
    const std::string extension = PathExtension(name);
    return CompareTextNoCase(extension, ".deh") == 0 || CompareTextNoCase(extension, ".bex") == 0;
}

// A patch entry to the converter; one that cannot be read goes as an empty patch.
void ConvertDehackedEntry(DataFile *df, const EntryPosition &position, const std::string &source)
{
    PrintMessage("Converting DEH file%s: %s\n", df->pack_->is_folder_ ? "" : " in MPK",
                 source.c_str());
    File *file = PackOpenEntry(df->pack_, position.directory, position.entry);
    // The length is taken while the file is still open, since the converter needs it after the
    // file is deleted.
    const int length = file->Size();
    uint8_t *data = file->LoadIntoMemory(INT_MAX);
    delete file;
    if (data == nullptr)
    {
        ConvertDehackedPatch(nullptr, 0, source);
        return;
    }
    ConvertDehackedPatch(data, length, source);
    delete[] data;
}

// DDF and RTS files and DeHackEd patches wherever they lie in the package, in directory and
// entry order.
void QueueDefinitionsAndPatches(DataFile *df)
{
    // Goes by entry name in all directories, so the folder a definition file lies in does not
    // matter. DDF sources are queued, whereas DeHackEd patches go to the converter on the spot.
    PackFile *pack = df->pack_;
    const std::string display_name = PackageDisplayName(df);
    for (size_t d = 0; d < pack->directories_.size(); ++d)
    {
        for (size_t e = 0; e < pack->directories_[d].entries_.size(); ++e)
        {
            const std::string &name = pack->directories_[d].entries_[e].name_;
            const std::string source = name + " in " + display_name;
            const DDFKind kind = DDFKindFromFileName(name);
            const EntryPosition found = {static_cast<int>(d), static_cast<int>(e)};
            std::string text;
            // The kind is tested first, so entries that are no definitions are never read as text.
            // An unreadable one is skipped with a warning and the loop goes on.
            if (kind != kDDFKindNone && ReadEntryText(df, found, &text))
                DDFQueueSource(kind, text, source);
            if (IsDehackedEntry(name))
                ConvertDehackedEntry(df, found, source);
        }
    }
}

bool IsWadEntry(const PackEntry &entry)
{
    return CompareTextNoCase(PathExtension(entry.name_), ".wad") == 0;
}

// A WAD inside the package becomes a data file over a memory copy, processed at once.
void ProcessNestedWad(DataFile *df, const PackEntry &entry)
{
    // Opened by package path through the name lookup, not by entry number. A null result skips the
    // WAD without a message.
    File *packed = PackOpenFile(df->pack_, entry.pack_path_);
    if (packed == nullptr)
        return;
    const int size = packed->Size();
    uint8_t *data = packed->LoadIntoMemory(INT_MAX);
    delete packed;
    if (data == nullptr)
    {
        PrintWarning("Could not read %s in %s; skipped.\n", entry.pack_path_.c_str(),
                     PackageDisplayName(df).c_str());
        return;
    }
    // A WAD inside a game package or game folder is itself marked as a game WAD; inside any other
    // kind it becomes an ordinary one.
    const bool in_game = df->kind_ == kDataFileGamePackage || df->kind_ == kDataFileGameFolder;
    DataFile *wad = new DataFile(entry.name_, in_game ? kDataFilePackIWad : kDataFilePackWad);
    wad->file_ = new MemFile(data, size, true);
    delete[] data;
    // The new DataFile is handed over here and is not deleted by this function.
    ProcessFile(wad);
}

void ProcessNestedWads(DataFile *df)
{
    PackFile *pack = df->pack_;
    for (size_t d = 0; d < pack->directories_.size(); ++d)
    {
        for (size_t e = 0; e < pack->directories_[d].entries_.size(); ++e)
        {
            // Copied: processing the WAD may not touch the package, but keep it independent.
            const PackEntry entry = pack->directories_[d].entries_[e];
            if (IsWadEntry(entry))
                ProcessNestedWad(df, entry);
        }
    }
}
}  // namespace

std::string PackageDisplayName(const DataFile *df)
{
    if (df->name_.empty())
        return df->name_;
    const std::string name = PathFileName(df->name_);
    // Falls back to the full name when no file name can be split off, so messages do not show an
    // empty package name.
    return name.empty() ? df->name_ : name;
}

// The order of steps matters: the scan must fill df->pack_ before anything is looked up, and the
// package's own definitions and scripts are queued before its nested WADs are processed.
void ProcessPackage(DataFile *df, int index)
{
    OpenPackFile(df);

    const bool definitions = IsDefinitionsPackage(df, index);
    if (definitions)
    {
        PrintMessage("Loading WADFIXES\n");
        File *fixes = PackOpenFile(df->pack_, "wadfixes.ddf");
        // The fixes are optional; a definitions package without wadfixes.ddf just goes on.
        if (fixes != nullptr)
        {
            DDFLoadWadFixes(fixes->LoadAsString());
            delete fixes;
        }
    }

    QueueDefinitionsAndPatches(df);

    // The interface script is queued ahead of the HUD script of the same language, so the queue
    // holds the API first.
    if (definitions)
        QueueCOALInterface(df);
    QueueCOALHud(df);
    if (definitions)
        QueueLuaInterface(df);
    // Runs after the COAL HUD, so a mod package holding readable HUDs in both languages ends with
    // Lua marked as detected and COAL cleared.
    QueueLuaHud(df);

    ProcessNestedWads(df);
}

// Tries the WADs in directory and entry order and returns the row of the first one recognised, or
// -1 if there is none. The package must already be open, since df->pack_ is read without a check.
int IdentifyGameInPackWads(DataFile *df)
{
    PackFile *pack = df->pack_;
    for (const PackDirectory &directory : pack->directories_)
    {
        for (const PackEntry &entry : directory.entries_)
        {
            if (!IsWadEntry(entry))
                continue;
            File *file = PackOpenFile(pack, entry.pack_path_);
            if (file == nullptr)
                continue;
            // The row is kept in a local so that the file can be deleted before either way out of
            // the loop body.
            const int row = CheckForUniqueGameLumps(file);
            delete file;
            if (row >= 0)
                return row;
        }
    }
    return -1;
}
