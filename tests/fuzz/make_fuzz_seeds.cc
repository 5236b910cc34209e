// Writes the generated seeds of the fuzz targets: small inputs of every kind each reader
// takes, from the definitions package and from the fixtures of the engine tests.
//   make_fuzz_seeds CORPUS_FOLDER   (make fuzz-seeds passes tests/fuzz/corpus)
// Every file it writes is named "seed-..."; the regression cases beside them are left alone.

#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kri/message.h"
#include "kxp/it_song.h"
#include "kxp/module_writer.h"
#include "morv/core/configuration.h"
#include "morv/core/console_variable.h"
#include "morv/core/directories.h"
#include "morv/data/texture_lump_bytes.h"
#include "morv/data_file_fixture.h"
#include "morv/flow/savegame_toy_records.h"
#include "morv/render/model_file_writer.h"
#include "morv/sound/encoded_audio.h"
#include "morv/sound/midi_sequencer/midi_test_support.h"
#include "morv/test_support.h"
#include "node_builder_run.h"
#include "savegame_raw_chunks.h"
#include "vxbsp/synthetic_wad.h"

namespace
{
// Generates starting inputs for the fuzz targets by building each one in memory, or through a
// temporary file, and storing its bytes in the folder of the target that reads it. The normal run
// sets the shared root folder in main and then calls one writer per input family; those writers
// hand finished bytes to WriteSeed, which joins the root, the target and the name. The root must
// therefore be set before the first writer runs. A second mode, chosen by a flag, never sets the
// root: it extracts lumps from installed WADs and writes intact and damaged copies to a folder of
// its own. Where a seed depends on an external encoder that fails, that seed is left out and the
// run goes on.
std::string corpus;

void WriteSeed(const std::string &target, const std::string &name, const std::string &bytes)
{
    // mkdir makes one level only, so the corpus folder must exist by now and neither target nor
    // name may bring in further folders. Its result is ignored because the folder is normally
    // there already from an earlier seed of the same target.
    const std::string folder = corpus + "/" + target;
    mkdir(folder.c_str(), 0755);
    WriteTextFile(folder + "/seed-" + name, bytes);
}

std::string AsText(const std::vector<uint8_t> &bytes)
{
    // The iterator pair copies by length, so zero bytes inside binary data survive. Going through
    // a C string would end the seed at the first zero.
    return std::string(bytes.begin(), bytes.end());
}

std::string DefinitionText(const std::string &file_name)
{
    // MORV_SOURCE_DIR is fixed when the tool is built, so the source tree must still be at that
    // place when it runs.
    return ReadTextFile(std::string(MORV_SOURCE_DIR) + "/morv_defs/" + file_name);
}

// ---- DDF: every definitions file, cut into texts of a few entries ---------------------------

constexpr int kEntriesPerSeed = 3;
// Together with the three entries per seed this caps a file at 18 entries in the corpus, however
// long it is.
constexpr int kSeedsPerFile = 6;

// Splits one definitions file at the line starts that open an entry with "[", then writes up to
// six evenly spread samples of three neighbouring entries. Each seed opens with a line holding the
// file name, the same first line the hand-written "directives" seed carries, so keep it when
// changing the layout.
void WriteDefinitionSeeds(const std::string &file_name)
{
    const std::string text = DefinitionText(file_name);
    // The head (comments, directives and the tag) goes before every piece.
    const size_t first_entry = text.find("\n[");
    // Without an entry at a line start there is nothing to cut, so the whole file becomes one seed
    // under the bare file name, without a piece number.
    if (first_entry == std::string::npos)
    {
        WriteSeed("ddf", file_name, file_name + "\n" + text);
        return;
    }
    // first_entry is the position of the newline before the bracket. Adding one keeps that newline
    // in the head and makes the first entry begin exactly at its "[".
    const std::string head = text.substr(0, first_entry + 1);
    std::vector<std::string> entries;
    size_t start = first_entry + 1;
    // start sits on a "[", so the search for a newline and bracket can only find a later entry,
    // and every round moves forward. In "[A]\nx\n[B]\ny\n" the first hit is the newline at 5,
    // which gives end 6: the first entry is "[A]\nx\n" and the second starts at "[B]". The last
    // entry runs to the end of the text.
    while (start < text.size())
    {
        const size_t next = text.find("\n[", start);
        const size_t end = next == std::string::npos ? text.size() : next + 1;
        entries.push_back(text.substr(start, end - start));
        start = end;
    }
    // The step spreads the samples over a long file and never drops below three, which would make
    // neighbouring seeds overlap. With 60 entries it is 10, so the seeds start at 0, 10, 20, 30,
    // 40 and 50. With 10 entries 10 / 6 is 1, the step becomes 3, and the starts are 0, 3, 6 and
    // 9, the last seed holding a single entry.
    const size_t step = std::max<size_t>(kEntriesPerSeed, entries.size() / kSeedsPerFile);
    // The limit on piece is needed because the division rounds down: 65 entries also give step 10,
    // and a seventh seed would otherwise start at 60.
    for (size_t first = 0, piece = 0; first < entries.size() && piece < kSeedsPerFile;
         first += step, ++piece)
    {
        std::string seed = file_name + "\n" + head;
        for (size_t e = first; e < entries.size() && e < first + kEntriesPerSeed; ++e)
            seed += entries[e];
        WriteSeed("ddf", file_name + "-" + std::to_string(piece), seed);
    }
}

void WriteDdfSeeds()
{
    for (const char *file :
         {"anims.ddf", "attacks.ddf", "colmap.ddf", "flats.ddf", "fonts.ddf", "games.ddf",
          "images.ddf", "language.ldf", "levels.ddf", "lines.ddf", "playlist.ddf", "sectors.ddf",
          "sounds.ddf", "styles.ddf", "switch.ddf", "things.ddf", "weapons.ddf"})
        WriteDefinitionSeeds(file);
    // The reader's directives and escapes in one text.
    WriteSeed("ddf", "directives",
              "things.ddf\n<THINGS>\n#DEFINE HEALTHY 100\n#VERSION 1.0\n"
              "[TEST:9000]\nSPAWNHEALTH = HEALTHY;\nRADIUS = 16;\nHEIGHT = 56;\n"
              "SPECIAL = SOLID, SHOOTABLE;\nPALETTE_REMAP = PLAYER_GREEN;\n"
              "STATES(IDLE) = PLAY:A:-1:NORMAL:NOTHING;\n"
              "[++TEST]\nSPEED = 8;\n// comment\n\"quoted \\\" text\";\n");
}

// ---- Levels: the node tests' rooms as Doom-format WADs, and a UDMF level ------------------

void WriteLevelSeeds()
{
    WriteSeed("node_builder", "triangle",
              AsText(synthetic::BuildWad(synthetic::LevelLumps(synthetic::TriangleRoom()))));
    WriteSeed("node_builder", "l-shape",
              AsText(synthetic::BuildWad(synthetic::LevelLumps(synthetic::LShapedRoom()))));
    // Joins two levels into one WAD. The second one's name is changed before LevelLumps is called,
    // because the level marker among those lumps carries the name; a change made afterwards would
    // leave the old marker in the list.
    std::vector<synthetic::Lump> two_levels = synthetic::LevelLumps(synthetic::RowOfRooms(3));
    synthetic::Level second = synthetic::TriangleRoom();
    second.name = "MAP02";
    for (const synthetic::Lump &lump : synthetic::LevelLumps(second))
        two_levels.push_back(lump);
    WriteSeed("node_builder", "two-levels", AsText(synthetic::BuildWad(two_levels)));
    // The same room text goes to three targets in two shapes. The node builder seed is a complete
    // WAD, while the textmap and udmf_level seeds are the bare text: the textmap target adds the
    // MAP01 and ENDMAP markers itself, and the level loader's target assigns its input straight to
    // udmf_text. Wrapping those two as well would feed WAD bytes to a text reader.
    WriteSeed("node_builder", "udmf",
              BuildWad("PWAD", {{"MAP01", ""}, {"TEXTMAP", synthetic::kUdmfRoom}, {"ENDMAP", ""}}));
    WriteSeed("textmap", "room", synthetic::kUdmfRoom);
    WriteSeed("udmf_level", "room", synthetic::kUdmfRoom);
    WriteSeed("textmap", "annotated",
              std::string("namespace = \"doom\";\n/*meta:TEXTMAP:40*/\n") + synthetic::kUdmfRoom);
}

// A Doom-format level as the doom_level target takes it: the five lengths, then THINGS (one
// player start and one imp, 16 units in from the first vertex), LINEDEFS, SIDEDEFS, VERTEXES
// and SECTORS.
std::string DoomLevelSeed(const synthetic::Level &level)
{
    // Collects the level's lumps without its marker, which is the one lump named like the level.
    // What is left keeps the order in which LevelLumps gives it, and both loops at the end rely on
    // that order.
    std::vector<std::string> lumps;
    for (const synthetic::Lump &lump : synthetic::LevelLumps(level))
        if (lump.name != level.name)
            lumps.push_back(AsText(lump.data));
    const int x = level.vertices[0].x + 16, y = level.vertices[0].y + 16;
    std::string things;
    // Each thing is five 16-bit values, low byte first: x, y, angle 90, type and options 7. Type
    // 3001 is 0x0BB9 and becomes the bytes B9 0B. Two things make 20 bytes.
    for (const int type : {1, 3001})
        for (const int value : {x, y, 90, type, 7})
            things += static_cast<char>(value & 0xFF), things += static_cast<char>((value >> 8) & 0xFF);
    // Replaces the first lump after the marker, so THINGS has to come first in what LevelLumps
    // returns.
    lumps[0] = things;
    std::string seed;
    // All the lengths come before any data, in two bytes each: the 20 bytes of THINGS are written
    // as 14 00. A length has only 16 bits here, so a lump must stay below 65536 bytes for the seed
    // to describe itself correctly.
    for (const std::string &lump : lumps)
        seed += static_cast<char>(lump.size() & 0xFF), seed += static_cast<char>(lump.size() >> 8);
    for (const std::string &lump : lumps)
        seed += lump;
    return seed;
}

void WriteDoomLevelSeeds()
{
    WriteSeed("doom_level", "triangle", DoomLevelSeed(synthetic::TriangleRoom()));
    WriteSeed("doom_level", "l-shape", DoomLevelSeed(synthetic::LShapedRoom()));
    WriteSeed("doom_level", "row-of-rooms", DoomLevelSeed(synthetic::RowOfRooms(3)));
}

// ---- WADs: namespaces, special lumps, definitions and scripts -----------------------------

void WriteWadSeeds()
{
    // Starts from a complete level and appends the other lumps, so one seed takes the directory
    // reader through a map, several namespaces with their start and end markers, palettes,
    // definitions and scripts. Lumps with zero bytes are built with an explicit length: PNAMES is
    // 12 bytes, a four-byte count of 1 and one name padded to eight, and a plain literal would
    // stop after its first byte.
    std::vector<FixtureLump> lumps = SquareRoomLevel("MAP01");
    const std::vector<FixtureLump> rest = {
        {"PLAYPAL", std::string(768, '\x10')},
        {"PNAMES", std::string("\x01\0\0\0WALL1\0\0\0", 12)},
        {"TEXTURE1", std::string(8, '\0')},
        {"S_START", ""},
        {"TROOA1", PatternBytes(40)},
        {"TROOB1", "b"},
        {"S_END", ""},
        {"F_START", ""},
        {"FLOOR1", std::string(4096, 'f')},
        {"F_END", ""},
        {"P_START", ""},
        {"WALL1", PatternBytes(20)},
        {"P_END", ""},
        {"C_START", ""},
        {"COLMAP1", std::string(256, 'c')},
        {"C_END", ""},
        {"TX_START", ""},
        {"TXONE", "tx"},
        {"TX_END", ""},
        {"HI_START", ""},
        {"HIONE", "hi"},
        {"HI_END", ""},
        {"DDFTHING", "<THINGS>\n[IMP:3001]\nSPAWNHEALTH = 60;\n"},
        {"DDFLINE", "<LINES>\n[1]\nTYPE = MANUAL;\n"},
        {"COALHUDS", "// hud"},
        {"LUAHUDS", "-- hud"},
        {"DEHACKED", "Patch File for DeHackEd v3.0\n"},
        {"UMAPINFO", "MAP MAP01 { levelname = \"One\" }"},
        {"ANIMATED", std::string(23, '\xFF')},
        {"S_SKIN", "name = marine"},
    };
    lumps.insert(lumps.end(), rest.begin(), rest.end());
    WriteSeed("wad_directory", "everything", BuildWad("PWAD", lumps));
    WriteSeed("wad_directory", "iwad", BuildWad("IWAD", {{"FREEDOOM", "f"}, {"MAP01", "m"}}));
    // Two namespaces are opened and neither is closed, with a lump between them, so the directory
    // ends while the reader is still inside one.
    WriteSeed("wad_directory", "unclosed-namespace",
              BuildWad("PWAD", {{"FF_START", ""}, {"FLOOR2", "x"}, {"SS_START", ""}}));
    WriteSeed("wad_directory", "empty", BuildWad("PWAD", {}));
}

// ---- Packages: zip archives as mods bring them --------------------------------------------

void WritePackageSeed(const std::string &name, const std::vector<FixtureMember> &members)
{
    // WriteZip takes a path, so the archive goes through a file in a temporary folder and is read
    // back as bytes. The member's file name doubles as the seed name, which keeps the .pk3 ending
    // in the corpus.
    TemporaryFolder folder;
    const std::string path = folder.Join(name);
    WriteZip(path, members);
    WriteSeed("package", name, ReadTextFile(path));
}

void WritePackageSeeds()
{
    // The level WAD becomes a member of the first package, so that seed also leads from the
    // archive reader into a WAD inside the archive. The same package holds a folder entry without
    // data ("graphics/"), nested paths and a name without an extension.
    const std::string wad = BuildWad("PWAD", SquareRoomLevel("MAP01"));
    WritePackageSeed("mod.pk3", {{"things.ddf", "<THINGS>\n[IMP:3001]\nSPAWNHEALTH = 60;\n"},
                                 {"ddf/lines.ddf", "<LINES>\n[1]\nTYPE = MANUAL;\n"},
                                 {"coal_hud.mq", "// hud"},
                                 {"scripts/morv_hud.lua", "-- hud"},
                                 {"maps/map01.wad", wad},
                                 {"graphics/", ""},
                                 {"graphics/title.png", PatternBytes(64)},
                                 {"sprites/a/TROOA1.png", "sprite"},
                                 {"README", "no extension"}});
    WritePackageSeed("game.pk3",
                     {{"game.wad", BuildWad("IWAD", {{"FREEDOOM", "f"}, {"MAP01", ""}})},
                      {"COALHUDS.txt", "// coal"}});
    WritePackageSeed("single.pk3", {{"sounds.ddf", "<SOUNDS>\n[JUMP]\nLUMP_NAME = \"DSJUMP\";\n"}});
}

// ---- Tokenizer and configuration ----------------------------------------------------------

void WriteTextSeeds()
{
    WriteSeed("tokenizer", "textmap", synthetic::kUdmfRoom);
    // Puts the longer operators beside their prefixes, such as "<<=" next to "<<", and number
    // forms in octal, hexadecimal and with exponents. The line ends are mixed on purpose: "\r\n"
    // is followed by a lone "\r" before the meta comment.
    WriteSeed("tokenizer", "tokens",
              "ident _x9 \"str\\n\\t\\\"q\\\\\" 12 -3 017 0x1F 1.5 .5 2e10 true FALSE\n"
              "&& || == != >= <= << >> ++ -- -> :: ## += -= *= /= %= <<= >>= &= |= ^= ... /* */\n"
              "// comment\r\n\r/*meta:other.txt:77*/ next; rest of line\n{ } ( ) ; , = + - * /\n");
    // The byte-order mark is a literal of its own because a hexadecimal escape takes every hex
    // digit after it: written as one literal, the "a" that follows would become part of the last
    // escape. The text ends inside a string of comment openings, the last one never closed.
    WriteSeed("tokenizer", "comments",
              "\xEF\xBB\xBF"
              "a /* b\r\n c */ d // e /* f\n*/ g\n/*meta:x.txt:9*/ h \"/* s */\" /* open\n i");

    // The configuration writer's own output, every archived variable and table row.
    TemporaryFolder folder;
    SortConsoleVariables();
    ResetDefaults();
    // configuration_file is a shared setting that WriteDefaults writes to, so it has to point into
    // the temporary folder before that call. The next line reads the result back through the same
    // variable.
    configuration_file = folder.Join("morvane.cfg");
    WriteDefaults();
    WriteSeed("configuration", "written", ReadTextFile(configuration_file));
    WriteSeed("configuration", "old-version",
              "#VERSION 5\n/r_fov\t\"90\"\nscreenwidth\t\t640\nkey_fire\t\t0x1D\nbad value\n");
}
}  // namespace

// Toy savegames as the savegame tests write them: empty, and with records of every kind
// (stored as written, and stored raw).
void WriteSavegameSeeds()
{
    // The scratch savegame lies in the corpus root rather than in a target's folder, and each save
    // overwrites it. It is read back right after each successful write and deleted at the end, so
    // only the copies made by WriteSeed stay.
    const std::string path = corpus + "/savegame-seed.msv";
    // The toy world is shared state, so it is reset before the first save, which gives the "empty"
    // seed, and filled only afterwards. Swapping those steps would make both seeds carry records.
    LinkToyDefinitions();
    ResetToyWorld();
    // A save that fails produces no seed; the run continues with the next one.
    if (WriteToySavegame(path))
        WriteSeed("savegame", "empty", ReadTextFile(path));
    toy_world.players.resize(2);
    toy_world.players[1].health = 100;
    toy_world.players[1].weapons[3].ammo = 50;
    toy_world.sliders.resize(2);
    toy_world.planes.resize(1);
    toy_world.planes[0].speed = 2.5f;
    if (WriteToySavegame(path))
    {
        const std::string records = ReadTextFile(path);
        WriteSeed("savegame", "records", records);
        // The same stored raw: its mutations reach the readers behind the zlib streams.
        WriteSeed("savegame", "records-raw",
                  SavegameWithRawChunks(reinterpret_cast<const uint8_t *>(records.data()),
                                        records.size()));
    }
    // Puts the shared toy world back to its starting state, so the players, sliders and planes
    // added above do not reach code that runs later.
    ResetToyWorld();
    std::remove(path.c_str());
}

// ---- Image files: each format the image code detects, small and with varied pixels ----------

void AppendBytes(void *context, void *data, int size)
{
    // The image writer hands over its output through this callback, possibly in several pieces, so
    // the bytes are appended. The context must be a std::string that is empty when the picture
    // starts.
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), size);
}

// A 12 x 9 picture of `channels` channels whose every pixel differs.
std::vector<uint8_t> SeedPixels(int channels)
{
    // Pixels are interleaved, row after row, so the result has 108 bytes per channel. The sum can
    // pass 255 and the cast keeps its low byte: x 11, y 8, channel 0 gives 231 + 104 = 335, stored
    // as 79.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 12; x++)
            for (int c = 0; c < channels; c++)
                pixels.push_back(static_cast<uint8_t>(x * 21 + y * 13 + c * 70));
    return pixels;
}

void WriteImageSeeds()
{
    // The three strings are declared inside the loop because AppendBytes only adds to them;
    // declared outside, each file would start with the bytes of the previous channel count.
    for (const int channels : {1, 2, 3, 4})
    {
        const std::vector<uint8_t> pixels = SeedPixels(channels);
        std::string png, tga, rle_tga;
        stbi_write_png_to_func(AppendBytes, &png, 12, 9, channels, pixels.data(), 12 * channels);
        // The run-length switch is a global of the image writer, not an argument, so it has to be
        // set before each of the two calls. It stays at 1 after the loop.
        stbi_write_tga_with_rle = 0;
        stbi_write_tga_to_func(AppendBytes, &tga, 12, 9, channels, pixels.data());
        stbi_write_tga_with_rle = 1;
        stbi_write_tga_to_func(AppendBytes, &rle_tga, 12, 9, channels, pixels.data());
        const std::string suffix = std::to_string(channels);
        WriteSeed("image_files", "png-" + suffix, png);
        WriteSeed("image_files", "tga-" + suffix, tga);
        WriteSeed("image_files", "tga-rle-" + suffix, rle_tga);
    }
    std::string jpeg;
    const std::vector<uint8_t> rgb = SeedPixels(3);
    stbi_write_jpg_to_func(AppendBytes, &jpeg, 12, 9, 3, rgb.data(), 90);
    WriteSeed("image_files", "jpeg", jpeg);

    // A Doom patch 3 wide and 2 high: header, column table, then one post per column.
    std::string patch = std::string("\x03\x00\x02\x00\x01\x00\x02\x00", 8);
    // The header has 8 bytes and the table three 4-byte offsets, so the first column's data starts
    // at 8 + 12 = 20. Each column takes 7 bytes, which gives the offsets 20, 27 and 34. A change
    // to the width or to the post below has to change both numbers.
    for (int column = 0; column < 3; column++)
        patch += std::string{static_cast<char>(20 + column * 7), 0, 0, 0};
    // One post: top row 0, length 2, a padding byte, the pixels 10 and 20, another padding byte,
    // and FF to end the column. The explicit length of 7 is required because the literal begins
    // with a zero byte.
    for (int column = 0; column < 3; column++)
        patch += std::string("\x00\x02\x00\x10\x20\x00\xFF", 7);
    WriteSeed("image_files", "doom-patch", patch);
    // Only the signature is real; the zeros after it give a GIF with no size and no picture data.
    WriteSeed("image_files", "gif", "GIF89a" + std::string(26, '\0'));
}

// ---- RTS: scripts of every block and property form, the music-changer text ----------------

void WriteRtsSeeds()
{
    // The first byte is the switches byte of the target (0: neither strict nor quiet).
    const std::string none(1, '\0');
    // The switches byte is added as a std::string of length one. A literal starting with a zero
    // would count as empty in this concatenation, and the first letter of the script would then be
    // taken for the switches.
    WriteSeed("rts", "properties",
              none +
                  "#DEFINE SPOT 128\n#VERSION 1\nSTART_MAP map01\n"
                  "  RADIUS_TRIGGER SPOT 0 64 0 128\n    NAME door\n    TAG boss12\n"
                  "    WHEN_APPEAR 1-3\n    WHEN_PLAYER_NUM 1 4\n    NET_MODE SP\n"
                  "    TAGGED_REPEATABLE 3 2.5\n    TAGGED_USE\n    TAGGED_INDEPENDENT\n"
                  "    TAGGED_IMMEDIATE\n    TAGGED_DISABLED\n    TAGGED_PLAYER_SPECIFIC\n"
                  "    TAGGED_PATH next\n    PATH_EVENT walk:3\n    ONDEATH ZOMBIEMAN 2\n"
                  "    ONDEATH 3004\n    ONHEIGHT 0 64\n    ONCEILINGHEIGHT 0 64 3\n"
                  "    ONCONDITION HEALTH(50)\n    WAIT 5T\n    LABEL top\n    WAIT maxt\n"
                  "  END_RADIUS_TRIGGER\n"
                  "  RECT_TRIGGER 0 0 64 64 10 9.5\n    TAG 12\n  END_RADIUS_TRIGGER\n"
                  "  SECTOR_TRIGGER_TAG 7\n  END_SECTOR_TRIGGER\nEND_MAP\n");
    WriteSeed("rts", "music-changer",
              none +
                  "START_MAP MAP01\n  SECTOR_TRIGGER_INDEX 5\n    TAGGED_INDEPENDENT\n"
                  "    TAGGED_REPEATABLE\n    WAIT 30T\n    CHANGE_MUSIC 3\n    RETRIGGER\n"
                  "  END_SECTOR_TRIGGER\nEND_MAP\n\n");
    // Script text that is awkward to split: a semicolon and slashes inside quotes, a backslash
    // that continues the line before a "\r\n", nested and unbalanced brackets, and clearing
    // directives after the last block.
    WriteSeed("rts", "text-forms",
              none +
                  "START_MAP a\r\n  RADIUS_TRIGGER 0 0 -1\r\n    TIP \"a ; b // c\" 3 \\\r\n"
                  "      TRUE\n    JUMP_ON (x (y) z) a)b\n  END_RADIUS_TRIGGER ; done\nEND_MAP"
                  "\n#CLEAR_MAP MAP01\n#CLEAR_MAP ALL\n#CLEARALL\n");
    // The only script seed here whose switches byte is 1 instead of 0. Its rectangle has the
    // corners in falling order, and both the trigger and the map are left open.
    WriteSeed("rts", "strict-problem",
              std::string(1, '\1') + "START_MAP a\n  RECT_TRIGGER 10 10 0 0\n  FOO\n");
    // Every action command, with the words at the edges of what it accepts.
    WriteSeed("rts", "actions",
              none +
                  "START_MAP MAP01\n  RADIUS_TRIGGER 0 0 -1 0 64\n    TAGGED_INDEPENDENT\n"
                  "    TIP \"a\\nb\" 2 TRUE 0.5\n    TIP_LDF HELLO\n    TIP_GRAPHIC M_DOOM 3T\n"
                  "    TIP_SLOT 45\n    TIP_SET_POS 50% -10% 1\n    TIP_SET_COLOUR #FF0000 2\n"
                  "    TIP_SET_TRANS 100% 2\n    TIP_SET_ALIGN CENTRE\n    TIP_SET_ALIGN up\n"
                  "    SPAWNTHING IMP 128 256 90 16 45\n    SPAWNTHING_AMBUSH 3001 ANGLE=-720\n"
                  "    SPAWNTHING_FLASH IMP X=10 Y=20 Z=0 TAG=5 ANGLE=40000 SLOPE=1 WHEN=DM\n"
                  "    DAMAGE_MONSTERS ANY 100\n    DAMAGE_MONSTERS 3004 100 TAG=7\n"
                  "    THING_EVENT IMP pain:2 TAG=3\n    REPLACE_THING 3001 IMP\n"
                  "    WAIT_UNTIL_DEAD a b c d e f g h i j\n    HEALPLAYER 200 200\n"
                  "    GIVEARMOUR RED 0 0\n    DAMAGEPLAYER -5\n    GIVE_BENEFIT SHELLS(20)\n"
                  "    LOSE_BENEFIT HEALTH(10)\n    TELEPORT_TO_START\n    SWITCH_WEAPON PISTOL\n"
                  "    REPLACE_WEAPON PISTOL CHAINGUN\n    WEAPON_EVENT PISTOL READY:100000\n"
                  "    PLAYSOUND DSPISTOL 1 2 3\n    PLAYSOUND_BOSSMAN DSPISTOL\n    KILLSOUND\n"
                  "    CHANGE_MUSIC 0\n    PLAY_MOVIE intro\n    EXITLEVEL maxt\n    SECRETEXIT\n"
                  "    GOTOMAP MAP05 SKIP_ALL\n    GOTOMAP MAP05 NOW\n    HUB_EXIT MAP02 0\n"
                  "    EXITGAME\n    SKILL 0 TRUE TRUE\n    SKILL 9 FALSE 1\n"
                  "    MOVE_SECTOR -1 -64 FLOOR ABSOLUTE\n    SECTORV 0 8 TRUE\n"
                  "    LIGHT_SECTOR 3 1e30 ABS\n    SECTORL -1 nan\n    FOG_SECTOR 7 SAME CLEAR\n"
                  "    FOG_SECTOR 7 #FF0000 -10%\n    FOG_SECTOR 7 CLEAR 100% ABSOLUTE\n"
                  "    CHANGE_TEX BACK_LOWER 12345678 1 2\n    CHANGE_TEX SKY -\n"
                  "    ACTIVATE_LINETYPE 38 666\n    UNBLOCK_LINES 0\n    BLOCK_LINES -1\n"
                  "    ENABLE_SCRIPT a\n    DISABLE_SCRIPT a\n    ENABLE_TAGGED -12\n"
                  "    DISABLE_TAGGED 99999999999\n    LABEL top\n    JUMP top 0%\n"
                  "    SHOW_MENU \"T\" 1 2 3 4 5 6 7 8 9\n    SHOW_MENU_LDF T\n    MENU_STYLE x\n"
                  "    JUMP_ON MENU a b c d e f g h i\n    SLEEP\n    RETRIGGER\n"
                  "  END_RADIUS_TRIGGER\nEND_MAP\n");
    // The script from the definitions folder, read at run time, so this seed follows changes to
    // that file the next time the tool runs.
    WriteSeed("rts", "shipped", none + DefinitionText("rscript.rts"));
}

void WriteModelSeeds()
{
    WriteSeed("md2_models", "strip", WriteMD2Bytes(SmallMD2()));
    // Both variants start from a fresh SmallMD2. In an MD2 command list a positive count opens a
    // triangle strip and a negative one a fan, so -3 turns the first command into a fan of three
    // vertices while its vertex data stays as it was.
    MD2Fixture fan = SmallMD2();
    fan.commands[0] = -3;
    // MD2 normals are indices into a fixed table of 162 directions, so 200 lies past its end.
    fan.frames[0].vertices[1][3] = 200;  // a normal index to repair
    WriteSeed("md2_models", "fan", WriteMD2Bytes(fan));
    WriteSeed("md3_models", "triangle", WriteMD3Bytes(SmallMD3()));
    MD3Fixture surfaces = SmallMD3();
    surfaces.surfaces = 2;
    WriteSeed("md3_models", "two-surfaces", WriteMD3Bytes(surfaces));
    WriteSeed("mdl_models", "triangle", WriteMDLBytes(SmallMDL()));
    // Adds a second triangle over the same three vertices and a copy of the first skin, so the
    // reader meets more than one of each.
    MDLFixture seam = SmallMDL();
    seam.triangles.push_back({{0, 0, 1, 2}});
    seam.skins.push_back(seam.skins[0]);
    WriteSeed("mdl_models", "seam", WriteMDLBytes(seam));
}

void WriteTextureSeeds()
{
    // One small patch serves several textures. In the texture lists each patch is given as x, y
    // and its index in PNAMES, so index 0 is the first name passed to PatchNamesLump. The
    // "two-sets" seed places patches at negative positions, for example BRICK's at x -2, where two
    // of its four columns fall left of the texture.
    const std::string patch = SolidPatch(4, 4, 7);
    const std::string names = PatchNamesLump({"WALLA", "WALLB"});
    WriteSeed(
        "texture_lumps", "two-sets",
        BuildWad("PWAD", {{"PLAYPAL", std::string(768, '\0')},
                          {"WALLA", patch},
                          {"WALLB", patch},
                          {"PNAMES", names},
                          {"TEXTURE1", TextureLump({{"STONE", 4, 4, {{0, 0, 0}}},
                                                    {"SKY1", 8, 4, {{0, -8, 0}, {4, 0, 1}}}})},
                          {"TEXTURE2", TextureLump({{"BRICK", 8, 8, {{-2, 1, 1}}}})}}));
    // Two different ways for a patch to be missing: index 1 names NOLUMP, which the WAD does not
    // contain, and index 5 lies past the two names in the list. EMPTY has no patches at all.
    WriteSeed("texture_lumps", "missing-patch",
              BuildWad("PWAD", {{"WALLA", patch},
                                {"PNAMES", PatchNamesLump({"WALLA", "NOLUMP"})},
                                {"TEXTURE1", TextureLump({{"GAPPY", 4, 4, {{0, 0, 1}, {0, 0, 5}}},
                                                          {"EMPTY", 4, 4, {}}})}}));
    // Sides past what the renderer takes: refused before anything is composed.
    WriteSeed("texture_lumps", "giant-sky",
              BuildWad("PWAD", {{"WALLA", patch},
                                {"PNAMES", PatchNamesLump({"WALLA"})},
                                {"TEXTURE1", TextureLump({{"SKY1", 8288, 12544, {{0, 0, 0}}},
                                                          {"LONG", 8193, 4, {{0, 0, 0}}},
                                                          {"STONE", 4, 4, {{0, 0, 0}}}})}}));
}

void WriteMusinfoSeeds()
{
    WriteSeed("musinfo", "two-maps", "MAP01\n1 D_RUNNIN\n2 D_STALKS\nMAP02\n1 D_COUNTD\n");
    // Lines that a simple split into words gets wrong: a comment after the map name, a lump name
    // with a folder and a space, track 3 given twice, a quoted name and a hexadecimal track
    // number.
    WriteSeed("musinfo", "token-forms",
              "// tracks\nmap01 // here\n3 music/my song.ogg\n3 D_STALKS\n4 \"quoted\"\n"
              "E9M9\n0x10 D_X\n");
}

void WriteUmapinfoSeeds()
{
    // Gives both forms of the values that can be cleared, a list of strings for intertext and the
    // bare word "clear" for label and intertextsecret, and repeats bossaction within one map. The
    // keywords "map" and "MAP" differ in case.
    WriteSeed("umapinfo", "every-key",
              "map map01 {\n  levelname = \"Hall\" label = clear author = \"Me\"\n"
              "  levelpic = \"CWILV00\" next = \"MAP05\" skytexture = \"SKY3\"\n"
              "  music = \"D_STALKS\" exitpic = \"EXITA\" interbackdrop = \"FLOOR4_8\"\n"
              "  intermusic = \"D_DM2INT\" partime = 45 nointermission = false\n"
              "  intertext = \"A\", \"B\" intertextsecret = clear\n"
              "  bossaction = ZombieMan, 23, 5 bossaction = Cyberdemon, 11, 0\n}\n"
              "MAP MAP02 { endpic = \"CREDIT\" endcast = true endbunny = true endgame = true }\n");
    WriteSeed("umapinfo", "episodes",
              "MAP MAP12 { episode = \"M_EPI2\", \"Second\", \"s\" }\n"
              "MAP MAP33 { next = \"MAP34\" nextsecret = \"MAP31\" intertextsecret = \"S\" }\n"
              "MAP E1M8 { bossaction = clear episode = clear }\n");
    // Names past the clipping length (one with a two-byte letter across it) and par times
    // whose tics would overflow.
    const std::string long_name(300, 'x');
    // The 127 letters put the two bytes of the accented letter at positions 127 and 128 counted
    // from 0, so a cut after 128 bytes falls between them. The par times are the smallest and
    // largest 32-bit integers, which no longer fit once multiplied by the tics in a second.
    WriteSeed("umapinfo", "long-names",
              "MAP MAP01 { levelname = \"" + long_name + "\" author = \"" +
                  std::string(127, 'a') + "\xC3\xA9" + long_name + "\" label = \"" + long_name +
                  "\" partime = -2147483648 }\n"
                  "MAP MAP02 { partime = 2147483647 label = clear }\n");
    // As modders save it: a byte-order mark, block comments, both exit texts.
    WriteSeed("umapinfo", "comments-and-mark",
              "\xEF\xBB\xBF/* maps\n of the add-on */\nMAP MAP01 { /* first */ levelname = \"A\"\n"
              "  next = \"MAP02\" nextsecret = \"MAP31\" // line\n"
              "  intertext = \"Normal\", \"exit\" intertextsecret = \"Secret\" }\n/* never closed");
    WriteSeed("umapinfo", "error-on-line-7",
              "MAP MAP01\n{\n  levelname = \"A\"\n  /* one\n  two */\n\n  author \"B\"\n}\n");
}

// Short tones in every format the sound data target decodes, and the two Doom lump kinds.
void WriteSoundSeeds()
{
    const std::vector<float> tone = MakeStereoTone(440.0, 0.5, 11025, 0.05);
    std::vector<float> mono;
    // The stereo samples are interleaved, so every second value starting at 0 is the left channel.
    for (size_t i = 0; i < tone.size(); i += 2)
        mono.push_back(tone[i]);
    WriteSeed("sound_data", "stereo-16.wav", EncodeWav(tone, 2, 11025, 16));
    WriteSeed("sound_data", "mono-8.wav", EncodeWav(mono, 1, 11025, 8));
    WriteSeed("sound_data", "float.wav", EncodeWav(tone, 2, 11025, 32, true));
    WriteSeed("sound_data", "tone.ogg", EncodeOgg(tone, 2, 11025));
    WriteSeed("sound_data", "tone.mp3", EncodeMp3(tone, 2, 11025));
    WriteSeed("sound_data", "tone.flac", EncodeFlac(tone, 2, 11025));
    // The header of a Doom sound lump, low bytes first: format 3, rate 0x2B11, which is 11025, and
    // 0x40, which is 64 samples. The loop below has to add exactly that many. Its values climb
    // from 128 to 188 in steps of 4 and start again every 16 samples.
    std::string digitized = {3, 0, 0x11, 0x2B, 0x40, 0, 0, 0};
    for (int i = 0; i < 64; i++)
        digitized.push_back(static_cast<char>(128 + (i % 16) * 4));
    WriteSeed("sound_data", "digitized", digitized);
    // The PC speaker kind: format 0, a count of 6, then six tone values. The zero among them is
    // data, which the brace list keeps because its length does not depend on a terminator.
    WriteSeed("sound_data", "pc-speaker", std::string{0, 0, 6, 0, 1, 20, 40, 0, 60, 127});
}

// ---- MPEG audio Layer II: short clips that ffmpeg and twolame encode from tones -----------

// The encoded clip, or empty when the encoder is missing or failed.
std::string EncodeLayerTwo(const TemporaryFolder &folder, const std::string &name, int rate,
                           int channels, const std::string &encoder)
{
    // An ffmpeg input made from formulas, with the left and right channels separated by "|": a low
    // tone with a little noise, and a higher tone. It lasts 0.12 seconds, and the -ac option then
    // mixes it to the wanted number of channels.
    const std::string tone =
        "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)+0.05*(random(0)-0.5)|"
        "0.2*sin(2*PI*3000*t):s=" +
        std::to_string(rate) + ":d=0.12\" -ac " + std::to_string(channels);
    const std::string wave = folder.Join(name + ".wav");
    const std::string clip = folder.Join(name + ".mp2");
    const std::string quiet = "ffmpeg -nostdin -loglevel error -y ";
    // The encoder string selects one of two paths. If it starts with "twolame" it is a program of
    // its own: ffmpeg first writes the WAV file, and "&&" starts twolame only if that worked.
    // Anything else is a list of ffmpeg options, such as "-c:a mp2 -b:a 32k", and ffmpeg writes
    // the clip directly without the WAV file.
    const std::string command = encoder.rfind("twolame", 0) == 0
                                    ? quiet + tone + " '" + wave + "' && " + encoder +
                                          " --quiet '" + wave + "' '" + clip + "'"
                                    : quiet + tone + " " + encoder + " '" + clip + "'";
    return std::system(command.c_str()) == 0 ? ReadTextFile(clip) : std::string();
}

void WriteMpegAudioSeeds()
{
    // The name is used twice, as the stem of the files in the shared temporary folder and as the
    // seed name, so two clips must not have the same one.
    struct Clip
    {
        const char *name;
        int rate;
        int channels;
        const char *encoder;
    };
    const Clip clips[] = {
        {"table-8-mono", 48000, 1, "-c:a mp2 -b:a 32k"},
        {"table-12-stereo", 32000, 2, "-c:a mp2 -b:a 96k"},
        {"table-27-stereo", 44100, 2, "-c:a mp2 -b:a 128k"},
        {"table-30-stereo", 44100, 2, "-c:a mp2 -b:a 256k"},
        {"joint-stereo", 44100, 2, "twolame -m j -b 128"},
        {"crc", 48000, 2, "twolame -m s -p -b 192"},
        {"dual-channel", 32000, 2, "twolame -m d -b 192"},
    };
    TemporaryFolder folder;
    for (const Clip &clip : clips)
    {
        const std::string bytes =
            EncodeLayerTwo(folder, clip.name, clip.rate, clip.channels, clip.encoder);
        // Skipping here leaves a seed from an earlier run as it is, instead of overwriting it with
        // one that has no audio.
        if (bytes.empty())
            continue;
        // The first byte picks the feeding: 0 the whole clip, else pieces of that size.
        WriteSeed("mpeg_audio", clip.name, std::string(1, '\0') + bytes);
        // 0x61 is 97, so the same clip is fed in pieces of 97 bytes and its frames are split at
        // changing places.
        WriteSeed("mpeg_audio", std::string(clip.name) + "-in-parts", std::string(1, '\x61') + bytes);
    }
}

// ---- MPEG-1 video: short elementary streams that ffmpeg encodes from its test pictures ----

void WriteMpegVideoSeeds()
{
    struct Clip
    {
        const char *name;
        const char *source;
        const char *encoding;
        char switches;  // of the fuzz target: bit 0 no delay, bit 1 every picture to RGBA
    };
    // Each row varies one thing about the stream. 64x48 is exactly 4 by 3 macroblocks of 16
    // pixels, while 50x30 leaves partly used ones at the right and bottom edges. "-g 1" makes
    // every picture an intra picture, and "-bf" sets how many B pictures may stand in a row. The
    // last number becomes the first byte of the seed.
    const Clip clips[] = {
        {"ipb", "testsrc=size=64x48:rate=25", "-bf 2 -g 6", 2},
        {"intra-only", "testsrc=size=64x48:rate=25", "-g 1", 0},
        {"no-b-no-delay", "testsrc=size=64x48:rate=25", "-bf 0 -g 6", 1},
        {"odd-size", "testsrc=size=50x30:rate=25", "-bf 2", 2},
        {"scrolling", "testsrc=size=64x48:rate=25,scroll=h=0.05:v=0.03", "-bf 2 -g 8", 0},
        {"slices-escapes", "testsrc=size=64x48:rate=25", "-bf 1 -slices 3 -q:v 2", 0},
        {"flat", "color=c=0x5080B0:size=48x32:rate=25", "-g 4", 0},
    };
    TemporaryFolder folder;
    for (const Clip &clip : clips)
    {
        const std::string path = folder.Join(std::string(clip.name) + ".m1v");
        // The test sources run without end, so "-frames:v 8" is what ends the command. "-f
        // mpeg1video" asks for the bare video stream without a container.
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i '" +
                                    std::string(clip.source) + "' -frames:v 8 -c:v mpeg1video " +
                                    clip.encoding + " -f mpeg1video '" + path + "'";
        if (std::system(command.c_str()) == 0)
            WriteSeed("mpeg_video", clip.name, std::string(1, clip.switches) + ReadTextFile(path));
    }
}

// ---- MPEG-1 program streams: short movies that ffmpeg makes with video and Layer II audio --

void WriteMpegPlayerSeeds()
{
    struct Clip
    {
        const char *name;
        const char *arguments;
        char switches;  // of the fuzz target: bit 0 loop, bit 1 pull forms, bit 2 seeks
    };
    const char video[] = "-f lavfi -i testsrc=size=64x48:rate=25 ";
    const char tone[] = "-f lavfi -i sine=frequency=440:sample_rate=32000 ";
    // "-map 0" takes the video input and "-map 1" the tone, in the order in which the command
    // lists them. Mapping 1 twice yields two audio streams, and leaving one number out yields a
    // file with only the other kind. The switch values combine bits: 5 in "video-only" is loop and
    // seeks together.
    const Clip clips[] = {
        {"ipb-stereo", "-map 0 -map 1 -ac 2 -c:v mpeg1video -bf 2 -g 6 -c:a mp2 -b:a 64k", 0},
        {"no-b-mono-loop", "-map 0 -map 1 -ac 1 -c:v mpeg1video -bf 0 -g 6 -c:a mp2 -b:a 32k", 1},
        {"seeks", "-map 0 -map 1 -c:v mpeg1video -bf 0 -g 4 -c:a mp2 -packetsize 400", 4},
        {"pull", "-map 0 -map 1 -c:v mpeg1video -bf 2 -c:a mp2", 2},
        {"two-audio", "-map 0 -map 1 -map 1 -c:v mpeg1video -c:a mp2", 0x10},
        {"audio-only", "-map 1 -c:a mp2", 0},
        {"video-only", "-map 0 -c:v mpeg1video -g 3", 5},
    };
    TemporaryFolder folder;
    for (const Clip &clip : clips)
    {
        const std::string path = folder.Join(std::string(clip.name) + ".mpg");
        // Both inputs come first and "-t 0.4" after them, so it limits the output: ten pictures at
        // 25 a second. Neither source ends on its own, so without the limit the command would not
        // finish.
        const std::string command = "ffmpeg -nostdin -loglevel error -y " + std::string(video) +
                                    tone + "-t 0.4 " + clip.arguments + " -f mpeg '" + path + "'";
        if (std::system(command.c_str()) == 0)
            WriteSeed("mpeg_player", clip.name, std::string(1, clip.switches) + ReadTextFile(path));
    }
}

// THINGS records (x, y, angle, type, options), after the game byte of the things target.
std::string ThingsSeed(char game, const std::vector<std::vector<int>> &records)
{
    // Values are written in 16 bits, low byte first, and negative ones keep their two's complement
    // form: the angle -90 becomes A6 FF. A record must have all five values, because nothing in
    // the bytes separates one from the next.
    std::string bytes(1, game);
    for (const std::vector<int> &record : records)
        for (const int value : record)
        {
            bytes.push_back(static_cast<char>(value & 0xFF));
            bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
        }
    return bytes;
}

// Three seeds from one list, differing mainly in the game byte, which the things target splits
// into skill, players, deathmatch and no monsters. The music changer's type 14164 goes with track
// 64, the track the target registers for MAP01.
void WriteThingsSeeds()
{
    // A start, an imp, a potion, an unknown type, the music changer, a hanging and an
    // ambushing friend on the second extrafloor, a type 0 thing and a deathmatch start.
    const std::vector<std::vector<int>> records = {
        {32, 32, 90, 1, 7},   {64, 64, -90, 3001, 7}, {0, 0, 45, 2014, 0x17},
        {10, 10, 0, 1234, 7}, {20, 20, 0, 14164, 7},  {-32768, 32767, 0, 3001, 0x088F},
        {100, -100, 0, 0, 7}, {5, 5, 0, 11, 0x27},
    };
    WriteSeed("things", "single-skill2", ThingsSeed(2, records));
    // 16 | 8 | 4 is 28: deathmatch with two players, and the low three bits give skill 4.
    WriteSeed("things", "deathmatch", ThingsSeed(16 | 8 | 4, records));
    std::vector<std::vector<int>> cut = records;
    cut.push_back({1, 1, 0, 2014, 0x0107});
    // 8 | 32 is 40: two players and no monsters at skill 0. The thing added above has option bit
    // 0x0100 set beside the usual 7.
    WriteSeed("things", "cut-options", ThingsSeed(8 | 32, cut));
}

// ---- GL node lumps: the node builder's lump of small levels, compressed and plain ---------

// The level's node lump from a node file the builder wrote for it.
std::string BuiltNodeLump(const synthetic::Level &level)
{
    // Runs the same BuildEveryLevel that the textmap target uses, then reads the node file from
    // the scratch folder of this process. The path is the same for each level, so the lump has to
    // be copied out before the next level is built. In the WAD header, the lump count is at byte 4
    // and the position of the directory at byte 8.
    const std::vector<uint8_t> wad = synthetic::BuildWad(synthetic::LevelLumps(level));
    BuildEveryLevel(wad.data(), wad.size());
    const std::vector<uint8_t> nodes = synthetic::ReadBytes(FuzzScratchFolder() + "/nodes.xwa");
    const uint32_t count = synthetic::Get32(nodes, 4);
    const uint32_t directory = synthetic::Get32(nodes, 8);
    for (uint32_t i = 0; i < count; i++)
    {
        // A directory entry has 16 bytes: position, length and an eight-byte name. strnlen is
        // needed because a name that fills all eight bytes has no terminator.
        const size_t entry = directory + 16 * i;
        const std::string name(reinterpret_cast<const char *>(&nodes[entry + 8]),
                               strnlen(reinterpret_cast<const char *>(&nodes[entry + 8]), 8));
        if (name == level.name)
            return std::string(nodes.begin() + synthetic::Get32(nodes, entry),
                               nodes.begin() + synthetic::Get32(nodes, entry) +
                                   synthetic::Get32(nodes, entry + 4));
    }
    // Reached when the node file has no lump named like the level; callers then get an empty
    // string.
    return std::string();
}

std::string PlainNodeLump(const std::string &compressed)
{
    // Turns a compressed node lump into its plain form: the first four bytes, the format's mark,
    // are skipped, the zlib stream behind them is inflated, and the mark XGL3 goes in front. The
    // input must have those four bytes, and the inflated nodes have to fit the buffer of 1 MiB.
    // uncompress takes the buffer size in size and leaves the real length there, which the resize
    // then applies.
    std::string body(1 << 20, '\0');
    uLongf size = body.size();
    uncompress(reinterpret_cast<Bytef *>(&body[0]), &size,
               reinterpret_cast<const Bytef *>(compressed.data()) + 4, compressed.size() - 4);
    body.resize(size);
    return "XGL3" + body;
}

void WriteNodeLumpSeeds()
{
    const std::string rooms = BuiltNodeLump(synthetic::RowOfRooms(3));
    const std::string room = BuiltNodeLump(synthetic::RowOfRooms(1));
    WriteSeed("gl_nodes", "zgl3-three-rooms", rooms);
    WriteSeed("gl_nodes", "xgl3-three-rooms", PlainNodeLump(rooms));
    WriteSeed("gl_nodes", "zgl3-one-room", room);
    WriteSeed("gl_nodes", "xgl3-one-room", PlainNodeLump(room));
    // Half the lump keeps the mark and the start of the zlib stream, so decompression begins
    // normally and runs out of input.
    WriteSeed("gl_nodes", "zgl3-cut", rooms.substr(0, rooms.size() / 2));
}

// ---- MIDI songs: the kind byte, then a song of the sequencer tests -------------------------

void WriteMidiSongSeeds()
{
    // Puts the kind byte in front of each song. It is 0 for every format here except the IMF seed,
    // which passes 2.
    auto seed = [](const char *name, char kind, const Bytes &song) {
        WriteSeed("midi_songs", name, std::string(1, kind) + AsText(song));
    };
    seed("standard-tempo", 0, MakeTempoSong());
    seed("rmi-tempo", 0, WrapInRmi(MakeTempoSong()));
    // The first track only sets the tempo: 09 27 C0 is 600000 microseconds per quarter note, or
    // 100 beats a minute. The second starts note 48 on the second channel and stops it after 0x78,
    // which is 120 ticks and exactly one quarter note at the division of 120 given first. Both end
    // with FF 2F 00.
    seed("standard-two-tracks",
         0, MakeStandardMidi(1, 120, {{0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x2F, 0},
                                      {0x00, 0x91, 48, 80, 0x78, 0x81, 48, 0, 0x00, 0xFF, 0x2F, 0}}));
    // MUS events: play note 60, where the high bit says that a volume, 100, follows; then
    // controller 3 set to 90 on channel 1. That event byte also has its high bit set, which means
    // a delay comes next, here 0x70 or 112 ticks. Then the note is released and 0x60 ends the
    // score.
    seed("mus", 0, MakeMus({0x10, 0x80 | 60, 100, 0x80 | 0x41, 3, 90, 0x70, 0x00, 60, 0x60}));
    // In XMI a note carries its own length instead of a later note-off: 81 00 after the velocity
    // is a variable-length 128. The 3C that follows is a delay of 60 before the end mark.
    seed("xmi", 0, MakeXmi({0xC0, 19, 0x90, 60, 100, 0x81, 0x00, 0x3C, 0xFF, 0x2F, 0x00}));
    seed("imf-560", 2, MakeImfRecords());
}

// ---- DeHackEd: fixture patches of every form the reader takes ------------------------------

// A binary patch: the head, then `words` words of small numbers (mostly legal frame, sprite
// and sound numbers, now and then an illegal one), then the text records.
std::string MakeBinaryDehackedPatch(const std::string &head, int words,
                                    const std::vector<std::string> &texts)
{
    std::string bytes = head;
    // Every 53rd word, starting with word 0, is all ones; the others are index * 7 modulo 1000, so
    // word 1 is 7 and word 143 is 1. The words are written low byte first whatever the host's byte
    // order is.
    for (int index = 0; index < words; index++)
    {
        const uint32_t word =
            index % 53 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(index * 7 % 1000);
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((word >> shift) & 0xFF);
    }
    for (const std::string &text : texts)
    {
        // A text record ends with a zero and is padded to a multiple of four bytes: "abc" takes 4
        // bytes, "abcd" takes 8, and an empty text still takes 4. Empty records must be written
        // too, because a text is known only by its place in the sequence.
        std::string record = text + '\0';
        record.resize((record.size() + 3) / 4 * 4, '\0');
        bytes += record;
    }
    return bytes;
}

void WriteBinaryDehackedSeeds()
{
    const std::string binary = "Patch File for DeHackEd v2.1";
    // Sizes in 32-bit words, summed table by table. This one comes to 11076 words and the next to
    // 2322. The tables follow each other without any marks, so a wrong term here moves everything
    // after it.
    const int release19 = 137 * 23 + 8 + 9 * 6 + 966 * 7 + 107 * 9 + 138;
    const int doom12 = 103 * 22 + 8 + 8 * 6;
    // The two bytes after the version text are 0x13 and 0x04. The first is the release number, 19,
    // which is why the seeds below for releases 16 and 12 use 0x10 and 0x0c there.
    const std::string whole = MakeBinaryDehackedPatch(binary + "\x13\x04", release19, {});
    WriteSeed("dehacked", "binary-release-19", whole);
    WriteSeed("dehacked", "binary-cut", whole.substr(0, whole.size() / 2));
    // 1053 records of which only four have text: the first two, for the padding with and without
    // an extra word, one in the middle, and the last, which is found only if all those before it
    // were stepped over correctly.
    std::vector<std::string> texts(1053);
    texts[0] = "abc";
    texts[1] = "abcd";
    texts[144] = "A new message";
    texts[1052] = "the last one";
    WriteSeed("dehacked", "binary-release-16-texts",
              MakeBinaryDehackedPatch(binary + "\x10\x04", release19, texts));
    WriteSeed("dehacked", "binary-release-12",
              MakeBinaryDehackedPatch(binary + "\x0c\x04", doom12 + 512 * 7 + 62 * 9 + 105, {}));
    // The oldest form has no version text, only two bytes in front of the tables. The second byte
    // goes from 1 to 2 in the next seed, which also appends 512 * 7 more words.
    WriteSeed("dehacked", "really-old-1", MakeBinaryDehackedPatch("\x0c\x01", doom12, {}));
    WriteSeed("dehacked", "really-old-2",
              MakeBinaryDehackedPatch("\x0c\x02", doom12 + 512 * 7, {}));
}

void WriteDehackedSeeds()
{
    WriteBinaryDehackedSeeds();
    const std::string header = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n";
    WriteSeed("dehacked", "strings",
              header + "[STRINGS]\nGOTARMOR = Armour\\n on \\\n# comment\n  now\n"
                       "HUSTR_1 = level 1: \"quoted\"\nX_NODIST1 = x\nNOSUCH = y\n");
    // The line after "Text" holds the old and the new string with nothing between them, so the two
    // lengths are the only boundary: "Text 4 4" with TROOPLAY means TROO becomes PLAY, and "Text 5
    // 6" splits bgactnewact after bgact. Lines end in "\r\n" here, unlike in most of the other
    // patches.
    WriteSeed("dehacked", "cheats-and-texts",
              "Patch File for DeHackEd v3.1\r\nCheat 0\r\nGod mode = iddqdxyz\r\n"
              "No Clipping 1 = idclip\r\nText 20 24\r\nPicked up the armor.Armour, armour, armour!\r\n"
              "Text 4 4\r\nTROOPLAY\r\nText 4 4\r\ne1m1e1m2\r\nText 5 6\r\nbgactnewact\r\n");
    // Starts directly with a bracketed section, without the patch header the other text forms
    // have. Sounds, music and sprites are each addressed both by name and by number.
    WriteSeed("dehacked", "names",
              "[SOUNDS]\npistol = PISTL2\n300 = abc\n86 = chgun\n[MUSIC]\nrunnin = stalks\n70 = abc\n"
              "[SPRITES]\nTROO = TNT1\n0 = ABCD\n[PARS]\npar 1 30\n[HELPER]\nx = 1\n");
    WriteSeed("dehacked", "sections",
              header + "Thing 1 (Zombieman)\nHit points = 30\nBits = SOLID+SHOOTABLE\n"
                       "Frame 185\nSprite subnumber = 32773\nPointer 3 (Frame 17)\nCodep Frame = 5\n"
                       "Sound 22\nValue = -5\nOffset = 3\nWeapon 2\nAmmo per shot = 2\nAmmo 0\n"
                       "Max ammo = 300\nMisc 0\nInitial Health = 50\n[CODEPTR]\nFRAME 20 = Scream\n"
                       "include other.bex\n= nothing\nname =\nSprite 3\nx = 1\n");
    // One Bits line mixes "+", "|" and a space as separators with a hexadecimal value, an unknown
    // word and a number with a letter in it. The thing numbers go up to 2000000000, far past any
    // table, and the frames 1100 and 1101 are named without being defined in this patch.
    WriteSeed("dehacked", "things",
              header + "Thing 12 (Imp)\nBits = SOLID+SHOOTABLE|0x400 NOSUCH 12x\n"
                       "MBF21 Bits = BOSS+RIP\nInitial frame = 1100\nHit points = 0\n"
                       "Projectile group = -1\nThing 151\nID # = 7000\nFirst moving frame = 1101\n"
                       "Thing 40\nSpeed = 3\nThing 2000000000\nHit points = 5\n");
    // Boss duties moved, shared, cleared and given to a Keen thing, an attack, a new thing
    // and more than ten things at once.
    const std::string mbf21 = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n";
    WriteSeed("dehacked", "boss-flags",
              mbf21 + "Thing 16\nMBF21 Bits = 0\nThing 12\nMBF21 Bits = E1M8BOSS\n"
                      "Thing 22\nMBF21 Bits = E1M8BOSS+E2M8BOSS+E4M6BOSS\n"
                      "Thing 9\nMBF21 Bits = MAP07BOSS1+MAP07BOSS2\nThing 25\nMBF21 Bits = E3M8BOSS\n"
                      "Thing 32\nMBF21 Bits = E2M8BOSS\nThing 151\nMBF21 Bits = E4M8BOSS\n");
    std::string many_bosses = mbf21;
    // 2 to 14 makes thirteen things. Each gets the named flag joined to a numeric one on the same
    // line.
    for (int thing = 2; thing <= 14; thing++)
        many_bosses += "Thing " + std::to_string(thing) + "\nMBF21 Bits = E4M6BOSS|0x10000\n";
    WriteSeed("dehacked", "boss-flags-many", many_bosses + "Thing 20\nMBF21 Bits = 0\n");
    // The names modders write: the published red skull text, weapon flag words, code pointers
    // with their "A_".
    WriteSeed("dehacked", "modder-names",
              mbf21 +
                  "[STRINGS]\nGOTREDSKULL = Red\nWeapon 1\n"
                  "MBF21 Bits = NOAUTOFIRE+SILENT | 0x10 NOSUCH\nWeapon 7\nMBF21 Bits = FLEEMELEE\n"
                  "[CODEPTR]\nFRAME 175 = A_Look\nFRAME 176 = A_\nFRAME 177 = a_chase\n");
    // Frame 1100 leads to 1101, and 1101 leads to 2000, which the patch never defines. The code
    // pointer section then addresses frames by a new number, a hexadecimal one and a negative one.
    WriteSeed("dehacked", "frames",
              header + "Frame 1100\nSprite number = 29\nSprite subnumber = 32770\nDuration = 5\n"
                       "Next frame = 1101\nArgs1 = 1100\nArgs2 = 128\nArgs9 = 1\nMBF21 Bits = 7\n"
                       "Frame 1101\nDuration = -1\nNext frame = 2000\nUnknown 1 = 152\n"
                       "Frame 2000000000\nDuration = 3\nPointer 0 (Frame 442)\nCodep Frame = 2000\n"
                       "[CODEPTR]\nFRAME 1100 = RandomJump\nFRAME 1101 = SpawnObject\n"
                       "FRAME 0x10 = look\nFRAME -3 = Chase\nFRAME 443 = FireCGun\n");
    // Has the binary version number but a newline in place of the release bytes, and far too few
    // zeros to fill the tables.
    WriteSeed("dehacked", "binary", std::string("Patch File for DeHackEd v2.1\n") +
                                        std::string(64, '\0'));
    WriteSeed("dehacked", "version-3.2", "Patch File for DeHackEd v3.2\n");
    // A Text replacement and a continued BEX string cut short.
    WriteSeed("dehacked", "cut-text", "Patch File for DeHackEd v3.0\nText 20 24\nPicked up");
    WriteSeed("dehacked", "cut-string", "[STRINGS]\nGOTARMOR = to be \\\n# and\n");
    // The bytes E9, A0, 80 and FF do not form valid UTF-8, so the string has to be handled as
    // single bytes. 800 letters without a line end follow.
    WriteSeed("dehacked", "high-bytes",
              std::string("[STRINGS]\nGOTARMOR = caf\xe9 \xa0\x80\xff rest\n") + std::string(800, 'x'));
}

// A patch, cut at a third and at two thirds, and with every 97th byte flipped.
void WriteLumpAndDamagedCopies(const std::string &stem, const std::string &bytes)
{
    // Writes through WriteTextFile and not WriteSeed, because the stem already holds the full path
    // and these files go outside the corpus root. A lump of 300 bytes gives cuts of 100 and 200
    // bytes and flips at 0, 97, 194 and 291. Byte 0 is always among them, so the patch header
    // itself is damaged.
    WriteTextFile(stem + ".deh", bytes);
    WriteTextFile(stem + "-third.deh", bytes.substr(0, bytes.size() / 3));
    WriteTextFile(stem + "-two-thirds.deh", bytes.substr(0, bytes.size() * 2 / 3));
    std::string flipped = bytes;
    for (size_t at = 0; at < flipped.size(); at += 97)
        flipped[at] = static_cast<char>(flipped[at] ^ 0xA5);
    WriteTextFile(stem + "-flipped.deh", flipped);
}

// Copies the DEHACKED lumps of the installed Freedoom IWADs into FOLDER/dehacked, with
// damaged copies of each.
int WriteIwadLumpSeeds(const std::string &folder)
{
    // Two calls because mkdir makes one level at a time. Both results are ignored, so the mode can
    // be run again on the same folder.
    mkdir(folder.c_str(), 0755);
    const std::string target = folder + "/dehacked";
    mkdir(target.c_str(), 0755);
    for (const char *name : {"freedoom1", "freedoom2", "freedm"})
    {
        const std::string wad = ReadTextFile(std::string("/usr/share/games/doom/") + name + ".wad");
        // A WAD header has 12 bytes: the mark, the lump count and the position of the directory.
        // Without all of them the two reads below would leave the buffer.
        if (wad.size() < 12)
            continue;
        int32_t count = 0;
        int32_t directory = 0;
        // memcpy avoids reading an integer through a misaligned pointer. The bytes are taken in
        // the host's order, so this expects a little-endian machine, as WAD files are.
        std::memcpy(&count, wad.data() + 4, 4);
        std::memcpy(&directory, wad.data() + 8, 4);
        for (int32_t i = 0; i < count; i++)
        {
            const size_t entry = static_cast<size_t>(directory) + static_cast<size_t>(i) * 16;
            // The count comes from the file, so the walk also ends where the data does.
            if (entry + 16 > wad.size())
                break;
            int32_t position = 0;
            int32_t length = 0;
            std::memcpy(&position, wad.data() + entry, 4);
            std::memcpy(&length, wad.data() + entry + 4, 4);
            // Exactly eight characters are compared because DEHACKED fills the name field and
            // leaves no terminator. Position and length are signed and are checked against zero
            // before the cast to an unsigned size. The output name depends only on the WAD, so if
            // one held several such lumps the last would remain.
            if (std::strncmp(wad.data() + entry + 8, "DEHACKED", 8) == 0 && position >= 0 &&
                length >= 0 && static_cast<size_t>(position) + length <= wad.size())
                WriteLumpAndDamagedCopies(target + "/iwad-" + name, wad.substr(position, length));
        }
    }
    return 0;
}

// ---- Lua HUD scripts: the shipped one, and scripts that loop, allocate and use the hooks ----

void WriteLuaHudSeeds()
{
    WriteSeed("lua_hud", "shipped", DefinitionText("morv_hud.lua"));
    WriteSeed("lua_hud", "hooks",
              "local seen = {}\n"
              "function new_game() seen[#seen + 1] = player.health() .. player.get_name() end\n"
              "function begin_level() hud.coord_sys(320, 200); player.use_inventory(1) end\n"
              "function end_level() sys.print(table.concat(seen, ',')) end\n");
    // The inner endless loop runs inside pcall, and the outer loop starts it again, so an error
    // raised to stop the script is caught by the script itself. It ends only if the host can stop
    // it in a way that pcall does not absorb.
    WriteSeed("lua_hud", "loops",
              "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
              "for i = 1, 1000 do co() end\n"
              "function begin_level() while true do pcall(function() while true do end end) end "
              "end\n");
    // new_game would keep a million strings of 100000 bytes, about 100 GB, so a memory limit has
    // to act. The single request for 1 GiB runs earlier, while the script is being loaded, and
    // inside pcall.
    WriteSeed("lua_hud", "allocates",
              "local t = {}\n"
              "function new_game() for i = 1, 1e6 do t[i] = string.rep('x', 100000) .. i end end\n"
              "local ok, why = pcall(string.rep, 'y', 1 << 30)\n");
    // Loads code at run time in both forms, source text and the precompiled chunk that string.dump
    // returns. The last value depends on whether the host provides require.
    WriteSeed("lua_hud", "loads",
              "local f = load('return 1 + ...')\n"
              "local g = load(string.dump(function() return 2 end))\n"
              "xpcall(error, function(m) return m end, 'x')\n"
              "return f(1), g, require and 1\n");
}

// ---- Tracker modules: IT (both instrument layouts, every sample form), S3M, MMCMP ----------

std::vector<int32_t> SeedWave(size_t frames, int32_t scale)
{
    std::vector<int32_t> values(frames);
    // 37 is odd, so i * 37 % 256 passes through all 256 values before it repeats. The cast to a
    // signed type must come before the subtraction, since size_t would wrap below zero. With scale
    // 200 the values run from -25600 to 25400, which fits 16 bits; with scale 1 they fit 8. For i
    // = 1 the result is (37 - 128) * 200 = -18200.
    for (size_t i = 0; i < frames; ++i)
        values[i] = static_cast<int32_t>((static_cast<int64_t>(i * 37 % 256) - 128) * scale);
    return values;
}

kxp_test::ItSongData SeedItSong(uint16_t compatible_with)
{
    // Three patterns of 16, 5 and 64 rows. In the order list 254 is a separator that is skipped
    // and 255 ends the song, so the list holds a second short run of orders behind the first end
    // mark.
    kxp_test::ItSongData song = kxp_test::PlayableItSong({16, 5, 64}, {0, 254, 1, 2, 255, 1, 255});
    song.compatible_with = compatible_with;
    song.flags |= 4 | 16;
    kxp_test::ItInstrumentData instrument;
    instrument.volume = {1 | 2 | 4, 0, 2, 1, 1, {{64, 0}, {20, 8}, {0, 30}}};
    instrument.pan = {1, 0, 1, 0, 0, {{-20, 0}, {20, 10}}};
    // Note 61 plays sample 2 and note 62 is mapped to sample 0, which means none. The cells
    // further down use both: row 1 plays note 61 with instrument 1 and row 3 note 62 with
    // instrument 2. Set these before the instrument is copied, so that both instruments get the
    // mapping.
    instrument.note_sample[61][1] = 2;
    instrument.note_sample[62][1] = 0;
    instrument.random_volume = 30;
    song.instruments = {instrument, instrument};
    song.instruments[1].midi_channel = 17;
    kxp_test::ItSampleData stereo;
    stereo.flags = 2 | 4 | 16 | 64;
    stereo.convert = 0;
    stereo.left = SeedWave(200, 200);
    stereo.right = SeedWave(200, -100);
    stereo.loop_begin = 20;
    stereo.loop_end = 190;
    kxp_test::ItSampleData packed;
    packed.flags = 8 | 32;
    packed.left = SeedWave(300, 1);
    packed.sustain_loop_begin = 5;
    packed.sustain_loop_end = 299;
    // Starts as a copy of packed and so keeps the sustain loop from 5 to 299, although it holds
    // only 150 frames. Its new flags leave out the 32 that packed sets.
    kxp_test::ItSampleData delta = packed;
    delta.flags = 8 | 2 | 4;
    delta.convert = 1 | 4;
    delta.left = SeedWave(150, 100);
    delta.right = SeedWave(150, 50);
    song.samples.insert(song.samples.end(), {stereo, packed, delta});
    kxp_test::ItGrid &grid = song.patterns[0].grid;
    grid[1][1] = kxp_test::ItCell{61, 1, 130, 4, 0x12};
    grid[2][1] = kxp_test::ItCell{255, 0, 40, 0, 0};
    grid[3][2] = kxp_test::ItCell{62, 2, 193, 7, 0x20};
    grid[4][2] = kxp_test::ItCell{254, 0, 255, 0, 0};
    song.message = "seed";
    song.edit_history = 1;
    return song;
}

// Every command A..Z with a few parameters each, the volume column's effects, instruments with
// new-note actions, duplicate checks, looped envelopes, automatic vibrato and filter bytes, and
// an embedded MIDI configuration.
kxp_test::ItSongData SeedEffectsSong()
{
    kxp_test::ItSongData song = kxp_test::PlayableItSong({64, 32}, {0, 1, 255});
    song.flags = 1 | 4 | 8;
    song.initial_speed = 3;
    kxp_test::ItSampleData &sample = song.samples[0];
    sample.flags = 2 | 16 | 32 | 128;
    sample.left = SeedWave(400, 100);
    sample.loop_begin = 10;
    sample.loop_end = 390;
    sample.sustain_loop_begin = 50;
    sample.sustain_loop_end = 60;
    sample.vibrato[0] = 10;
    sample.vibrato[1] = 20;
    sample.vibrato[2] = 40;
    sample.vibrato[3] = 3;
    // Four instruments that pair each new-note action with a different duplicate check: type 0
    // with action 3, 1 with 2, 2 with 1 and 3 with 0. The fade-out grows from 0 to 300, and only
    // the last instrument adds 128 to its pitch envelope flags.
    for (int action = 0; action < 4; ++action)
    {
        kxp_test::ItInstrumentData instrument;
        instrument.new_note_action = static_cast<uint8_t>(action);
        instrument.duplicate_check_type = static_cast<uint8_t>(action);
        instrument.duplicate_check_action = static_cast<uint8_t>(3 - action);
        instrument.fadeout = static_cast<uint16_t>(action * 100);
        instrument.pitch_pan_separation = 20;
        instrument.random_pan = 30;
        instrument.filter_cutoff = 0x80 | 0x20;
        instrument.filter_resonance = 0x80 | 0x40;
        instrument.volume = {1 | 2 | 4, 1, 1, 0, 2, {{64, 0}, {30, 3}, {50, 6}, {0, 9}}};
        instrument.pan = {1 | 2 | 8, 0, 2, 0, 0, {{-32, 0}, {32, 4}, {0, 8}}};
        instrument.pitch = {static_cast<uint8_t>(1 | 4 | (action == 3 ? 128 : 0)), 0, 0, 1, 1,
                            {{0, 0}, {32, 2}, {-32, 5}}};
        song.instruments.push_back(instrument);
    }
    // Starts from the default macros so that the whole block is filled, then replaces two entries.
    // The first gets a macro that uses many different letters; the other is filled with 32
    // characters and no terminator.
    kxp::MidiMacroConfig config;
    kxp::ResetMidiMacroConfig(&config);
    std::snprintf(config.filter_[1], 32, "9c n v u x h m a b p o z");
    std::memset(config.fixed_[127], 'F', 32);
    // The block is stored as the raw bytes of the struct, so it has to remain a plain struct
    // without pointers, laid out as the module reader expects it.
    song.midi.assign(reinterpret_cast<const uint8_t *>(&config),
                     reinterpret_cast<const uint8_t *>(&config) + sizeof(config));
    const int parameters[] = {0x00, 0x0F, 0xF0, 0xFF, 0x37, 0xE4, 0xF2, 0x91, 0x8A, 0xB1};
    int row = 0;
    for (int command = 1; command <= 26; ++command)
    {
        // Each command takes two successive rows with two different parameters. Command 1 uses
        // entries 1 and 4 of the table, 0x0F in row 0 and 0x37 in row 1, both in channel 1 because
        // the channel is the command modulo 8.
        for (const int parameter : {parameters[command % 10], parameters[(command + 3) % 10]})
        {
            kxp_test::ItGrid &grid = song.patterns[row / 64].grid;
            const int at = row % 64;
            const bool second = row >= 64;
            if (second && at >= 32)
                break;
            // Note, instrument and volume change with the row: row 0 has note 48, instrument 1,
            // volume 0, and row 1 has note 55, instrument 2, volume 29. Command 2, the position
            // jump, is written as 0, so its rows keep their notes but do not jump.
            grid[at][command % 8] = kxp_test::ItCell{48 + (row * 7) % 40, 1 + row % 4,
                                                     (row * 29) % 256, command == 2 ? 0 : command, parameter};
            ++row;
        }
    }
    return song;
}

void WriteModuleSeeds()
{
    WriteSeed("kxp_modules", "effects.it", AsText(kxp_test::WriteIt(SeedEffectsSong())));
    // These bytes are kept because three kinds of seed share them: the plain module, the packed
    // one, and the copies for the front end's target.
    const std::vector<uint8_t> it = kxp_test::WriteIt(SeedItSong(0x214));
    WriteSeed("kxp_modules", "song.it", AsText(it));
    // The same song marked as compatible with 1.00 instead of 2.14. IT files below 2.00 use the
    // older instrument layout, so this covers the second of the two.
    WriteSeed("kxp_modules", "old-instruments.it", AsText(kxp_test::WriteIt(SeedItSong(0x100))));
    kxp_test::S3mSongData s3m = kxp_test::PlayableS3mSong(2, {1, 254, 0, 255});
    // 252 in this header byte announces a table of channel pans. In that table 32 marks an entry
    // as set, and the low bits hold the position, here 3 for the first channel.
    s3m.default_pan_byte = 252;
    s3m.default_pans[0] = 32 | 3;
    kxp_test::S3mSampleData wide;
    wide.flags = 1 | 2 | 4;
    wide.left = SeedWave(100, 200);
    wide.right = SeedWave(100, 100);
    wide.loop_begin = 10;
    wide.loop_end = 99;
    s3m.samples.push_back(wide);
    // A cell is row, channel, note, instrument, volume, command and parameter, with -1 for a
    // volume that is not given. An S3M note has the octave in the high four bits and the semitone
    // in the low four, so 0x41 is the second semitone of octave 4; 254 is a note cut.
    s3m.patterns[0].cells = {{0, 0, 0x41, 1, 40, 4, 0x42}, {2, 3, 0x30, 2, -1, 24, 0xA4},
                             {5, 0, 254, 0, 70, 22, 0x90}};
    const std::vector<uint8_t> s3m_bytes = kxp_test::WriteS3m(s3m);
    WriteSeed("kxp_modules", "song.s3m", AsText(s3m_bytes));
    // Changed only after s3m_bytes was taken, so "song.s3m" does not have these cells and
    // "amiga-slides.s3m" has both sets. The commands 5 to 8 slide down, slide up, glide to a note
    // and add vibrato; the last cell slides up from 0x9B, the top semitone of octave 9.
    s3m.patterns[1].cells = {{0, 0, 0x50, 1, 50, 6, 0x20}, {1, 0, -1, 0, -1, 5, 0x40},
                             {2, 0, 0x55, 1, -1, 7, 0x30},  {3, 0, -1, 0, -1, 6, 0xF3},
                             {4, 0, -1, 0, -1, 8, 0x48},    {5, 0, 0x9B, 1, -1, 6, 0xFF}};
    WriteSeed("kxp_modules", "amiga-slides.s3m", AsText(kxp_test::WriteS3m(s3m)));
    WriteSeed("kxp_modules", "packed.it", AsText(kxp_test::PackWithMmcmp(it)));
    WriteSeed("kxp_modules", "packed.s3m", AsText(kxp_test::PackWithMmcmp(s3m_bytes)));
    // The front end's target takes every kind: the IT/S3M seeds join its XM and MOD ones.
    WriteSeed("kxp_xm", "song.it", AsText(it));
    WriteSeed("kxp_xm", "song.s3m", AsText(s3m_bytes));
    WriteSeed("kxp_xm", "packed.it", AsText(kxp_test::PackWithMmcmp(it)));
}

// Takes either a corpus folder or the flag with a folder. The flag is tested first and returns at
// once, without setting corpus or writing the generated seeds. Any other argument count prints the
// usage and returns 2.
int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--iwad-lumps") == 0)
        return WriteIwadLumpSeeds(argv[2]);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER | --iwad-lumps FOLDER\n", argv[0]);
        return 2;
    }
    // Must come before the writers, since WriteSeed builds every path from it. The mkdir after it
    // makes the last folder only, so the parent has to exist.
    corpus = argv[1];
    mkdir(corpus.c_str(), 0755);
    WriteDdfSeeds();
    WriteLevelSeeds();
    WriteDoomLevelSeeds();
    WriteWadSeeds();
    WritePackageSeeds();
    WriteTextSeeds();
    WriteSavegameSeeds();
    WriteImageSeeds();
    WriteRtsSeeds();
    WriteTextureSeeds();
    WriteModelSeeds();
    WriteMusinfoSeeds();
    WriteUmapinfoSeeds();
    WriteThingsSeeds();
    WriteNodeLumpSeeds();
    WriteSoundSeeds();
    WriteMidiSongSeeds();
    WriteDehackedSeeds();
    WriteLuaHudSeeds();
    WriteMpegAudioSeeds();
    WriteMpegVideoSeeds();
    WriteModuleSeeds();
    WriteMpegPlayerSeeds();
    // Lines of fields separated by colons, among them one with nothing before the first colon, a
    // number past 255 and "*" in the place of a name.
    WriteSeed("savegame_references", "references",
              "L:F:1\nS:C:1\nD:F:0\nL:1\nS:1\n:1\n:13376\n*:SPAWN:2\nFUZZ_THING:MISSILE:1\n"
              "*:NONE:1\nPISTOL:UP:1\nPISTOL:NONE:1\n");
    // The result is 0 even if some seeds were skipped, for example because an encoder is not
    // installed, so the exit code does not show that the corpus is complete.
    return 0;
}
