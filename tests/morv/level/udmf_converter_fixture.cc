/*
 * Walks binary map lumps as fixed-size little-endian records and prints each record as a block of
 * UDMF text; it can also read such lumps out of a WAD and wrap finished text in lumps again. A
 * caller reads the maps, converts each one's lumps and packs the text under the map's name.
 * Sidedef text is gathered in a string of its own while the lines are walked, because a line's
 * side numbers are positions in that list. The functions share no state, and an incomplete record
 * at the end of the walked lumps is ignored.
 */
#include "morv/level/udmf_converter.h"

#include <cstdint>
#include <cstring>

#include "morv/images/image_test_support.h"

namespace
{
// Both bytes pass through uint8_t, since a plain char of 0x80 or more would be sign-extended and
// spoil the other half. The bytes FF FF give -1, and 00 80 gives -32768. The index at + 1 must lie
// inside the string.
int Signed16(const std::string &bytes, size_t at)
{
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// For indices and flag words, where the top bit is no sign: FF FF gives 65535 here, not -1.
int Unsigned16(const std::string &bytes, size_t at)
{
    return static_cast<uint16_t>(Signed16(bytes, at));
}

// An 8-byte name as a quoted string.
std::string QuotedName(const std::string &bytes, size_t at)
{
    // A name that fills its eight bytes has no terminator, so the length is capped at 8; a shorter
    // one ends at its first zero byte.
    std::string name(bytes.data() + at, strnlen(bytes.data() + at, 8));
    std::string quoted = "\"";
    for (char c : name)
    {
        // A bare quote or backslash inside the name would end or alter the quoted string.
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The value is written as it stands, so strings must arrive quoted, and numbers and booleans bare.
void Key(std::string *text, const char *key, const std::string &value)
{
    *text += "  ";
    *text += key;
    *text += " = " + value + ";\n";
}

void Key(std::string *text, const char *key, int value)
{
    Key(text, key, std::to_string(value));
}

// A clear bit writes nothing, not even "= false". The same bit may be listed twice and then writes
// both keys.
void FlagKeys(std::string *text, int bits, const std::vector<std::pair<int, const char *>> &keys)
{
    for (const auto &flag : keys)
        if ((bits & flag.first) != 0)
            Key(text, flag.second, "true");
}

void WriteSidedef(std::string *text, const std::string &sidedefs, int number)
{
    // Sidedef 2 starts at byte 60.
    const size_t at = static_cast<size_t>(number) * 30;
    *text += "sidedef\n{\n";
    Key(text, "offsetx", Signed16(sidedefs, at));
    Key(text, "offsety", Signed16(sidedefs, at + 2));
    Key(text, "texturetop", QuotedName(sidedefs, at + 4));
    // The record stores the lower texture before the middle one.
    Key(text, "texturebottom", QuotedName(sidedefs, at + 12));
    Key(text, "texturemiddle", QuotedName(sidedefs, at + 20));
    Key(text, "sector", Signed16(sidedefs, at + 28));
    *text += "}\n";
}
}  // namespace

std::string ConvertToTextmap(const DoomMapLumps &map, const std::string &name_space)
{
    std::string text = "namespace = \"" + name_space + "\";\n";
    for (size_t at = 0; at + 10 <= map.things.size(); at += 10)
    {
        text += "thing\n{\n";
        Key(&text, "x", Signed16(map.things, at));
        Key(&text, "y", Signed16(map.things, at + 2));
        Key(&text, "angle", Signed16(map.things, at + 4));
        Key(&text, "type", Unsigned16(map.things, at + 6));
        // Options 0x0017 give skill1 to skill5, then dm and coop but not single.
        const int options = Unsigned16(map.things, at + 8);
        FlagKeys(&text, options,
                 {{0x0001, "skill1"}, {0x0001, "skill2"}, {0x0002, "skill3"}, {0x0004, "skill4"},
                  {0x0004, "skill5"}, {0x0008, "ambush"}, {0x0080, "friend"}});
        // The mode bits say where a thing is left out, the UDMF keys where it appears, hence the
        // inversion.
        FlagKeys(&text, ~options, {{0x0010, "single"}, {0x0020, "dm"}, {0x0040, "coop"}});
        text += "}\n";
    }
    for (size_t at = 0; at + 4 <= map.vertexes.size(); at += 4)
    {
        text += "vertex\n{\n";
        Key(&text, "x", Signed16(map.vertexes, at));
        Key(&text, "y", Signed16(map.vertexes, at + 2));
        text += "}\n";
    }
    // The sidedef blocks follow the lines' sides in line order.
    std::string sidedef_blocks;
    // The number of the next sidedef block. It must rise together with each WriteSidedef call: a
    // one-sided line followed by a two-sided one gets 0, then 1 and 2.
    int side_number = 0;
    for (size_t at = 0; at + 14 <= map.linedefs.size(); at += 14)
    {
        text += "linedef\n{\n";
        Key(&text, "v1", Unsigned16(map.linedefs, at));
        Key(&text, "v2", Unsigned16(map.linedefs, at + 2));
        FlagKeys(&text, Unsigned16(map.linedefs, at + 4),
                 {{0x0001, "blocking"}, {0x0002, "blockmonsters"}, {0x0004, "twosided"},
                  {0x0008, "dontpegtop"}, {0x0010, "dontpegbottom"}, {0x0020, "secret"},
                  {0x0040, "blocksound"}, {0x0080, "dontdraw"}, {0x0100, "mapped"},
                  {0x0200, "passuse"}});
        if (const int special = Signed16(map.linedefs, at + 6))
            Key(&text, "special", special);
        if (const int tag = Signed16(map.linedefs, at + 8))
            Key(&text, "id", tag);
        const int right = Unsigned16(map.linedefs, at + 10);
        const int left = Unsigned16(map.linedefs, at + 12);
        // 0xFFFF marks an absent side; the comparison works because both numbers were read
        // unsigned.
        if (right != 0xFFFF)
        {
            Key(&text, "sidefront", side_number++);
            WriteSidedef(&sidedef_blocks, map.sidedefs, right);
        }
        if (left != 0xFFFF)
        {
            Key(&text, "sideback", side_number++);
            WriteSidedef(&sidedef_blocks, map.sidedefs, left);
        }
        text += "}\n";
    }
    text += sidedef_blocks;
    for (size_t at = 0; at + 26 <= map.sectors.size(); at += 26)
    {
        text += "sector\n{\n";
        Key(&text, "heightfloor", Signed16(map.sectors, at));
        Key(&text, "heightceiling", Signed16(map.sectors, at + 2));
        Key(&text, "texturefloor", QuotedName(map.sectors, at + 4));
        Key(&text, "textureceiling", QuotedName(map.sectors, at + 12));
        Key(&text, "lightlevel", Signed16(map.sectors, at + 20));
        if (const int special = Signed16(map.sectors, at + 22))
            Key(&text, "special", special);
        if (const int tag = Signed16(map.sectors, at + 24))
            Key(&text, "id", tag);
        text += "}\n";
    }
    return text;
}

std::vector<FixtureLump> UdmfMapLumps(const std::string &name, const std::string &textmap)
{
    return {{name, ""}, {"TEXTMAP", textmap}, {"ENDMAP", ""}};
}

std::vector<NamedMap> ReadDoomMaps(const TestWad &wad)
{
    std::vector<NamedMap> maps;
    // Written as a sum because size() - 5 would wrap around on a WAD of fewer than five lumps.
    for (size_t i = 0; i + 5 < wad.lumps.size(); i++)
    {
        if (wad.lumps[i + 1].name != "THINGS")
            continue;
        NamedMap map;
        map.name = wad.lumps[i].name;
        // A Doom map has at most ten lumps after its marker, THINGS to BLOCKMAP.
        for (size_t j = i + 1; j < wad.lumps.size() && j <= i + 10; j++)
        {
            const std::string &lump = wad.lumps[j].name;
            std::string *const into = lump == "THINGS"     ? &map.lumps.things
                                      : lump == "LINEDEFS" ? &map.lumps.linedefs
                                      : lump == "SIDEDEFS" ? &map.lumps.sidedefs
                                      : lump == "VERTEXES" ? &map.lumps.vertexes
                                      : lump == "SECTORS"  ? &map.lumps.sectors
                                                           : nullptr;
            if (into != nullptr)
                *into = wad.Data(wad.lumps[j]);
        }
        maps.push_back(map);
    }
    return maps;
}
