// The list of data files: registration, processing by kind, the searches over all packages
// and the console listing.

#include "morv/data/data_files.h"

#include <climits>

#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/data/pack_file.h"
#include "morv/data/package_processing.h"
#include "morv/data/wad_directory.h"
#include "morv/data/wad_fixes.h"

// Registered records wait in data_files until ProcessAllDataFiles swaps that list out and hands
// each one to ProcessFile, which appends it again and sends it to the WAD, DDF, RTS, DeHackEd or
// package step. Records queued in pending_data_files along the way run before the next registered
// one, so the rebuilt list is in processing order. The searches walk it from the back, letting
// later files win, and the lump-or-package lookups stop at the data file that holds the lump.
// Records stay owned by the list until ShutdownDataFiles deletes them.
std::vector<DataFile *> data_files;
std::vector<DataFile *> pending_data_files;

const char *const pack_image_folders[5] = {"flats", "graphics", "skins", "textures", "sprites"};

// Above 0, every text the DeHackEd converter makes is written to the debug file.
ConsoleVariable debug_dehacked("debug_dehacked", "0", kConsoleVariableFlagArchive);

namespace
{
// DataFileKindLabel matches rows by kind and not by position, so their order is free, but a new
// kind needs a row here or it is listed as unknown.
struct KindLabel
{
    DataFileKind kind;
    const char *label;
};

// What PrintDataFileList shows for each kind (some labels carry trailing blanks).
const KindLabel kKindLabels[] = {
    {kDataFileIWad, "iwad"},        {kDataFilePWad, "pwad"},       {kDataFileXWad, "xwad"},
    {kDataFileFolder, "dir  "},     {kDataFileBaseFolder, "morv"}, {kDataFilePackage, "mpk  "},
    {kDataFileBasePackage, "morv"}, {kDataFilePackWad, "pwad"},    {kDataFileGamePackage, "mpk  "},
    {kDataFileGameFolder, "dir  "}, {kDataFilePackIWad, "iwad"},   {kDataFileDDF, "ddf  "},
    {kDataFileRTS, "rts  "},        {kDataFileDeh, "deh  "},
};

// Reads a whole text file; failures are fatal.
std::string LoadWholeFile(const std::string &name, int flags)
{
    File *file = OpenFileObject(name, flags);
    if (file == nullptr)
        ExitWithError("Couldn't open file: %s\n", name.c_str());
    uint8_t *data = file->LoadIntoMemory(INT_MAX);
    delete file;
    if (data == nullptr)
        ExitWithError("Couldn't read file: %s\n", name.c_str());
    // The string is built from a bare pointer, so its length is set by the first NUL byte and not
    // by the file size.
    std::string text(reinterpret_cast<const char *>(data));
    delete[] data;
    return text;
}

void ProcessDDFFile(DataFile *df)
{
    // The file name alone decides the kind of definitions, and it is checked before the file is
    // opened.
    const DDFKind kind = DDFKindFromFileName(df->name_);
    if (kind == kDDFKindNone)
        ExitWithError("Unknown DDF filename: %s\n", PathFileName(df->name_).c_str());
    PrintMessage("Reading DDF file: %s\n", df->name_.c_str());
    std::string text = LoadWholeFile(df->name_, kFileAccessRead);
    DDFQueueSource(kind, text, df->name_);
}

void ProcessRTSFile(DataFile *df)
{
    PrintMessage("Reading RTS script: %s\n", df->name_.c_str());
    std::string text = LoadWholeFile(df->name_, kFileAccessRead);
    // The kind is fixed here, so unlike a DDF file an RTS script may have any name.
    DDFQueueSource(kDDFKindRadTrig, text, df->name_);
}

void ProcessDehackedFile(DataFile *df)
{
    PrintMessage("Converting DEH file: %s\n", df->name_.c_str());
    File *file = OpenFileObject(df->name_, kFileAccessRead | kFileAccessBinary);
    if (file == nullptr)
    {
        // A patch that cannot be opened or read is skipped and start-up goes on, whereas a missing
        // DDF or RTS file ends the program.
        PrintMessage("FAILED to open file: %s\n", df->name_.c_str());
        return;
    }
    uint8_t *data = file->LoadIntoMemory(INT_MAX);
    if (data == nullptr)
    {
        PrintMessage("FAILED to read file: %s\n", df->name_.c_str());
        delete file;
        return;
    }
    // The size has to be taken while the file object still exists; the loaded array is separate
    // and outlives it.
    const int length = file->Size();
    delete file;
    ConvertDehackedPatch(data, length, df->name_);
    delete[] data;
}

void ProcessWadFile(DataFile *df, int index)
{
    // A WAD inside a package arrives with file_ already open. Its name_ is only the entry's file
    // name, so it could not be opened by path here.
    if (df->kind_ == kDataFilePackWad || df->kind_ == kDataFilePackIWad)
    {
        KRI_ASSERT(df->file_);
    }
    else
    {
        df->file_ = OpenFileObject(df->name_, kFileAccessRead | kFileAccessBinary);
        if (df->file_ == nullptr)
            ExitWithError("Couldn't open file: %s\n", df->name_.c_str());
    }
    ProcessWad(df, index);
}
}  // namespace

bool IsPackageKind(int kind)
{
    return kind == kDataFileFolder || kind == kDataFileBaseFolder || kind == kDataFilePackage ||
           kind == kDataFileBasePackage || kind == kDataFileGamePackage ||
           kind == kDataFileGameFolder;
}

bool IsWadKind(int kind)
{
    return kind == kDataFileIWad || kind == kDataFilePWad || kind == kDataFileXWad ||
           kind == kDataFilePackWad || kind == kDataFilePackIWad;
}

const char *DataFileKindLabel(int kind)
{
    for (const KindLabel &row : kKindLabels)
    {
        if (row.kind == kind)
            return row.label;
    }
    return "??? ";
}

// The index returned holds only until processing, which may shift it: with A at 0 and B at 1, a
// package queued by A takes slot 1 and B ends at 2.
int RegisterDataFile(std::string_view name, DataFileKind kind)
{
    const std::string text(name);
    PrintDebug("Added filename: %s\n", text.c_str());
    data_files.push_back(new DataFile(name, kind));
    return static_cast<int>(data_files.size()) - 1;
}

// The index counts within pending_data_files, not data_files, and means nothing once that list is
// cleared.
int RegisterPendingDataFile(std::string_view name, DataFileKind kind)
{
    pending_data_files.push_back(new DataFile(name, kind));
    return static_cast<int>(pending_data_files.size()) - 1;
}

int GetTotalDataFiles()
{
    return static_cast<int>(data_files.size());
}

void ProcessFile(DataFile *df)
{
    // Taken before the append, so it is the slot df is about to fill: with three files already
    // processed, df becomes number 3.
    const int index = static_cast<int>(data_files.size());
    data_files.push_back(df);
    PrintMessage("  Processing: %s\n", df->name_.c_str());

    if (IsWadKind(df->kind_))
        ProcessWadFile(df, index);
    else if (df->kind_ == kDataFileDDF)
        ProcessDDFFile(df);
    else if (df->kind_ == kDataFileRTS)
        ProcessRTSFile(df);
    else if (df->kind_ == kDataFileDeh)
        ProcessDehackedFile(df);
    else if (IsPackageKind(df->kind_))
        ProcessPackage(df, index);

    // A WAD with a known fault gets its fix package queued, to be processed right after it.
    if (df->wad_ != nullptr)
        ApplyWadFixes(df);
}

void ProcessAllDataFiles()
{
    std::vector<DataFile *> copied;
    // ProcessFile appends to data_files, so the loop must run over a separate list; emptying the
    // original also lets the indices start again from 0.
    copied.swap(data_files);
    for (DataFile *df : copied)
    {
        ProcessFile(df);
        // Processing a pending file can queue another, which may move the vector's storage.
        // Indexing and rereading the size each pass picks up such additions, where iterators would
        // break.
        for (size_t i = 0; i < pending_data_files.size(); ++i)
            ProcessFile(pending_data_files[i]);
        // Only the pointers are dropped, since data_files now holds these records. Left in place,
        // they would be processed again after the next registered file.
        pending_data_files.clear();
    }
}

void ConvertDehackedPatch(const uint8_t *data, int length, const std::string &source)
{
    // Copied at each call, so a changed console variable takes effect from the next patch.
    dehacked_dump_level = debug_dehacked.value_;
    TranslateDehackedPatch(data, length, source);
}

int FindPackIndexForPath(const std::string &path)
{
    for (int i = static_cast<int>(data_files.size()) - 1; i >= 0; --i)
    {
        const DataFile *df = data_files[i];
        if (IsPackageKind(df->kind_) && df->pack_ != nullptr && PackHasFile(df->pack_, path))
            return i;
    }
    return -1;
}

File *OpenPackedFile(const std::string &path)
{
    for (int i = static_cast<int>(data_files.size()) - 1; i >= 0; --i)
    {
        DataFile *df = data_files[i];
        if (!IsPackageKind(df->kind_) || df->pack_ == nullptr)
            continue;
        // A package that cannot supply the file does not end the search; the next older one is
        // tried.
        File *file = PackOpenFile(df->pack_, path);
        if (file != nullptr)
            return file;
    }
    return nullptr;
}

namespace
{
// Walks the data files down from *index while above `lowest` for a package file with the
// stem and one of the extensions; *index is left at the package it was opened from.
File *OpenNextPackMatch(const std::string &stem, const std::vector<std::string> &extensions,
                        int lowest, int *index)
{
    // The bound is exclusive. With seven data files and the lump in number 4, only 6 and 5 are
    // tried; a bound of -1 lets the walk reach 0.
    for (; *index > lowest; --*index)
    {
        DataFile *df = data_files[*index];
        if (!IsPackageKind(df->kind_) || df->pack_ == nullptr)
            continue;
        File *file = PackOpenMatch(df->pack_, stem, extensions);
        if (file != nullptr)
            return file;
    }
    return nullptr;
}

// The data file of the lump with that name, -1 when there is no such lump.
int LumpFileIndex(int lump) { return lump < 0 ? -1 : GetDataFileIndexForLump(lump); }
}  // namespace

uint8_t *LoadLumpOrPackMatch(std::string_view name, const std::vector<std::string> &extensions,
                             int *length, std::string *source)
{
    const int lump = CheckLumpNumberForName(name);
    const std::string stem(name);
    int index = static_cast<int>(data_files.size()) - 1;
    // The index stays on the package that matched, so the step down in the loop header is what
    // keeps a failed read from finding the same package again.
    for (File *file; (file = OpenNextPackMatch(stem, extensions, LumpFileIndex(lump), &index));
         --index)
    {
        uint8_t *data = file->LoadIntoMemory(INT_MAX);
        const int size = file->Size();
        delete file;
        // An unreadable package file falls through to older packages above the lump's file, and
        // then to the lump itself.
        if (data == nullptr)
            continue;
        if (length != nullptr)
            *length = size;
        if (source != nullptr)
            *source = stem + " in " + PathFileName(data_files[index]->name_);
        return data;
    }
    // On this null return, length and source keep whatever the caller had in them.
    if (lump < 0)
        return nullptr;
    if (source != nullptr)
        *source = LumpSourceName(lump, data_files[LumpFileIndex(lump)]);
    return W_ReadLump(lump, length);
}

File *OpenLumpOrPackMatch(std::string_view name, const std::vector<std::string> &extensions)
{
    const int lump = CheckLumpNumberForName(name);
    int index = static_cast<int>(data_files.size()) - 1;
    File *file = OpenNextPackMatch(std::string(name), extensions, LumpFileIndex(lump), &index);
    // Covers two outcomes: a package match, or null when there is neither a match nor a lump.
    if (file != nullptr || lump < 0)
        return file;
    return OpenLumpAsFile(lump);
}

void PrintDataFileList()
{
    PrintMessage("File list:\n");
    for (size_t i = 0; i < data_files.size(); ++i)
    {
        const DataFile *df = data_files[i];
        // Numbers shown start at 1, so entry 5 in the listing is data_files[4].
        PrintMessage(" %2d:  %-4s  \"%s\"\n", static_cast<int>(i + 1), DataFileKindLabel(df->kind_),
                     PathWithForwardSlashes(df->name_).c_str());
    }
}

void ShutdownDataFiles()
{
    for (DataFile *df : data_files)
    {
        // Kinds that never open a file have null here, which delete accepts.
        delete df->file_;
        df->file_ = nullptr;
        if (df->wad_ != nullptr)
            FreeWadInfo(df);
        if (df->pack_ != nullptr)
            FreePackFile(df);
        // DataFile has no destructor that frees its members, so the file, WAD contents and package
        // must be released before this.
        delete df;
    }
    data_files.clear();
}
