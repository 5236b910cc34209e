// Fixtures of the data-file tests.

#include "morv/data_file_fixture.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ddf/sources.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/data/script_sources.h"
#include "morv/data/wad_directory.h"
#include "morv/test_support.h"

namespace
{
// Writes the low byte first whatever the byte order of the host: 300 becomes 2C 01 00 00. The
// conversion to unsigned keeps the shifts well defined for negative values.
void AppendInt32(std::string *out, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(static_cast<char>((bits >> shift) & 0xFF));
}
}  // namespace

// Collects lump data and directory entries in one pass and joins them at the end. Two one-byte
// lumps get positions 12 and 13, the directory starts at 14, and with two 16-byte entries the WAD
// is 46 bytes long.
std::string BuildWad(const char *identification, const std::vector<FixtureLump> &lumps)
{
    std::string data;
    std::string directory;
    // Lump data starts right after the header: four identification bytes and two 4-byte numbers.
    int32_t position = 12;
    for (const FixtureLump &lump : lumps)
    {
        AppendInt32(&directory, position);
        AppendInt32(&directory, static_cast<int32_t>(lump.data.size()));
        // The zero fill pads short names. A name of eight characters fills the field without a
        // terminator, and a longer one is cut.
        char name[8] = {};
        std::memcpy(name, lump.name.data(), std::min<size_t>(lump.name.size(), 8));
        directory.append(name, 8);
        data += lump.data;
        position += static_cast<int32_t>(lump.data.size());
    }
    std::string wad(identification, 4);
    AppendInt32(&wad, static_cast<int32_t>(lumps.size()));
    // After the loop the position is just past the last lump, which is where the directory begins.
    AppendInt32(&wad, position);
    return wad + data + directory;
}

// The stream is closed when the function returns, so the caller can open the file at once.
std::string WriteWad(const std::string &path, const char *identification,
                     const std::vector<FixtureLump> &lumps)
{
    std::ofstream file(path, std::ios::binary);
    file << BuildWad(identification, lumps);
    return path;
}

// An existing archive at the path is replaced. A failure aborts the test program, so no test goes
// on with half an archive.
void WriteZip(const std::string &path, const std::vector<FixtureMember> &members)
{
    int error = 0;
    zip_t *zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr)
        std::abort();
    for (const FixtureMember &member : members)
    {
        // For a directory entry the member's data is ignored.
        if (!member.name.empty() && member.name.back() == '/')
        {
            zip_dir_add(zip, member.name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        // The archive copies the bytes when it is closed, so they must stay alive until then.
        zip_source_t *source = zip_source_buffer(zip, member.data.data(), member.data.size(), 0);
        if (source == nullptr || zip_file_add(zip, member.name.c_str(), source, ZIP_FL_ENC_RAW) < 0)
            std::abort();
    }
    // libzip compresses and writes the archive here, so errors with the file itself show up at
    // this call.
    if (zip_close(zip) != 0)
        std::abort();
}

// Overwrites header fields in place, so the length of the file and the positions of all records
// stay the same. A file that does not start with a local header, or has no central directory,
// aborts.
void DamageFirstZipMember(const std::string &path, ZipDamage damage)
{
    std::string bytes = ReadTextFile(path);
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    if (bytes.compare(0, 4, "PK\x03\x04") != 0 || central == std::string::npos)
        std::abort();
    // Stores the low byte first, as zip headers do: 3000000000 is 0xB2D05E00 and becomes 00 5E D0
    // B2.
    const auto store32 = [&bytes](size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; i++)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    switch (damage)
    {
        case ZipDamage::kStoredSizeOfThreeGigabytes:
            // In a central directory header the compressed size is at offset 20 and the
            // uncompressed size at 24. This case falls through and sets both; the local header
            // keeps the real sizes.
            store32(central + 20, 3000000000u);
            [[fallthrough]];
        case ZipDamage::kDeclaredSizeOfThreeGigabytes:
            store32(central + 24, 3000000000u);
            break;
        case ZipDamage::kEncrypted:
            // Bit 0 of the flag word marks encryption. The word is at offset 6 of the local header
            // and at 8 of the central one, and the OR leaves its other bits alone.
            bytes[6] = static_cast<char>(bytes[6] | 1);
            bytes[central + 8] = static_cast<char>(bytes[central + 8] | 1);
            break;
        case ZipDamage::kLocalHeaderOutside:
            // Offset 42 holds the position of the local header. The file size plus 1000 is outside
            // whatever the size of the archive.
            store32(central + 42, static_cast<uint32_t>(bytes.size() + 1000));
            break;
    }
    WriteTextFile(path, bytes);
}

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
// 1, so data taken from the wrong block shows up. The length must not be negative.
std::string PatternBytes(int length)
{
    std::string bytes(length, 0);
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The fix definitions and game_directory are not touched here; a test that changes them restores
// them itself. The environment variable stays set for the rest of the run.
void ResetDataFileState()
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    ShutdownDataFiles();
    // Files registered but not yet processed are held as plain pointers, so they are deleted
    // before the list is cleared.
    for (DataFile *df : pending_data_files)
        delete df;
    pending_data_files.clear();
    lump_info.clear();
    sorted_lump_index.clear();
    ddf_sources.clear();
    queued_coal_scripts.clear();
    queued_lua_scripts.clear();
    SetCOALHudDetected(false);
    SetLuaHudDetected(false);
    game_base.clear();
    data_search_path.clear();
}

DebugCapture::DebugCapture() : previous_(debug_file), file_(std::tmpfile())
{
    debug_file = file_;
}

// The old file is put back before the temporary one is closed, so debug_file does not point to a
// closed file. Nested captures must end in reverse order.
DebugCapture::~DebugCapture()
{
    debug_file = previous_;
    if (file_ != nullptr)
        std::fclose(file_);
}

// Reads the file from its start and then returns to its end, so later debug output is added after
// the text instead of overwriting it.
std::string DebugCapture::Text() const
{
    std::string text;
    std::fflush(file_);
    std::rewind(file_);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file_)) > 0)
        text.append(buffer, got);
    std::fseek(file_, 0, SEEK_END);
    return text;
}

// The old value is copied before the variable changes, because setenv can invalidate the pointer
// from getenv.
ScopedEnvironment::ScopedEnvironment(const char *name, const char *value) : name_(name)
{
    const char *old = std::getenv(name);
    had_value_ = old != nullptr;
    if (had_value_)
        old_value_ = old;
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
}

// had_value_ tells a variable that was empty from one that was not set: the first is set to empty
// again, the second removed.
ScopedEnvironment::~ScopedEnvironment()
{
    if (had_value_)
        setenv(name_.c_str(), old_value_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

namespace
{
// Takes ints and keeps the low 16 bits, so 0xFFFF can be written as it is.
std::string LittleEndian16(std::initializer_list<int> values)
{
    std::string bytes;
    for (const int value : values)
    {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>((value >> 8) & 0xFF);
    }
    return bytes;
}
}  // namespace

// The corners run clockwise from (0, 0) through (0, 64), (64, 64) and (64, 0). The front of a wall
// is on its right, so all four walls face into the room.
std::vector<FixtureLump> SquareRoomLevel(const std::string &name)
{
    const std::string vertexes = LittleEndian16({0, 0, 0, 64, 64, 64, 64, 0});
    std::string linedefs;
    std::string sidedefs;
    for (int i = 0; i < 4; i++)
    {
        // Fields are start and end vertex, flags, special, tag, front and back side. The modulo
        // closes the loop, as wall 3 runs from vertex 3 to 0, and 0xFFFF means there is no back
        // side.
        linedefs += LittleEndian16({i, (i + 1) % 4, 1, 0, 0, i, 0xFFFF});
        // A sidedef is 30 bytes: two 16-bit offsets, three 8-byte names at 4, 12 and 20, and the
        // sector number at 28.
        std::string side(30, '\0');  // offsets, upper "-", lower "-", middle, sector 0
        side[4] = '-';
        side[12] = '-';
        side.replace(20, 8, "STARTAN2");
        sidedefs += side;
    }
    std::string sector = LittleEndian16({0, 128});
    // Each flat name fills eight bytes. CEIL3_5 has seven characters and needs the added zero, or
    // the light level after it would be read from the wrong place.
    sector += std::string("FLOOR4_8CEIL3_5") + '\0';
    sector += LittleEndian16({160, 0, 0});
    return {{name, ""},
            {"THINGS", ""},
            {"LINEDEFS", linedefs},
            {"SIDEDEFS", sidedefs},
            {"VERTEXES", vertexes},
            {"SECTORS", sector}};
}
