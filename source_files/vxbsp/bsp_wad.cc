// WadFile: reading the directory, finding levels and namespaces, writing lumps.

#include "vxbsp/bsp_wad.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "kri/file.h"
#include "kri/string_utilities.h"
#include "vxbsp/bsp_misc.h"

namespace vxbsp
{
namespace
{
// The header is a four-byte identifier, then the entry count at byte 4 and the directory's offset
// at byte 8. A directory entry is the data offset, the data length at byte 4 and the name at byte
// 8. LoadDirectory and StoreDirectory must keep to the same layout.
constexpr int kWadHeaderSize = 12;
constexpr int kDirectoryEntrySize = 16;
constexpr int kLumpNameLength = 8;

bool NamesMatch(const char *a, const char *b)
{
    return CompareTextNoCase(a, b) == 0;
}

// The sum of an offset and a length is taken in 64 bits, so it can't overflow before it is
// rounded. 17 gives 20, and 20 stays 20.
int32_t RoundUpToFour(int64_t value)
{
    return static_cast<int32_t>((value + 3) & ~int64_t{3});
}

// The bytes are put together lowest first, so the result does not depend on the machine's byte
// order. The shifts are done unsigned because a top byte of 0x80 or more would overflow a signed
// shift. Such a value comes back negative, so callers must expect that.
int32_t ReadInt32(const uint8_t *bytes)
{
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

// The inverse of ReadInt32: 0x0102 is stored as 02 01 00 00.
void StoreInt32(uint8_t *bytes, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    bytes[0] = static_cast<uint8_t>(bits);
    bytes[1] = static_cast<uint8_t>(bits >> 8);
    bytes[2] = static_cast<uint8_t>(bits >> 16);
    bytes[3] = static_cast<uint8_t>(bits >> 24);
}

// NewLump and SetName store names through this. Names read from a file keep their case, which is
// why lookups go through NamesMatch.
std::string UpperCaseCopy(const char *name)
{
    std::string text(name);
    MakeUpperCase(text);
    return text;
}

// No level has more lumps than this after its marker.
constexpr int kMaximumLevelLumps = 20;

// Namespace markers: each name opens or closes one group.
struct NamespaceMarker
{
    const char *name;
    char group;  // 'P', 'S', 'F' or 'T' for TX
    bool is_start;
};

const NamespaceMarker kNamespaceMarkers[] = {
    {"P_START", 'P', true},  {"PP_START", 'P', true}, {"P_END", 'P', false}, {"PP_END", 'P', false},
    {"S_START", 'S', true},  {"SS_START", 'S', true}, {"S_END", 'S', false}, {"SS_END", 'S', false},
    {"F_START", 'F', true},  {"FF_START", 'F', true}, {"F_END", 'F', false}, {"FF_END", 'F', false},
    {"TX_START", 'T', true}, {"TX_END", 'T', false},
};

// P1_START, S3_END and the like: sub-namespace markers, which open and close nothing.
bool IsNumberedNamespaceMarker(const char *name)
{
    // The length is tested first because strchr also finds the terminating zero: an empty name
    // would pass the letter test, and name[1] would then lie beyond its end.
    if (std::strlen(name) < 3)
        return false;
    const char first = name[0];
    if (strchr("PpSsFf", first) == nullptr || name[1] < '0' || name[1] > '9')
        return false;
    // For P1_START the text from the third character on is _START, so one digit is all that may
    // stand between the letter and the underscore.
    return NamesMatch(name + 2, "_START") || NamesMatch(name + 2, "_END");
}
}  // namespace

// FindLevelMarkers uses the result as an index into an array of six flags, so a new kind needs
// that array checked as well.
int LevelLumpKindOf(const char *name)
{
    struct KindName
    {
        const char *name;
        int kind;
    };
    static const KindName kKinds[] = {
        {"THINGS", kLevelLumpThings},     {"LINEDEFS", kLevelLumpLinedefs},
        {"SIDEDEFS", kLevelLumpSidedefs}, {"VERTEXES", kLevelLumpVertexes},
        {"SECTORS", kLevelLumpSectors},
    };
    for (const KindName &entry : kKinds)
    {
        if (NamesMatch(name, entry.name))
            return entry.kind;
    }
    return kLevelLumpOther;
}

namespace
{
// Names of the lumps that belong to a Doom or Hexen level besides the five kinds.
constexpr const char *kExtraLevelLumps[] = {"SEGS",     "SSECTORS", "NODES",  "REJECT",
                                            "BLOCKMAP", "BEHAVIOR", "SCRIPTS"};
}  // namespace

// Decides how far a binary level reaches: BinaryLevelEndIndex stops at the first name refused
// here. A lump name missing from the lists therefore cuts off the level at that lump, along with
// the lumps after it.
bool IsLevelLumpName(const char *name)
{
    if (LevelLumpKindOf(name) != kLevelLumpOther)
        return true;
    for (const char *extra : kExtraLevelLumps)
    {
        if (NamesMatch(name, extra))
            return true;
    }
    return ComparePrefixNoCase(name, "GL_") == 0;
}

// ---- WadLump ----------------------------------------------------------------------------

WadLump::WadLump(WadFile *owner, const char *name, int32_t data_offset, int32_t data_length)
    : owner_(owner), lump_name_(name), data_offset_(data_offset), data_length_(data_length)
{
}

// The offset counts from the start of the lump's data. The sum is made in 64 bits so that SeekTo
// can refuse a position out of range instead of receiving one that has wrapped round.
bool WadLump::SeekData(int32_t offset)
{
    VXBSP_ASSERT(offset >= 0);
    return owner_->SeekTo(static_cast<int64_t>(data_offset_) + offset);
}

// Reads on from the current position of the WAD, which all its lumps share, so SeekData on this
// lump has to come first. The length must be positive: a caller with an empty lump skips the call,
// as LoadUDMFLevel does.
bool WadLump::ReadData(void *data, int32_t length)
{
    VXBSP_ASSERT(data && length > 0);
    return owner_->ReadBytes(data, length);
}

// Reads up to and including the next newline, but not past the end of the lump, and returns false
// once the position has reached that end. A line longer than the buffer comes in pieces: with a
// size of 5, ABCDEF and a newline arrive as ABCD, then as EF with the newline.
bool WadLump::ReadTextLine(char *buffer, int size)
{
    const int64_t lump_end = static_cast<int64_t>(data_offset_) + data_length_;
    // The lump keeps no reading position of its own. It is asked of the open file, so a seek or
    // read on another lump between two calls changes where this one goes on.
    int64_t position;
    if (owner_->memory_file_ != nullptr)
        position = owner_->memory_file_->Tell();
    else
        position = std::ftell(owner_->handle_);
    // A negative position is how ftell reports failure.
    if (position < 0 || position >= lump_end)
        return false;

    int count = 0;
    while (count < size - 1 && position < lump_end)
    {
        uint8_t c;
        if (!owner_->ReadBytes(&c, 1))
        {
            if (owner_->handle_ != nullptr && std::ferror(owner_->handle_))
                return false;
            break;  // end of file
        }
        buffer[count++] = static_cast<char>(c);
        position++;
        if (c == '\n')
            break;
    }
    buffer[count] = 0;
    return true;
}

// Appends at the file's current position, which NewLump or RestartLump has set. One lump must be
// written and completed before the next is begun, or their data would mix.
bool WadLump::WriteData(const void *data, int32_t length)
{
    VXBSP_ASSERT(data && length > 0);
    data_length_ += length;
    return std::fwrite(data, 1, static_cast<size_t>(length), owner_->handle_) ==
           static_cast<size_t>(length);
}

bool WadLump::WriteFormatted(const char *format, ...)
{
    char buffer[1024];
    va_list values;
    va_start(values, format);
    const int length = FormatMessageText(buffer, sizeof(buffer), format, values);
    va_end(values);
    // WriteData asserts a positive length, so an empty text returns here and counts as written.
    if (length <= 0)
        return true;
    return WriteData(buffer, length);
}

// Ends the writing of a lump: checks its length against the limit given when it was begun, then
// pads the file to a multiple of four. It must run before another lump is begun, because the limit
// is kept in the WadFile and the next lump replaces it.
bool WadLump::Complete()
{
    // A failed flush means lost lump data; it is reported rather than taken as success.
    bool flushed = std::fflush(owner_->handle_) == 0;
    if (data_length_ > 0)
    {
        // A negative limit means none was set. The limit matters because the place for the data
        // was chosen as a gap of that size, and a longer lump would run into the data behind it.
        if (owner_->write_limit_ >= 0 && data_length_ > owner_->write_limit_)
            ExitWithError("VXBSP: Internal Error: wrote too much in lump (%d > %d)\n", data_length_,
                          owner_->write_limit_);
    }
    else
    {
        // A lump without data takes up no room in the file, so its entry is stored with offset 0.
        data_offset_ = 0;
    }

    const long position = std::ftell(owner_->handle_);
    if (position >= 0)
    {
        static const uint8_t kZeros[4] = {0, 0, 0, 0};
        // At position 17 this gives 3 and at 20 it gives 0; the outer remainder turns a 4 into 0.
        // The padding is not counted in data_length_. It stays inside a chosen gap because
        // FirstGapFor rounds the wanted length up in the same way.
        const size_t padding = static_cast<size_t>((4 - position % 4) % 4);
        if (padding > 0 && std::fwrite(kZeros, 1, padding, owner_->handle_) != padding)
            flushed = false;
    }
    return flushed;
}

// The new name reaches the file when EndWrite stores the directory.
void WadLump::SetName(const char *name)
{
    lump_name_ = UpperCaseCopy(name);
}

// ---- WadFile: opening and closing -----------------------------------------------------

WadFile::WadFile(const char *path, char mode, FILE *handle, File *memory_file)
    : path_(path),
      access_mode_(mode),
      handle_(handle),
      memory_file_(memory_file),
      header_kind_('P'),
      total_size_(0),
      directory_offset_(0),
      directory_count_(0),
      begun_write_(false),
      write_limit_(-1),
      insert_position_(-1)
{
}

WadFile::~WadFile()
{
    CloseFile();
}

// Returns null when the file can't be opened or the mode is 'a', but a file that opens and has an
// unreadable header or directory ends in the error exit. The caller owns the object, and deleting
// it closes the file.
WadFile *WadFile::OpenPath(const char *path, char mode)
{
    VXBSP_ASSERT(mode == 'r' || mode == 'w' || mode == 'a');
    if (mode == 'w')
        return CreateNew(path, mode);
    if (mode != 'r')
        return nullptr;  // appending to an existing WAD is not offered

    FILE *handle = std::fopen(path, "rb");
    if (handle == nullptr)
        return nullptr;
    WadFile *wad = new WadFile(path, 'r', handle, nullptr);
    if (!wad->SeekToEndAndMeasure())
        ExitWithError("VXBSP: Error determining WAD size.\n");
    wad->ReadWholeDirectory();
    return wad;
}

// Reads a WAD through a file object that the caller keeps: CloseFile only drops the pointer, so
// memfile must outlive the WadFile. With handle_ null, SeekTo and ReadBytes take the memory file's
// branch.
WadFile *WadFile::OpenOverFile(const char *path, File *memfile)
{
    VXBSP_ASSERT(memfile);
    WadFile *wad = new WadFile(path, 'r', nullptr, memfile);
    wad->total_size_ = memfile->Size();
    if (wad->total_size_ < 0)
        ExitWithError("VXBSP: Nonsensical WAD size.\n");
    wad->ReadWholeDirectory();
    return wad;
}

// Writes a header with a count and offset of zero to hold its place, so that lump data starts at
// byte 12. StoreDirectory fills in the real values.
WadFile *WadFile::CreateNew(const char *path, char mode)
{
    FILE *handle = std::fopen(path, "wb");
    if (handle == nullptr)
        return nullptr;
    WadFile *wad = new WadFile(path, mode, handle, nullptr);

    uint8_t header[kWadHeaderSize] = {'P', 'W', 'A', 'D'};
    std::fwrite(header, 1, sizeof(header), handle);
    std::fflush(handle);
    wad->total_size_ = kWadHeaderSize;
    return wad;
}

// Clearing directory_ destroys the lumps, so each WadLump pointer handed out earlier is dead
// afterwards. The directory is not stored here; a writer must call EndWrite first. A second call,
// such as the destructor's after an explicit close, finds handle_ null and closes nothing twice.
void WadFile::CloseFile()
{
    if (handle_ != nullptr)
    {
        std::fclose(handle_);
        handle_ = nullptr;
    }
    memory_file_ = nullptr;
    directory_.clear();
    level_markers_.clear();
    patch_lumps_.clear();
    sprite_lumps_.clear();
    flat_lumps_.clear();
    tx_lumps_.clear();
}

// The order matters: the two scans work on the directory that LoadDirectory fills. All three
// append to their lists, so this is meant to run once, on a newly opened WAD.
void WadFile::ReadWholeDirectory()
{
    LoadDirectory();
    FindLevelMarkers();
    ProcessNamespaces();
}

// The limit fits the types the position is narrowed to: int for a memory file, and long, which has
// 32 bits on some platforms.
bool WadFile::SeekTo(int64_t position)
{
    if (position < 0 || position > INT32_MAX)
        return false;
    if (memory_file_ != nullptr)
        return memory_file_->Seek(static_cast<int>(position), kSeekpointStart);
    return std::fseek(handle_, static_cast<long>(position), SEEK_SET) == 0;
}

// True only when the full length was read. A short read gives false, though the position may have
// moved.
bool WadFile::ReadBytes(void *data, int32_t length)
{
    if (memory_file_ != nullptr)
        return memory_file_->ReadBytes(data, static_cast<unsigned int>(length)) ==
               static_cast<unsigned int>(length);
    return std::fread(data, 1, static_cast<size_t>(length), handle_) == static_cast<size_t>(length);
}

// Leaves the file positioned at its end. ChooseWritePosition relies on that when it appends.
bool WadFile::SeekToEndAndMeasure()
{
    if (std::fseek(handle_, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(handle_);
    if (size < 0 || size > INT32_MAX)
        return false;
    total_size_ = static_cast<int32_t>(size);
    return true;
}

// ---- WadFile: reading the directory ---------------------------------------------------

void WadFile::LoadDirectory()
{
    if (memory_file_ != nullptr)
        memory_file_->Seek(0, kSeekpointStart);
    else
        std::rewind(handle_);

    uint8_t header[kWadHeaderSize];
    if (!ReadBytes(header, kWadHeaderSize))
        ExitWithError("VXBSP: Error reading WAD header.\n");
    header_kind_ = static_cast<char>(header[0]);
    directory_count_ = ReadInt32(header + 4);
    directory_offset_ = ReadInt32(header + 8);
    // Tested before the loop, so a nonsensical count can't fill the directory. A negative count is
    // refused here too.
    if (directory_count_ < 0 || directory_count_ > kMaximumWadEntries)
        ExitWithError("VXBSP: Bad WAD header, too many entries (%d)\n", directory_count_);

    if (!SeekTo(directory_offset_))
        ExitWithError("VXBSP: Error seeking to WAD directory_.\n");
    for (int i = 0; i < directory_count_; i++)
    {
        uint8_t entry[kDirectoryEntrySize];
        if (!ReadBytes(entry, kDirectoryEntrySize))
            ExitWithError("VXBSP: Error reading WAD directory_.\n");
        // A name of eight characters has no terminating zero in the file, so one byte more is kept
        // for it.
        char name[kLumpNameLength + 1];
        std::memcpy(name, entry + 8, kLumpNameLength);
        name[kLumpNameLength] = 0;
        directory_.push_back(
            std::make_unique<WadLump>(this, name, ReadInt32(entry), ReadInt32(entry + 4)));
    }
}

// Finds levels by the lumps that follow a marker, since a marker can have any name. A level number
// is a position in the sorted list, not the order in the file; levels of the same name keep their
// file order. The scan starts at 1 because the marker is the lump before the one examined.
void WadFile::FindLevelMarkers()
{
    const int count = NumLumps();
    for (int a = 1; a < count; a++)
    {
        if (NamesMatch(directory_[a]->Name(), "TEXTMAP"))
        {
            level_markers_.push_back(a - 1);
            continue;
        }
        // A map lump is never a marker: without this, the THINGS of a level that has no
        // node lumps would count as a level of its own (LINEDEFS .. SECTORS follow it).
        if (a + 3 >= count || LevelLumpKindOf(directory_[a - 1]->Name()) != kLevelLumpOther)
            continue;
        // The four lumps after the marker must be of four different kinds out of the five, in any
        // order. MAP01 followed by THINGS, LINEDEFS, SIDEDEFS and VERTEXES is a level; a repeated
        // THINGS among them rules it out.
        bool seen[6] = {};
        bool is_level = true;
        for (int i = 0; i < 4 && is_level; i++)
        {
            const int kind = LevelLumpKindOf(directory_[a + i]->Name());
            if (kind == kLevelLumpOther || seen[kind])
                is_level = false;
            else
                seen[kind] = true;
        }
        if (is_level)
            level_markers_.push_back(a - 1);
    }

    // By marker name, comparing bytes: case counts and a prefix sorts first.
    std::stable_sort(level_markers_.begin(), level_markers_.end(),
                     [this](int a, int b)
                     { return std::strcmp(directory_[a]->Name(), directory_[b]->Name()) < 0; });
}

// Sorts lumps into their groups by the markers around them. Groups do not nest: a start marker
// replaces the open group, and an end marker closes whichever one is open. With P_START, A,
// P1_START, B, P1_END, P_END, both A and B become patches.
void WadFile::ProcessNamespaces()
{
    char active = 0;
    for (int index = 0; index < NumLumps(); index++)
    {
        const WadLump &lump = *directory_[index];
        if (IsNumberedNamespaceMarker(lump.Name()))
            continue;

        const NamespaceMarker *marker = nullptr;
        for (const NamespaceMarker &candidate : kNamespaceMarkers)
        {
            if (NamesMatch(lump.Name(), candidate.name))
                marker = &candidate;
        }
        if (marker != nullptr)
        {
            active = marker->is_start ? marker->group : 0;
            continue;
        }
        // Lumps outside a group and lumps without data are not listed, so FindLumpInNamespace
        // can't find them.
        if (active == 0 || lump.Length() == 0)
            continue;
        switch (active)
        {
            case 'P':
                patch_lumps_.push_back(index);
                break;
            case 'S':
                sprite_lumps_.push_back(index);
                break;
            case 'F':
                flat_lumps_.push_back(index);
                break;
            case 'T':
                tx_lumps_.push_back(index);
                break;
            default:
                ExitWithError("VXBSP: ProcessNamespaces: active = 0x%02x\n", active);
        }
    }
}

// ---- WadFile: lookups -----------------------------------------------------------------

WadLump *WadFile::LumpAt(int index) const
{
    // The pointer stays good while lumps are added, since the directory holds each lump by a
    // unique pointer. An index does not: InsertLump moves up the lumps behind the new one.
    VXBSP_ASSERT(0 <= index && index < NumLumps());
    VXBSP_ASSERT(directory_[index]);
    return directory_[index].get();
}

WadLump *WadFile::LumpNamed(const char *name) const
{
    const int index = LumpIndexNamed(name);
    return index < 0 ? nullptr : directory_[index].get();
}

// With duplicate names the first in the directory wins.
int WadFile::LumpIndexNamed(const char *name) const
{
    for (int index = 0; index < NumLumps(); index++)
    {
        if (NamesMatch(directory_[index]->Name(), name))
            return index;
    }
    return -1;
}

int WadFile::LevelMarkerIndex(int level_number) const
{
    VXBSP_ASSERT(0 <= level_number && level_number < LevelCount());
    return level_markers_[level_number];
}

// Returns a level number, not a directory index; LevelMarkerIndex turns one into the other.
int WadFile::LevelNamed(const char *name) const
{
    for (int level = 0; level < LevelCount(); level++)
    {
        if (NamesMatch(directory_[level_markers_[level]]->Name(), name))
            return level;
    }
    return -1;
}

// Tries the MAPxx name first, then ExMy. Number 23 becomes MAP23 or E2M3. Below 20 the episode is
// 1, so 5 and 15 both fall back to E1M5.
int WadFile::LevelForMapNumber(int number) const
{
    if (number < 1 || number > 99)
        return -1;
    char name[16];
    std::snprintf(name, sizeof(name), "MAP%02d", number);
    const int level = LevelNamed(name);
    if (level >= 0)
        return level;
    const int episode = number < 20 ? 1 : number / 10;
    std::snprintf(name, sizeof(name), "E%dM%d", episode, number % 10);
    return LevelNamed(name);
}

int WadFile::FirstLevelNumber() const
{
    return LevelCount() > 0 ? 0 : -1;
}

// TEXTMAP is looked for first, and the rest is judged by BinaryLevelEndIndex. LevelEndIndex can't
// be used here, because it calls this method and the two would never end.
int WadFile::LevelMapFormat(int level_number) const
{
    const int marker = LevelMarkerIndex(level_number);
    const int count = NumLumps();
    // TEXTMAP as the file's last lump (without ENDMAP) is a UDMF level all the same.
    if (marker + 1 < count && NamesMatch(directory_[marker + 1]->Name(), "TEXTMAP"))
        return kLevelFormatUDMF;
    // A Hexen map has a BEHAVIOR lump among its own lumps, wherever it stands: after the
    // node lumps when the map has them, right after SECTORS when it has none.
    const int end = BinaryLevelEndIndex(marker);
    for (int index = marker + 1; index <= end; index++)
    {
        if (NamesMatch(directory_[index]->Name(), "BEHAVIOR"))
            return kLevelFormatHexen;
    }
    return kLevelFormatDoom;
}

// Returns the index of the level's last lump, inclusive, or the marker itself when no level lump
// follows. The run ends at the first other name, such as the next level's marker.
int WadFile::BinaryLevelEndIndex(int marker) const
{
    const int last = NumLumps() - 1;
    int end = marker;
    for (int index = marker + 1; index <= last && index <= marker + kMaximumLevelLumps; index++)
    {
        if (!IsLevelLumpName(directory_[index]->Name()))
            break;
        end = index;
    }
    return end;
}

int WadFile::LevelEndIndex(int level_number) const
{
    const int marker = LevelMarkerIndex(level_number);
    const int last = NumLumps() - 1;

    if (LevelMapFormat(level_number) == kLevelFormatUDMF)
    {
        for (int index = marker + 1; index <= marker + kMaximumLevelLumps; index++)
        {
            // Without an ENDMAP the level runs to the end of the file at most.
            if (index > last)
                return last;
            if (NamesMatch(directory_[index]->Name(), "ENDMAP"))
                return index;
        }
        // Reached when twenty lumps follow the marker with no ENDMAP among them: for a marker at
        // 10, lumps 11 to 30 have been looked at and 30 is the end.
        return marker + kMaximumLevelLumps;
    }
    return BinaryLevelEndIndex(marker);
}

// Returns a directory index, or -1. The search keeps to the level's own lumps, since every level
// repeats the same lump names.
int WadFile::LevelLumpNamed(int level_number, const char *name) const
{
    const int marker = LevelMarkerIndex(level_number);
    const int end = std::min(LevelEndIndex(level_number), NumLumps() - 1);
    for (int index = marker + 1; index <= end; index++)
    {
        if (NamesMatch(directory_[index]->Name(), name))
            return index;
    }
    return -1;
}

// Accepts 'P', 'S' and 'F'; any other group, 'T' included, ends in the error exit. Among
// duplicates the first in the directory wins.
WadLump *WadFile::FindLumpInNamespace(const char *name, char group) const
{
    const std::vector<int> *list = nullptr;
    switch (group)
    {
        case 'P':
            list = &patch_lumps_;
            break;
        case 'S':
            list = &sprite_lumps_;
            break;
        case 'F':
            list = &flat_lumps_;
            break;
        default:
            ExitWithError("VXBSP: FindLumpInNamespace: bad group '%c'\n", group);
    }
    for (const int index : *list)
    {
        if (NamesMatch(directory_[index]->Name(), name))
            return directory_[index].get();
    }
    return nullptr;
}

// ---- WadFile: writing -----------------------------------------------------------------

void WadFile::BeginWrite()
{
    if (access_mode_ == 'r')
        ExitWithError("VXBSP: WadFile::BeginWrite() called on read-only file\n");
    if (begun_write_)
        ExitWithError("VXBSP: WadFile::BeginWrite() called again without EndWrite()\n");
    // The size is measured again by ChooseWritePosition before it is used.
    total_size_ = 0;
    begun_write_ = true;
}

// Starts a lump at the place where its data will go; WriteData and then Complete follow. A
// positive size_limit is the most it may hold and lets it fill a gap, while a limit of zero or
// less puts it behind all other data. The directory owns the lump, so the caller must not delete
// it.
WadLump *WadFile::NewLump(const char *name, int32_t size_limit)
{
    VXBSP_ASSERT(begun_write_);
    write_limit_ = size_limit;
    const int32_t position = ChooseWritePosition(size_limit);
    WadLump *lump = new WadLump(this, UpperCaseCopy(name).c_str(), position, 0);
    InsertLump(lump);
    return lump;
}

WadLump *WadFile::NewLevelMarker(const char *name, int32_t size_limit, int *level_number)
{
    // Worked out before NewLump, which moves insert_position_ on by one.
    const int index =
        insert_position_ >= 0 && insert_position_ < NumLumps() ? insert_position_ : NumLumps();
    WadLump *lump = NewLump(name, size_limit);
    // Added only after the insertion, because InsertLump raises the markers at or behind the new
    // lump and would raise this one too. The list is not sorted again, so earlier level numbers
    // stay as they were and the new level gets the last one.
    level_markers_.push_back(index);
    *level_number = LevelCount() - 1;
    return lump;
}

void WadFile::RestartLump(WadLump *lump, int32_t size_limit)
{
    VXBSP_ASSERT(begun_write_);
    write_limit_ = size_limit;
    // Chosen while the lump still has its old length, so its old data counts as taken and is not
    // overwritten by the new. Once the length is zero, that room is free for later lumps.
    lump->data_offset_ = ChooseWritePosition(size_limit);
    lump->data_length_ = 0;
}

// Takes ownership of the lump. A negative insert position, or one at or past the end, means
// append.
void WadFile::InsertLump(WadLump *lump)
{
    if (insert_position_ >= NumLumps())
        insert_position_ = -1;
    if (insert_position_ < 0)
    {
        directory_.emplace_back(lump);
        return;
    }

    // Marker and namespace lists hold directory indices, so those at or behind the insertion must
    // move up with their lumps. Inserting at 3 turns 2, 3 and 7 into 2, 4 and 8.
    const int at = insert_position_;
    for (std::vector<int> *list :
         {&level_markers_, &patch_lumps_, &sprite_lumps_, &flat_lumps_, &tx_lumps_})
    {
        for (int &index : *list)
        {
            if (index >= at)
                index++;
        }
    }
    directory_.emplace(directory_.begin() + at, lump);
    // The next new lump then follows this one, so a run of lumps keeps the order in which it was
    // made.
    insert_position_++;
}

// The directory is stored last, when the offsets and lengths of the lumps are final; each lump
// must have been completed before. The insert position is given up, so a later write appends
// unless it is set again.
void WadFile::EndWrite()
{
    if (!begun_write_)
        ExitWithError("VXBSP: WadFile::EndWrite() called without BeginWrite()\n");
    begun_write_ = false;
    StoreDirectory();
    insert_position_ = -1;
}

// The first multiple of four behind all lump data: one lump of 5 bytes at offset 12 gives 20, and
// no data at all gives 12. The stored directory is not counted, so new data may take its place;
// EndWrite stores another.
int32_t WadFile::HighWaterMark() const
{
    int32_t mark = kWadHeaderSize;
    for (const auto &lump : directory_)
    {
        if (lump->data_length_ > 0)
            mark = std::max(
                mark, RoundUpToFour(static_cast<int64_t>(lump->data_offset_) + lump->data_length_));
    }
    return mark;
}

// Returns the lowest position with room for the length, or the end of the data when no gap is wide
// enough. With data at 12 to 20 and 32 to 40, a length of 10 is rounded to 12 and fits at 20; a
// length of 13 becomes 16 and goes to 40.
int32_t WadFile::FirstGapFor(int32_t length) const
{
    length = RoundUpToFour(length);
    std::vector<const WadLump *> lumps;
    for (const auto &lump : directory_)
    {
        if (lump->data_length_ > 0)
            lumps.push_back(lump.get());
    }
    // The single pass below only moves forward, so it needs the lumps in order of offset, which
    // directory order does not give.
    std::stable_sort(lumps.begin(), lumps.end(),
                     [](const WadLump *a, const WadLump *b)
                     { return a->data_offset_ < b->data_offset_; });

    int64_t position = kWadHeaderSize;
    for (const WadLump *lump : lumps)
    {
        const int64_t end =
            RoundUpToFour(static_cast<int64_t>(lump->data_offset_) + lump->data_length_);
        // A lump in the way moves the position to its end. The test of end keeps a lump that lies
        // within an earlier one from moving it back.
        if (end > position && lump->data_offset_ < position + length)
            position = end;
    }
    return static_cast<int32_t>(position);
}

// Picks the place for the next data and leaves the file positioned there, so that the caller can
// write at once.
int32_t WadFile::ChooseWritePosition(int32_t size_limit)
{
    const int32_t want_pos = size_limit > 0 ? FirstGapFor(size_limit) : HighWaterMark();

    if (!SeekToEndAndMeasure())
        ExitWithError("VXBSP: Error seeking to new write position.\n");
    // Happens when the file ends short of a multiple of four: with data ending at 17, the wanted
    // position is 20 and three zero bytes are written. When the two are equal, the measuring has
    // already left the file at the right place.
    if (want_pos > total_size_)
    {
        VXBSP_ASSERT(want_pos < total_size_ + 8);
        const int count = want_pos - total_size_;
        VXBSP_ASSERT(1 <= count && count <= 8);
        static const uint8_t kZeros[8] = {};
        if (std::fwrite(kZeros, 1, static_cast<size_t>(count), handle_) !=
            static_cast<size_t>(count))
            ExitWithError("VXBSP: Error seeking to new write position.\n");
    }
    else if (want_pos < total_size_)
    {
        // The position lies in a gap or over an earlier directory, and writing there replaces what
        // the file held.
        if (std::fseek(handle_, want_pos, SEEK_SET) != 0)
            ExitWithError("VXBSP: Error seeking to new write position.\n");
    }
    return want_pos;
}

void WadFile::StoreDirectory()
{
    // With no size limit the directory goes behind all lump data.
    directory_offset_ = ChooseWritePosition(-1);
    directory_count_ = NumLumps();

    for (const auto &lump : directory_)
    {
        uint8_t entry[kDirectoryEntrySize] = {};
        StoreInt32(entry, lump->data_offset_);
        StoreInt32(entry + 4, lump->data_length_);
        // A name beyond eight characters is cut to fit the field. A shorter one is filled up with
        // the zeros the entry starts with.
        std::memcpy(entry + 8, lump->Name(),
                    std::min<size_t>(lump->lump_name_.size(), kLumpNameLength));
        if (std::fwrite(entry, 1, kDirectoryEntrySize, handle_) != kDirectoryEntrySize)
            ExitWithError("VXBSP: Error writing WAD directory_.\n");
    }

    if (std::fflush(handle_) != 0)
        ExitWithError("VXBSP: Error writing WAD directory_.\n");
    const long end = std::ftell(handle_);
    if (end < 0)
        ExitWithError("VXBSP: Error determining WAD size.\n");
    total_size_ = static_cast<int32_t>(end);

    // The header is written after the directory has been flushed, so an error exit before this
    // point leaves the header as it was.
    std::rewind(handle_);
    uint8_t header[kWadHeaderSize];
    // Four bytes are copied, without the string's terminating zero, as the count follows directly.
    std::memcpy(header, header_kind_ == 'I' ? "IWAD" : "PWAD", 4);
    StoreInt32(header + 4, directory_count_);
    StoreInt32(header + 8, directory_offset_);
    if (std::fwrite(header, 1, kWadHeaderSize, handle_) != kWadHeaderSize)
        ExitWithError("VXBSP: Error writing WAD header.\n");
    if (std::fflush(handle_) != 0)
        ExitWithError("VXBSP: Error writing WAD header.\n");
}

}  // namespace vxbsp
