// The game table and the identification of a WAD by its unique lumps.

#include "morv/data/game_table.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "kri/file.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/data/wad_directory.h"

// Matches an open WAD against a fixed table of games. The header and directory are read into
// memory first, then the rows are tried in table order against those entries, so most rows need no
// further reads. Rows that look for ENDOOM go back to the file for the lump's bytes, because other
// Doom-engine games carry a lump of that name too; the file must therefore stay open throughout. A
// failed read or a directory outside the file ends as no match, and the file is rewound either
// way.
ConsoleVariable preferred_game("preferred_game", "17", kConsoleVariableFlagArchive, nullptr, 1, 19);

// The order of the rows decides between games whose lumps overlap: the first match wins.
const GameCheck game_checks[kTotalGameChecks] = {
    {20, "Custom", "custom", {"MORVGAME", "MORVGAME"}},
    {10, "Blasphemer", "blasphemer", {"BLASPHEM", "E1M1"}},
    {14, "Freedoom 1", "freedoom1", {"FREEDOOM", "E1M1"}},
    {17, "Freedoom 2", "freedoom2", {"FREEDOOM", "MAP01"}},
    {9, "REKKR", "rekkr", {"REKCREDS", "E1M1"}},
    {6, "HacX", "hacx", {"HACX-R", "MAP01"}},
    {5, "Harmony", "harmony", {"0HAWK01", "DBIGFONT"}},
    {8, "Harmony Compatible", "harmonyc", {"0HAWK01", "DMAPINFO"}},
    {3, "Chex Quest 3 (Doom 2 base)", "chex3vm", {"ENDOOM", "MAP01"}},
    {7, "Chex Quest 3", "chex3v", {"ENDOOM", "BOSSBACK"}},
    {4, "Chex Quest 1", "chex1", {"ENDOOM", "E4M1"}},
    {11, "Heretic", "heretic", {"MUS_E1M1", "E1M1"}},
    {12, "Plutonia", "plutonia", {"CAMO1", "MAP01"}},
    {13, "Evilution", "tnt", {"REDTNT2", "MAP01"}},
    {16, "Doom", "doom", {"BFGGA0", "E2M1"}},
    {15, "Doom BFG", "doom", {"DMENUPIC", "M_MULTI"}},
    {2, "Doom Demo", "doom1", {"SHOTA0", "E1M1"}},
    {19, "Doom II", "doom2", {"BFGGA0", "MAP01"}},
    {18, "Doom II BFG", "doom2", {"DMENUPIC", "MAP33"}},
    {1, "Strife", "strife", {"VELLOGO", "RGELOGO"}},
};

namespace
{
constexpr int kHeaderSize = 12;
constexpr int kEntrySize = 16;
constexpr int kNameLength = 8;
constexpr int kEndoomSize = 4000;  // 80x25 character and attribute bytes

// The text shown on the quit screens of the Chex Quest games, read from the character bytes.
struct EndoomText
{
    int offset;  // byte offset of the first character
    const char *text;
};
const EndoomText kChexEndoomTexts[] = {
    {1174, "chexquest.org"},  // row 7, column 27: the makers' web domain
    {1026, "chexquest"},      // row 6, column 33
};

// Games that may come as PWADs; every other row needs an IWAD.
const char *const kPwadGameLumps[] = {"DMENUPIC", "REKCREDS", "0HAWK01", "MORVGAME", "ENDOOM"};

struct DirectoryEntry
{
    int32_t position;
    int32_t size;
    char name[kNameLength];
};

// A directory name that fills all eight bytes, as MORVGAME does, has no terminator, so the
// comparison must stop after eight.
bool NameIs(const DirectoryEntry &entry, const char *name)
{
    return std::strncmp(entry.name, name, kNameLength) == 0;
}

// Judged by the row's first lump alone, so both DMENUPIC rows qualify whatever their second lump
// is.
bool MayComeAsPwad(const GameCheck &row)
{
    for (const char *lump : kPwadGameLumps)
    {
        if (std::strcmp(row.unique_lumps[0], lump) == 0)
            return true;
    }
    return false;
}

bool ReadDirectory(File *file, bool *is_iwad, std::vector<DirectoryEntry> *entries)
{
    uint8_t header[kHeaderSize];
    if (file->ReadBytes(header, kHeaderSize) != kHeaderSize)
        return false;
    *is_iwad = std::memcmp(header, "IWAD", 4) == 0;
    const int32_t count = ReadLittleInt32(header + 4);
    const int32_t offset = ReadLittleInt32(header + 8);
    // The sum is taken in 64 bits so that a huge count cannot overflow and slip past the check.
    // With offset 12 and count 2 the directory ends at 12 + 2 * 16 = 44, so the file must hold at
    // least 44 bytes. Passing this also bounds the allocation below by the file's size.
    if (count < 0 || offset < 0 || offset + static_cast<int64_t>(count) * kEntrySize > file->Size())
        return false;

    // An empty directory is a success with no entries, so no row will match it.
    if (count == 0)
        return true;
    std::vector<uint8_t> raw(static_cast<size_t>(count) * kEntrySize);
    if (!file->Seek(offset, kSeekpointStart) ||
        file->ReadBytes(raw.data(), static_cast<unsigned int>(raw.size())) != raw.size())
        return false;
    entries->resize(count);
    for (int i = 0; i < count; ++i)
    {
        const uint8_t *bytes = raw.data() + i * kEntrySize;
        (*entries)[i].position = ReadLittleInt32(bytes);
        (*entries)[i].size = ReadLittleInt32(bytes + 4);
        std::memcpy((*entries)[i].name, bytes + 8, kNameLength);
    }
    return true;
}

// An ENDOOM of exactly 4000 bytes showing one of the Chex Quest texts.
bool IsChexEndoom(File *file, const DirectoryEntry &entry)
{
    if (entry.size != kEndoomSize || entry.position < 0 ||
        static_cast<int64_t>(entry.position) + kEndoomSize > file->Size())
        return false;
    uint8_t screen[kEndoomSize];
    if (!file->Seek(entry.position, kSeekpointStart) ||
        file->ReadBytes(screen, kEndoomSize) != static_cast<unsigned int>(kEndoomSize))
        return false;
    for (const EndoomText &shown : kChexEndoomTexts)
    {
        const int length = static_cast<int>(std::strlen(shown.text));
        bool matches = true;
        // Each screen cell is a character byte followed by its attribute, so the step of two
        // ignores colours: for offset 1174 the letters are read at 1174, 1176, 1178 and so on.
        for (int i = 0; i < length && matches; ++i)
            matches = screen[shown.offset + 2 * i] == static_cast<uint8_t>(shown.text[i]);
        if (matches)
            return true;
    }
    return false;
}

// Walks the directory once and remembers each lump as it turns up, so their order in the WAD does
// not matter.
bool RowMatches(File *file, const GameCheck &row, const std::vector<DirectoryEntry> &entries)
{
    const bool is_endoom = std::strcmp(row.unique_lumps[0], "ENDOOM") == 0;
    const bool is_custom = std::strcmp(row.unique_lumps[0], "MORVGAME") == 0;
    bool found1 = false;
    bool found2 = false;
    for (const DirectoryEntry &entry : entries)
    {
        if (NameIs(entry, row.unique_lumps[0]))
        {
            // The custom row names the same lump twice; one entry is enough.
            if (is_custom)
                return true;
            if (is_endoom)
            {
                if (entry.size != kEndoomSize)
                    continue;
                // Once one ENDOOM has matched, the short circuit saves reading any further ones.
                found1 = found1 || IsChexEndoom(file, entry);
            }
            else
            {
                found1 = true;
            }
        }
        if (NameIs(entry, row.unique_lumps[1]))
            found2 = true;
        if (found1 && found2)
            return true;
    }
    return false;
}
}  // namespace

int CheckForUniqueGameLumps(File *file)
{
    if (file == nullptr)
    {
        PrintWarning("CheckForUniqueGameLumps: Received null file_c pointer!\n");
        return -1;
    }
    bool is_iwad = false;
    std::vector<DirectoryEntry> entries;
    int result = -1;
    if (ReadDirectory(file, &is_iwad, &entries))
    {
        // Stops at the first match: a WAD with BFGGA0, SHOTA0, E1M1 and E2M1 fits row 14 (Doom)
        // and row 16 (Doom Demo), and gives 14.
        for (int row = 0; row < kTotalGameChecks && result < 0; ++row)
        {
            if (!is_iwad && !MayComeAsPwad(game_checks[row]))
                continue;
            if (RowMatches(file, game_checks[row], entries))
                result = row;
        }
    }
    // Reached after a failed directory read too, so the position is reset whatever the result.
    file->Seek(0, kSeekpointStart);
    return result;
}
