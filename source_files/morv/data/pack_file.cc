// Packages: the folder and zip scans, entry order, name resolution and ZIPFile.

#include "morv/data/pack_file.h"

#include <zip.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/data/data_files.h"

namespace
{
constexpr int kZipNameBufferSize = 1024;  // longer member names are cut
// SkipForward throws data away in pieces of this size, so a long forward seek needs just a small
// stack buffer.
constexpr int kSkipPieceSize = 1024;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// OpenPackFile picks the scan with this test: a kind not listed here is opened as a zip archive.
bool IsFolderKind(int kind)
{
    return kind == kDataFileFolder || kind == kDataFileBaseFolder || kind == kDataFileGameFolder;
}

// Member names are compared as stored (no code-page conversion); lookups ignore case.
constexpr zip_flags_t kZipNameFlags = ZIP_FL_ENC_RAW;
constexpr zip_flags_t kZipLocateFlags = ZIP_FL_NOCASE | ZIP_FL_ENC_RAW;

// A member counts as a folder on either of two signs: a name ending in a slash, or the DOS folder
// attribute.
bool IsZipDirectory(zip_t *archive, zip_uint64_t index, const char *name)
{
    const size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '/')
        return true;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    constexpr uint32_t kDosFolder = 0x10;
    // The attribute bits depend on the system that wrote the member, so the folder bit is trusted
    // only when that system is DOS.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_DOS && (attributes & kDosFolder) != 0)
        return true;
    return false;
}

// The uncompressed size a member declares, cut to what its stored bytes can hold: a broken or
// hostile header may claim gigabytes for a member of a few bytes, and readers size buffers by
// it. The stored bytes lie within the archive (their declared count is no more trusted);
// stored members hold that many bytes, deflated ones at most 1032 times as many (the format's
// largest expansion); other methods keep the declared size.
zip_uint64_t MostTheMemberHolds(const zip_stat_t &statistics, int64_t archive_size)
{
    constexpr zip_uint64_t kDeflateLargestExpansion = 1032;
    constexpr zip_uint64_t kKnown = ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
    if ((statistics.valid & kKnown) != kKnown)
        return statistics.size;
    // With an archive of 5000 bytes and a member claiming a gigabyte of compressed data, stored
    // becomes 5000, and a deflated member is then cut to at most 5,160,000 bytes. An archive size
    // of 0 cuts stored and deflated members to length 0.
    const zip_uint64_t stored =
        std::min<zip_uint64_t>(statistics.comp_size, static_cast<zip_uint64_t>(archive_size));
    if (statistics.comp_method == ZIP_CM_STORE)
        return std::min(statistics.size, stored);
    if (statistics.comp_method == ZIP_CM_DEFLATE)
        return std::min(statistics.size, stored * kDeflateLargestExpansion);
    return statistics.size;
}

File *OpenArchiveMember(PackFile *pack, const std::string &pack_path)
{
    const zip_int64_t index =
        zip_name_locate(pack->zip_archive_, pack_path.c_str(), kZipLocateFlags);
    // An open by a path with folders arrives here without a check against the stem index, so a
    // missing member is an ordinary result and gives null.
    if (index < 0)
        return nullptr;
    return new ZIPFile(pack, static_cast<int>(index));
}

// Opens a package path that the resolution has chosen.
File *OpenResolvedPath(PackFile *pack, const std::string &pack_path)
{
    if (pack->is_folder_)
        return PackOpenFolderFile(pack, pack_path);
    return OpenArchiveMember(pack, pack_path);
}

// Returns a pointer into stem_index_ without copying, or null for a hash that no scan has added.
// The paths found share a hash, not necessarily a stem, so callers still compare names.
const std::vector<std::string> *StemValues(const PackFile *pack, uint32_t hash)
{
    const auto found = pack->stem_index_.find(hash);
    if (found == pack->stem_index_.end())
        return nullptr;
    return &found->second;
}

// One symbol of an entry name for PackEntryNameLess: a non-digit byte, or a digit run whose
// value is the number written "20" followed by the run's digits (at most eight of them).
int64_t NextNameSymbol(const std::string &name, size_t *position)
{
    // Read as unsigned, so bytes above 127 sort after the ASCII characters instead of turning
    // negative.
    const unsigned char first = static_cast<unsigned char>(name[*position]);
    if (first < '0' || first > '9')
    {
        ++*position;
        return first;
    }
    constexpr int kMaximumRunDigits = 8;
    // Starting at 20 puts the digits behind a fixed prefix: "2" gives 202 and "10" gives 2010,
    // while 'b' is 98. Leading zeros count as digits, so "01" gives 2001 and sorts after "9" with
    // 209.
    int64_t value = 20;
    // Eight digits give at most 2099999999. A ninth digit is left for the next call, which starts
    // a new run with it.
    for (int digits = 0; digits < kMaximumRunDigits && *position < name.size(); ++digits)
    {
        const char c = name[*position];
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        ++*position;
    }
    return value;
}

enum class Resolution
{
    kTest,  // PackHasFile: a path with folders must be spelled exactly
    kOpen,  // PackOpenFile: a path with folders is opened directly
};

// Name resolution shared by PackHasFile and PackOpenFile. Returns whether the name names a
// file; *pack_path receives the package path to open.
bool ResolvePackName(const PackFile *pack, const std::string &name, Resolution mode,
                     std::string *pack_path)
{
    // The first character is read below, so callers must not pass an empty name.
    KRI_ASSERT(!name.empty());
    if (!IsSafePackName(name))
        return false;
    // Both scans leave out files without an extension, so such a name cannot be in the index.
    if (PathExtension(name).empty())
        return false;

    const bool leading_slash = name[0] == '/';
    const std::string path = leading_slash ? name.substr(1) : name;
    // A second separator after the stripped one would root the path on the host.
    if (path.empty() || IsSeparator(path[0]))
        return false;
    const bool has_folders = PathDirectoryPart(path).size() > 0;
    // "/a.lmp" is rooted and matches the root directory alone. "/maps/a.lmp" merely loses its
    // slash and is handled as a path with folders.
    const bool rooted = leading_slash && !has_folders;

    const uint32_t key = PackStemHash(PathStem(path));
    const std::vector<std::string> *values = StemValues(pack, key);
    // The index is asked before the kinds of name are told apart, so even a path with folders
    // fails here when nothing was indexed under its stem hash.
    if (values == nullptr || values->empty())
        return false;

    if (has_folders)
    {
        // True here means that the path is worth trying, not that the file exists; the open that
        // follows decides. In a zip that open ignores case, so it can succeed with a spelling that
        // kTest refuses.
        if (mode == Resolution::kOpen)
        {
            *pack_path = path;
            return true;
        }
        for (const std::string &value : *values)
        {
            if (value == path)
            {
                *pack_path = value;
                return true;
            }
        }
        return false;
    }

    if (rooted)
    {
        // Both scans add the root before anything else, so element 0 exists even in an empty
        // package.
        for (const PackEntry &entry : pack->directories_[0].entries_)
        {
            if (CompareTextNoCase(entry.pack_path_, path) == 0)
            {
                *pack_path = path;
                return true;
            }
        }
        return false;
    }

    // Walking backwards lets the path scanned last win: with "a/x.lmp" and then "b/x.lmp" indexed,
    // the bare name "x.lmp" resolves to "b/x.lmp".
    for (auto value = values->rbegin(); value != values->rend(); ++value)
    {
        if (CompareTextNoCase(PathFileName(*value), path) == 0)
        {
            *pack_path = *value;
            return true;
        }
    }
    return false;
}

// Entry names are unique in a directory under the case-blind compare; the first one stays.
void AddEntryUnlessPresent(PackDirectory *directory, const PackEntry &entry)
{
    // The directory keeps the first of two equal names, while a bare-name lookup through the stem
    // index finds the last one.
    for (const PackEntry &existing : directory->entries_)
    {
        if (CompareTextNoCase(existing.name_, entry.name_) == 0)
            return;
    }
    directory->entries_.push_back(entry);
}

void AddFolderEntry(PackFile *pack, int directory, const std::string &name,
                    const std::string &host_path, const std::string &folder)
{
    PackEntry entry;
    entry.name_ = name;
    entry.full_path_ = host_path;
    // PackOpenFolderFile later puts the package folder in front of this path again, so it must
    // stay relative to that folder.
    entry.pack_path_ = PathRelativeTo(folder, host_path);
    entry.zip_index_ = 0;

    // A duplicate is left out of its directory but stays reachable by stem.
    AddEntryUnlessPresent(&pack->directories_[directory], entry);
    pack->AddStem(PathStem(directory == 0 ? host_path : name), entry.pack_path_);
}

// Flattens one top-level folder: files at any depth below it land in the same PackDirectory under
// their bare names, and the deeper folders survive only in pack_path_.
void ScanTopLevelFolder(PackFile *pack, const DataFile *df, const DirectoryItem &item)
{
    std::vector<DirectoryItem> files;
    // An unreadable subfolder costs its own files and no more; the scan of the package goes on. An
    // unreadable package folder, by contrast, ends the program in ScanFolderPackage.
    if (!CollectFilesRecursive(files, item.name))
    {
        PrintWarning("Failed to read dir: %s\n", item.name.c_str());
        return;
    }
    const int directory = pack->FindOrAddDirectory(PathFileName(item.name));
    for (const DirectoryItem &file : files)
    {
        if (PathExtension(file.name).empty())
            continue;
        AddFolderEntry(pack, directory, PathFileName(file.name), file.name, df->name_);
    }
}

[[noreturn]] void FailZipOpen(const DataFile *df, int error)
{
    // These codes mean that the file could not be found, opened or read. Other codes are reported
    // as a file that is no valid archive.
    if (error == ZIP_ER_OPEN || error == ZIP_ER_READ || error == ZIP_ER_SEEK ||
        error == ZIP_ER_NOENT)
        ExitWithError("Failed to open MPK file: %s\n", df->name_.c_str());
    ExitWithError("Not a MPK file (or is corrupted): %s\n", df->name_.c_str());
}

// Files one archive member under its top-level folder and its stem. Members are added in archive
// order, which decides the winner among equal names.
void AddZipMember(PackFile *pack, zip_uint64_t index)
{
    const char *stored = zip_get_name(pack->zip_archive_, index, kZipNameFlags);
    if (stored == nullptr || IsZipDirectory(pack->zip_archive_, index, stored))
        return;
    // At most 1023 bytes of the name are kept. The extension test and the split into folders below
    // work on the cut name.
    const std::string name(stored, std::min<size_t>(std::strlen(stored), kZipNameBufferSize - 1));

    if (name.empty() || PathExtension(name).empty())
    {
        PrintWarning("%s has no extension. Bare MPK filenames are not supported.\n", name.c_str());
        return;
    }
    const size_t separator = name.find_first_of("/\\");
    // A leading separator would give an empty folder name, which FindOrAddDirectory would match
    // with the root.
    if (separator == 0)
        return;

    // "maps/e1/a.wad" goes to directory "maps" with the remainder "e1/a.wad" and the entry name
    // "a.wad", while pack_path_ keeps the whole name. A member without folders stays in directory
    // 0.
    int directory = 0;
    std::string remainder = name;
    if (separator != std::string::npos)
    {
        directory = pack->FindOrAddDirectory(name.substr(0, separator));
        remainder = name.substr(separator + 1);
    }

    PackEntry entry;
    entry.name_ = PathFileName(remainder);
    entry.pack_path_ = name;
    entry.zip_index_ = static_cast<int>(index);

    AddEntryUnlessPresent(&pack->directories_[directory], entry);
    // Done even when the entry was dropped as a duplicate, so its path can still be found by name.
    pack->AddStem(PathStem(remainder), name);
}
}  // namespace

// Returns a number rather than a reference because adding a directory may move the others in
// memory. Folders that differ just in case share one directory, which keeps the spelling met
// first.
int PackFile::FindOrAddDirectory(const std::string &name)
{
    for (size_t i = 0; i < directories_.size(); ++i)
    {
        if (CompareTextNoCase(directories_[i].name_, name) == 0)
            return static_cast<int>(i);
    }
    PackDirectory directory;
    directory.name_ = name;
    directories_.push_back(directory);
    return static_cast<int>(directories_.size()) - 1;
}

void PackFile::AddStem(const std::string &stem, const std::string &pack_path)
{
    // The first use of a hash creates its list. New paths must go to the end, since lookups take
    // the end of the list as the newest.
    stem_index_[PackStemHash(stem)].push_back(pack_path);
}

uint32_t PackStemHash(const std::string &stem)
{
    uint32_t hash = 2166136261u;
    for (const char c : stem)
    {
        // Folding a-z makes "Readme" and "README" hash alike. Without it a case-blind lookup would
        // search the wrong list before any names are compared.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<unsigned char>(byte - 'a' + 'A');
        // Multiplying before the XOR is what makes this FNV-1 and not FNV-1a. The product wraps at
        // 32 bits by design of the hash.
        hash *= 16777619u;
        hash ^= byte;
    }
    return hash;
}

// Compares symbol by symbol, with case counting: "MAP2" and "MAP10" agree on three letters, then
// 202 is less than 2010, so "MAP2" comes first.
bool PackEntryNameLess(const std::string &a, const std::string &b)
{
    size_t position_a = 0;
    size_t position_b = 0;
    while (position_a < a.size() && position_b < b.size())
    {
        const int64_t symbol_a = NextNameSymbol(a, &position_a);
        const int64_t symbol_b = NextNameSymbol(b, &position_b);
        if (symbol_a != symbol_b)
            return symbol_a < symbol_b;
    }
    // A name that is a prefix of the other comes first. Two names that end together give false, as
    // std::sort needs for equal elements.
    return position_a >= a.size() && position_b < b.size();
}

bool IsSafePackName(const std::string &name)
{
    if (!name.empty() && name[0] == '\\')
        return false;
    // Refuses two dots in a row anywhere, so a plain file name such as "a..b.txt" is turned down
    // too. A leading slash passes, because it marks a rooted name.
    return name.find("..") == std::string::npos;
}

PackFile *ScanFolderPackage(DataFile *df)
{
    std::vector<DirectoryItem> items;
    if (!ListDirectory(items, df->name_, "*.*"))
        ExitWithError("Failed to read dir: %s\n", df->name_.c_str());

    PackFile *pack = new PackFile;
    pack->data_file_ = df;
    pack->is_folder_ = true;
    // The root must be element 0 before any file is added or any folder gets its number.
    pack->directories_.push_back(PackDirectory());

    for (const DirectoryItem &item : items)
    {
        if (item.is_dir)
        {
            ScanTopLevelFolder(pack, df, item);
            continue;
        }
        if (PathExtension(item.name).empty())
        {
            PrintWarning(
                "%s has no extension. Bare filenames are not supported for mounted "
                "directories.\n",
                item.name.c_str());
            continue;
        }
        // The host path serves as the entry name here too, so code that tests entry names has to
        // strip the folders first.
        AddFolderEntry(pack, 0, item.name, item.name, df->name_);
    }
    return pack;
}

PackFile *ScanZipPackage(DataFile *df)
{
    PackFile *pack = new PackFile;
    pack->data_file_ = df;
    pack->is_folder_ = false;

    int error = 0;
    pack->zip_archive_ = zip_open(df->name_.c_str(), ZIP_RDONLY, &error);
    if (pack->zip_archive_ == nullptr)
        FailZipOpen(df, error);

    // The archive is opened a second time as a plain file just to learn its byte count, the bound
    // that MostTheMemberHolds needs. A failure here leaves 0.
    File *archive = OpenFileObject(df->name_, kFileAccessRead | kFileAccessBinary);
    pack->archive_size_ = archive != nullptr ? archive->Size() : 0;
    delete archive;

    pack->directories_.push_back(PackDirectory());
    const zip_int64_t count = zip_get_num_entries(pack->zip_archive_, 0);
    for (zip_int64_t index = 0; index < count; ++index)
        AddZipMember(pack, static_cast<zip_uint64_t>(index));
    return pack;
}

void SortPackDirectory(PackDirectory *directory)
{
    // Sorting changes entry numbers, so numbers taken earlier no longer fit. The stem index stores
    // paths, not numbers, and is unaffected.
    std::sort(directory->entries_.begin(), directory->entries_.end(),
              [](const PackEntry &a, const PackEntry &b)
              { return PackEntryNameLess(a.name_, b.name_); });
}

void SortPackEntries(PackFile *pack)
{
    for (PackDirectory &directory : pack->directories_)
        SortPackDirectory(&directory);
}

void OpenPackFile(DataFile *df)
{
    df->pack_ = IsFolderKind(df->kind_) ? ScanFolderPackage(df) : ScanZipPackage(df);
    SortPackEntries(df->pack_);
}

void FreePackFile(DataFile *df)
{
    KRI_ASSERT(df->pack_);
    PackFile *pack = df->pack_;
    // The archive was opened for reading, so it is discarded rather than closed with a write-back.
    // This must come before the delete, as pack holds the handle.
    if (pack->zip_archive_ != nullptr)
        zip_discard(pack->zip_archive_);
    delete pack;
    df->pack_ = nullptr;
}

int PackStemMapCount(const PackFile *pack, uint32_t hash)
{
    const std::vector<std::string> *values = StemValues(pack, hash);
    // Counts paths, not distinct files: duplicates and other stems with the same hash are
    // included.
    return values == nullptr ? 0 : static_cast<int>(values->size());
}

bool PackHasFile(const PackFile *pack, const std::string &name)
{
    std::string pack_path;
    return ResolvePackName(pack, name, Resolution::kTest, &pack_path);
}

File *PackOpenFile(PackFile *pack, const std::string &name)
{
    std::string pack_path;
    if (!ResolvePackName(pack, name, Resolution::kOpen, &pack_path))
        return nullptr;
    return OpenResolvedPath(pack, pack_path);
}

File *PackOpenMatch(PackFile *pack, const std::string &stem,
                    const std::vector<std::string> &extensions)
{
    if (extensions.empty() || stem.empty() || !IsSafePackName(stem))
        return nullptr;
    const std::vector<std::string> *values = StemValues(pack, PackStemHash(stem));
    if (values == nullptr)
        return nullptr;
    // The newest path is tried with all extensions before an older one is looked at. With
    // "a/X.png" and then "b/X.lmp" indexed, the extensions .png and .lmp open "b/X.lmp", although
    // .png is listed first.
    for (auto value = values->rbegin(); value != values->rend(); ++value)
    {
        const std::string file_name = PathFileName(*value);
        for (const std::string &extension : extensions)
        {
            std::string candidate = stem;
            PathSetExtension(candidate, extension);
            if (CompareTextNoCase(candidate, file_name) == 0)
                return OpenResolvedPath(pack, *value);
        }
    }
    return nullptr;
}

File *PackOpenEntry(PackFile *pack, int directory, int entry)
{
    // Neither number is checked, so both must come from the sorted directories of this package.
    const PackEntry &record = pack->directories_[directory].entries_[entry];
    // Opening by member index reaches this exact member, even when another one has the same name.
    if (!pack->is_folder_)
        return new ZIPFile(pack, record.zip_index_);
    File *file = OpenFileObject(record.full_path_, kFileAccessRead | kFileAccessBinary);
    if (file == nullptr)
        ExitWithError("Failed to open file: %s\n", record.full_path_.c_str());
    return file;
}

File *PackOpenFolderFile(PackFile *pack, const std::string &pack_path)
{
    // Checked again because this function can be called directly, without ResolvePackName in front
    // of it.
    if (pack_path.empty() || IsSeparator(pack_path[0]) || !IsSafePackName(pack_path))
        return nullptr;
    const std::string host_path = pack->data_file_->name_ + "/" + pack_path;
    return OpenFileObject(host_path, kFileAccessRead | kFileAccessBinary);
}

ZIPFile::ZIPFile(PackFile *pack_file, int index) : pack_file_(pack_file), index_(index)
{
    zip_stat_t statistics;
    zip_stat_init(&statistics);
    // When the size is unknown, length_ stays 0 and reads deliver nothing. Larger sizes are capped
    // at INT_MAX, because File positions are ints.
    if (zip_stat_index(pack_file_->zip_archive_, index_, kZipNameFlags, &statistics) == 0 &&
        (statistics.valid & ZIP_STAT_SIZE) != 0)
        length_ = static_cast<int>(std::min<zip_uint64_t>(
            MostTheMemberHolds(statistics, pack_file_->archive_size_), INT_MAX));
    Restart();
}

ZIPFile::~ZIPFile()
{
    if (extract_iterator_ != nullptr)
        zip_fclose(extract_iterator_);
}

// Rewinds by closing the stream and opening the member anew. The constructor uses it for the first
// open as well, so a member that cannot be opened ends the program at once.
void ZIPFile::Restart()
{
    if (extract_iterator_ != nullptr)
        zip_fclose(extract_iterator_);
    extract_iterator_ = nullptr;
    zip_file *iter = zip_fopen_index(pack_file_->zip_archive_, index_, 0);
    // An encrypted member, an unknown compression or a local header outside the archive:
    // the package is broken, and the player must learn which member of which package.
    if (iter == nullptr)
    {
        const char *member = zip_get_name(pack_file_->zip_archive_, index_, kZipNameFlags);
        ExitWithError("Cannot read %s in %s: %s\n", member != nullptr ? member : "?",
                      pack_file_->data_file_->name_.c_str(),
                      zip_strerror(pack_file_->zip_archive_));
    }
    extract_iterator_ = iter;
    position_ = 0;
}

unsigned int ZIPFile::ReadBytes(void *dest, unsigned int count)
{
    if (position_ >= length_)
        return 0;
    const unsigned int wanted = std::min<unsigned int>(count, length_ - position_);
    unsigned int total = 0;
    uint8_t *out = static_cast<uint8_t *>(dest);
    // One zip_fread may deliver less than was asked, so reading goes on until the request is met,
    // the data ends or an error occurs.
    while (total < wanted)
    {
        const zip_int64_t got = zip_fread(extract_iterator_, out + total, wanted - total);
        if (got <= 0)
            break;
        total += static_cast<unsigned int>(got);
    }
    // Advances by what really arrived, which keeps position_ in step with the stream after a short
    // read.
    position_ += static_cast<int>(total);
    return total;
}

unsigned int ZIPFile::Write(const void *, unsigned int)
{
    ExitWithError("ZIPFile::Write called, but this is not implemented!\n");
}

void ZIPFile::SkipForward(int target)
{
    uint8_t buffer[kSkipPieceSize];
    while (position_ < target)
    {
        // A skip from 0 to 2500 reads pieces of 1024, 1024 and 452 bytes.
        const unsigned int piece = std::min(kSkipPieceSize, target - position_);
        // Without this stop, a member whose data ends before its stated length would keep the loop
        // running forever.
        if (ReadBytes(buffer, piece) == 0)
            break;
    }
}

bool ZIPFile::Seek(int offset, int seekpoint)
{
    int64_t base = 0;
    if (seekpoint != kSeekpointStart)
        base = seekpoint == kSeekpointEnd ? length_ : position_;
    // Added in 64 bits, so a large offset cannot overflow before the range checks.
    const int64_t target = base + offset;

    // A target before the start is not refused but moves to the start.
    if (target < 0)
    {
        if (length_ == 0)
            position_ = 0;
        else if (position_ != 0)
            Restart();
        return true;
    }
    if (target > length_)
        return false;
    // Jumps to the end without decompressing, which leaves the stream behind position_. That holds
    // because reads at length_ return 0, and a later seek to a smaller target restarts the stream.
    if (target == length_)
    {
        position_ = length_;
        return true;
    }
    // The stream runs forward only: going from 3000 back to 2000 reopens the member and reads 2000
    // bytes again.
    if (target < position_)
        Restart();
    SkipForward(static_cast<int>(target));
    return true;
}
