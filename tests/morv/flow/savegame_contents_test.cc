// The struct and array engine: a toy savegame round trip, and files written by programs
// whose definitions differ from this one's (schema evolution), hub loads and damaged data.

#include "morv/flow/savegame_contents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_test_support.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
// A 64-bit number, as another program might store one.
constexpr SaveFieldType kWide = {kSaveFieldNumeric, 8, nullptr};
// Size 0 marks a type whose length is not fixed by the row: a string carries its own text, and a
// struct is found by the name in the third member, here weapon_t.
constexpr SaveFieldType kString = {kSaveFieldString, 0, nullptr};
constexpr SaveFieldType kWeaponType = {kSaveFieldStruct, 0, "weapon_t"};

// The writers below share the shape of a field's put callback, taking the storage and the element
// index. Those that ignore both can write a field for which the toy record has no member, which is
// how a foreign program is imitated.
void PutFoo(void *, int)
{
    SV_PutInt(0xF00F00);
}
void PutFooText(void *, int)
{
    SV_PutString("foo text");
}
// The weapon comes from a local object rather than from the player, so 99 rounds turning up in a
// loaded slot would show that the extra field had been taken for a real one.
void PutFooWeapon(void *storage, int)
{
    ToyWeapon weapon;
    weapon.ammo = 99;
    SV_WriteStruct(&weapon, &toy_weapon_struct);
    (void)storage;
}
// Writes 70 weapon slots from the program's 64: slots 64 to 69 repeat the first six.
void PutWeaponWrapped(void *storage, int index)
{
    // Without the modulo, indexes 64 to 69 would read past the player's weapon array. With it,
    // index 64 gives slot 0 and index 69 gives slot 5.
    SV_WriteStruct(static_cast<ToyWeapon *>(storage) + index % kToyWeapons, &toy_weapon_struct);
}
// "health" as another program stores it: a 64-bit number.
void PutWideHealth(void *, int)
{
    // Two 32-bit puts make up the 8 bytes that kWide declares. The number of bytes written has to
    // match the declared size, because a reader that skips the field goes by that size.
    SV_PutInt(500);
    SV_PutInt(0);
}
void PutAngleText(void *, int)
{
    SV_PutString("north");
}

// Looks a row up by exact name and returns null if there is none; callers here dereference the
// result at once, so the name must exist. The pointer goes into the vector and is lost on any
// insert or erase. Search before WriteWithPlayerRows appends its end row.
SaveField *FindRow(std::vector<SaveField> &rows, const char *name)
{
    for (SaveField &row : rows)
        if (std::strcmp(row.field_name, name) == 0)
            return &row;
    return nullptr;
}

// Names are raw pointers from SV_DupString, so they are released by hand before the records are
// dropped. Setting them to null afterwards keeps a second call from freeing the same string twice.
void FreeToyNames()
{
    for (ToyPlayer &player : toy_world.players)
    {
        SV_FreeString(player.name);
        player.name = nullptr;
    }
}

// Fills a small world with known values, writes it under one set of definitions and loads it under
// another. A test arranges the writer's rows first, calls one of the Write helpers, may relink
// other definitions for the reader, then calls Load and compares toy_world with written_ or with
// literal values.
class SavegameContentsTest : public SavegameTest
{
protected:
    void SetUp() override
    {
        SavegameTest::SetUp();
        toy_world.players.resize(2);
        for (int index = 0; index < 2; index++)
        {
            // The two players differ in each field but two coordinates and the slope, so a record
            // loaded into the wrong place is noticed. Fractions such as 0.25 and -20.25 are exact
            // in binary, which lets the tests compare floats for equality.
            ToyPlayer &player = toy_world.players[index];
            player.health = 100 - index;
            player.frags = 7 + index;
            player.speed = 0.25f * (index + 1);
            player.angle = 0x12345678u + index;
            // One player is alive and the other is not, so a loader that left the flag at a fixed
            // value would fail for one of them.
            player.alive = index == 0;
            player.position[0] = 10.5f;
            player.position[1] = -20.25f;
            player.position[2] = 1000.0f + index;
            // The product is 536870925, which fits in 32 unsigned bits. ExpectSamePlayer allows
            // this field a small difference.
            player.slope = 45 * 11930465u;
            player.name = SV_DupString(index == 0 ? "Ann" : "Bob");
            for (int slot = 0; slot < kToyWeapons; slot++)
            {
                // Ammo depends on both slot and player: slot 10 of player 0 holds 30, and slot 63
                // of player 1 holds 63 * 3 + 1 = 190. A shift by one slot or a swap of players
                // therefore changes the number.
                player.weapons[slot].ammo = slot * 3 + index;
                player.weapons[slot].power = slot * 0.5f;
            }
        }
        toy_world.sliders = {{1, 2.0f}, {3, 4.0f}};
        toy_world.planes = {{50, -8.0f}};
    }

    // Writes the toy world with the definitions linked now, then empties the records and
    // links the program's own definitions again.
    void WriteWithLinkedDefinitions(const std::function<void()> &extra_top_level = nullptr)
    {
        // The file must be written before the records are emptied, and under whatever definitions
        // the caller has linked. The definitions are put back last, so a test wanting a different
        // reader has to link it after this helper returns.
        WriteContents(Path("head.msv"), extra_top_level);
        // This copies the name pointers, not the text. FreeToyNames then releases that text, so
        // the names in written_ must not be read until a test has pointed them at strings of its
        // own.
        written_ = toy_world;
        FreeToyNames();
        // A fresh ToyWorld would lose the shortfall a test has set, so it is carried over and
        // still holds during the load.
        const int shortfall = toy_world.data_shortfall;
        toy_world = ToyWorld();
        toy_world.data_shortfall = shortfall;
        LinkToyDefinitions();
    }

    // Writes with a player_t of the given rows in place of the program's.
    void WriteWithPlayerRows(std::vector<SaveField> rows)
    {
        // A default SaveField ends the table. Callers pass their rows without it.
        rows.push_back(SaveField());
        // The definition below keeps a bare pointer to the rows, so they are held in the fixture
        // rather than in the parameter, which ends with this call.
        player_rows_ = rows;
        player_variant_ = {nullptr, "player_t", "play", player_rows_.data()};
        LinkToyDefinitionsWithPlayer(&player_variant_);
        WriteWithLinkedDefinitions();
    }

    bool Load(bool is_hub) { return LoadContents(Path("head.msv"), is_hub); }

    ToyWorld written_;
    // These two belong together: player_variant_ points at the data of player_rows_, so changing
    // the vector means setting the definition again before it is linked.
    std::vector<SaveField> player_rows_;
    SaveStructDef player_variant_;
};

// Compares one loaded player field by field. Names are compared as text, since the loaded string
// is a different allocation; both pointers must be valid, which is why callers replace the names
// in written_ first.
void ExpectSamePlayer(const ToyPlayer &read, const ToyPlayer &written)
{
    EXPECT_EQ(read.health, written.health);
    EXPECT_EQ(read.frags, written.frags);
    EXPECT_EQ(read.speed, written.speed);
    EXPECT_EQ(read.angle, written.angle);
    EXPECT_EQ(read.alive, written.alive);
    EXPECT_EQ(read.position[0], written.position[0]);
    EXPECT_EQ(read.position[1], written.position[1]);
    EXPECT_EQ(read.position[2], written.position[2]);
    // The slope may come back slightly changed, so up to 64 units of difference pass; against a
    // value of 536870925 that is about one part in eight million.
    EXPECT_NEAR(static_cast<double>(read.slope), static_cast<double>(written.slope), 64.0);
    EXPECT_STREQ(read.name, written.name);
    for (int slot = 0; slot < kToyWeapons; slot++)
    {
        EXPECT_EQ(read.weapons[slot].ammo, written.weapons[slot].ammo) << slot;
        EXPECT_EQ(read.weapons[slot].power, written.weapons[slot].power) << slot;
    }
}

TEST_F(SavegameContentsTest, ToyRecordsRoundTripAndFinishInReverseReadOrder)
{
    // The names are copied as std::string before writing, because the write helper frees the
    // originals.
    std::vector<std::string> names;
    for (const ToyPlayer &player : toy_world.players)
        names.push_back(player.name);
    WriteWithLinkedDefinitions();
    ASSERT_TRUE(Load(false));
    EXPECT_EQ(toy_world.created_players, 2);
    ASSERT_EQ(toy_world.players.size(), 2u);
    for (int index = 0; index < 2; index++)
    {
        // Points the saved record at the copied text, replacing a pointer to a freed string. The
        // const_cast is only for the member's type; the text is just read.
        written_.players[index].name = const_cast<char *>(names[index].c_str());
        ExpectSamePlayer(toy_world.players[index], written_.players[index]);
    }
    ASSERT_EQ(toy_world.sliders.size(), 2u);
    EXPECT_EQ(toy_world.sliders[1].tag, 3);
    EXPECT_EQ(toy_world.sliders[1].speed, 4.0f);
    ASSERT_EQ(toy_world.planes.size(), 1u);  // same marker "pmov", its own struct
    EXPECT_EQ(toy_world.planes[0].tag, 50);
    EXPECT_EQ(toy_world.planes[0].speed, -8.0f);
    // Players finish first although they were read last: finishing runs backwards through the
    // arrays.
    EXPECT_THAT(toy_world.finish_order, ElementsAre("players", "planes", "sliders"));
    const std::string debug = DebugText();
    for (const char *line :
         {"SV_BeginSave...\n", "SV_FinishSave...\n", "SV_BeginLoad...\n", "SV_FinishLoad...\n",
          "Opening savegame file (W): ", "Opening savegame file (R): "})
        EXPECT_THAT(debug, HasSubstr(line));
}

TEST_F(SavegameContentsTest, ExtraFieldsOfAnyKindAreSkipped)
{
    std::vector<SaveField> rows = ToyPlayerFields();
    // Each position counts the rows already inserted. With health at 0 and frags at 1, foo goes
    // between them, which moves frags to 2 and puts foo_text right behind it at 3. Known and
    // unknown fields thus alternate, and a wrong skip length would spoil the next known field.
    rows.insert(rows.begin() + 1, {0, "foo", 1, kSaveTypeInteger, nullptr, PutFoo});
    // A count of 2 puts two strings in one field, so the reader has to skip each element and not
    // just the first.
    rows.insert(rows.begin() + 3, {0, "foo_text", 2, kString, nullptr, PutFooText});
    rows.insert(rows.begin() + 5, {0, "foo_weapon", 1, kWeaponType, nullptr, PutFooWeapon});
    rows.insert(rows.begin() + 6, {0, "foo_pair", 1, kWide, nullptr, PutWideHealth});
    std::vector<std::string> names = {"Ann", "Bob"};
    WriteWithPlayerRows(rows);
    ASSERT_TRUE(Load(false));
    ASSERT_EQ(toy_world.players.size(), 2u);
    for (int index = 0; index < 2; index++)
    {
        written_.players[index].name = const_cast<char *>(names[index].c_str());
        ExpectSamePlayer(toy_world.players[index], written_.players[index]);
    }
}

TEST_F(SavegameContentsTest, MissingFieldKeepsTheValueCreationGave)
{
    std::vector<SaveField> rows = ToyPlayerFields();
    rows.erase(rows.begin() + 1);  // frags
    WriteWithPlayerRows(rows);
    ASSERT_TRUE(Load(false));
    ASSERT_EQ(toy_world.players.size(), 2u);
    // The writer had 7 and 8 here. Zero shows that the field was left alone and not filled from
    // its neighbour.
    EXPECT_EQ(toy_world.players[0].frags, 0);
    EXPECT_EQ(toy_world.players[1].frags, 0);
    EXPECT_EQ(toy_world.players[1].health, 99);
    EXPECT_STREQ(toy_world.players[1].name, "Bob");
}

TEST_F(SavegameContentsTest, SurplusWeaponSlotsAreSkipped)
{
    std::vector<SaveField> rows = ToyPlayerFields();
    // Taken as a copy, because the pop and insert below would invalidate a pointer into the
    // vector.
    SaveField weapons = *FindRow(rows, "weapons");
    // Relies on weapons being the last row of ToyPlayerFields. If a row is added after it there,
    // this would remove the wrong one and leave weapons in the table twice.
    rows.pop_back();
    weapons.count = 70;
    weapons.field_put = PutWeaponWrapped;
    rows.insert(rows.begin(), weapons);  // before every other field, so they must align
    WriteWithPlayerRows(rows);
    ASSERT_TRUE(Load(false));
    ASSERT_EQ(toy_world.players.size(), 2u);
    // Slot 63 is the last one the program has, and must hold 190. The six surplus elements after
    // it are to be dropped without disturbing the slots or the fields that follow.
    EXPECT_EQ(toy_world.players[1].weapons[63].ammo, 63 * 3 + 1);
    EXPECT_EQ(toy_world.players[1].health, 99);
    EXPECT_STREQ(toy_world.players[0].name, "Ann");
}

TEST_F(SavegameContentsTest, FieldOfAnotherKindOrSizeIsSkippedNotReadMisaligned)
{
    // Both replacements keep the field's name, so the reader finds a match by name and must then
    // reject it by type: health is a number of 8 bytes, and angle is a string instead of a number.
    std::vector<SaveField> rows = ToyPlayerFields();
    *FindRow(rows, "health") = {0, "health", 1, kWide, nullptr, PutWideHealth};
    *FindRow(rows, "angle") = {0, "angle", 1, kString, nullptr, PutAngleText};
    WriteWithPlayerRows(rows);
    ASSERT_TRUE(Load(false));
    ASSERT_EQ(toy_world.players.size(), 2u);
    const ToyPlayer &player = toy_world.players[0];
    EXPECT_EQ(player.health, 0);  // as created
    EXPECT_EQ(player.angle, 0u);
    // This and the checks below cover fields that did not change. They come out right only if the
    // rejected fields were stepped over by the lengths the file gives, not by the program's own.
    EXPECT_EQ(player.speed, 0.25f);
    EXPECT_TRUE(player.alive);
    EXPECT_EQ(player.position[2], 1000.0f);
    EXPECT_STREQ(player.name, "Ann");
    EXPECT_EQ(player.weapons[10].ammo, 30);
    EXPECT_THAT(DebugText(), HasSubstr("field health of player_t differs in kind or size"));
    EXPECT_THAT(DebugText(), HasSubstr("field angle of player_t differs in kind or size"));
}

TEST_F(SavegameContentsTest, HubLoadSkipsArraysWithoutTheHubFlag)
{
    WriteWithLinkedDefinitions();
    ASSERT_TRUE(Load(true));
    // The value -1 tells that the creation callback did not run; a call would have left the number
    // of elements, as the 2 in the round trip test.
    EXPECT_EQ(toy_world.created_players, -1);
    EXPECT_TRUE(toy_world.players.empty());
    EXPECT_EQ(toy_world.finalised_players, 0);
    ASSERT_EQ(toy_world.sliders.size(), 2u);
    EXPECT_EQ(toy_world.sliders[0].tag, 1);
    ASSERT_EQ(toy_world.planes.size(), 1u);
    EXPECT_EQ(toy_world.planes[0].tag, 50);
    EXPECT_THAT(toy_world.finish_order, ElementsAre("planes", "sliders"));
}

TEST_F(SavegameContentsTest, ArrayTheProgramLacksIsSkipped)
{
    WriteWithLinkedDefinitions();
    // Both tables end with a null pointer. The slider struct and array are left out, while
    // weapon_t stays because player_t contains it. Linking comes after the write helper, which
    // would otherwise replace these tables.
    SaveStructDef *const structs[] = {&toy_plane_struct, &toy_weapon_struct, &toy_player_struct,
                                      nullptr};
    SaveArrayDef *const arrays[] = {&toy_planes_array, &toy_players_array, nullptr};
    SV_LinkDefinitionTables(structs, arrays);
    ASSERT_TRUE(Load(false));
    EXPECT_TRUE(toy_world.sliders.empty());
    // Planes and sliders use the same marker, so a loader that went by the marker alone could put
    // slider data here. One plane with speed -8 shows that the skipped array did not leak in.
    ASSERT_EQ(toy_world.planes.size(), 1u);
    EXPECT_EQ(toy_world.planes[0].speed, -8.0f);
    EXPECT_EQ(toy_world.players.size(), 2u);
}

TEST_F(SavegameContentsTest, DataChunkEndingEarlyFailsTheLoad)
{
    // Must be set before the write helper runs, which uses it for writing and hands it on to the
    // emptied world.
    toy_world.data_shortfall = 1;
    WriteWithLinkedDefinitions();
    EXPECT_FALSE(Load(false));
}

TEST_F(SavegameContentsTest, UnexpectedTopLevelChunkIsSkippedWithAWarning)
{
    WriteWithLinkedDefinitions(
        []
        {
            SV_PushWriteChunk("Xtra");
            SV_PutInt(42);
            SV_PopWriteChunk();
        });
    // Drops what was printed while writing, so the text searched below comes from the load.
    messages.Clear();
    ASSERT_TRUE(Load(false));
    EXPECT_THAT(messages.Text(), HasSubstr("LOADGAME: Unexpected top-level chunk [Xtra]\n"));
    EXPECT_EQ(toy_world.players.size(), 2u);
}

// Writes a struct definition in file order: field count, name, marker, then field rows. The count
// of 0 means that nothing follows the marker, which is enough for cases that fail before any field
// is needed.
void PutStructChunk(const char *name, const char *marker)
{
    SV_PushWriteChunk("Stru");
    SV_PutInt(0);
    SV_PutString(name);
    SV_PutString(marker);
    SV_PopWriteChunk();
}

// Declares an array by element count, array name and struct name. The count is the caller's claim
// and need not agree with the data chunk, which the bad count cases use.
void PutArrayChunk(const char *name, const char *struct_name, uint32_t count = 1)
{
    SV_PushWriteChunk("Arry");
    SV_PutInt(count);
    SV_PutString(name);
    SV_PutString(struct_name);
    SV_PopWriteChunk();
}

// The toy plane_move_t with its two fields, tag and speed.
void PutPlaneStruct()
{
    SV_PushWriteChunk("Stru");
    // Has to equal the number of rows the loop below writes.
    SV_PutInt(2);
    SV_PutString("plane_move_t");
    SV_PutString("pmov");
    for (const SaveField &field : {SaveField{0, "tag", 1, kSaveTypeInteger},
                                   SaveField{0, "speed", 1, kSaveTypeFloat}})
    {
        // A field row is kind, size, count and name, in that order, with one byte each for kind
        // and size and a short for the count. Taking kind and size from the engine's own constants
        // keeps the rows in step with what SV_PutInt and SV_PutFloat write.
        SV_PutByte(field.type.kind);
        SV_PutByte(static_cast<uint8_t>(field.type.size));
        SV_PutShort(1);
        SV_PutString(field.field_name);
    }
    SV_PopWriteChunk();
}

// A "Data" chunk of `count` plane movers of the toy struct (tag, speed).
void PutPlaneData(int count)
{
    SV_PushWriteChunk("Data");
    // The array name comes first and ties the data to its Arry entry; the elements follow.
    SV_PutString("planes");
    for (int index = 0; index < count; index++)
    {
        // Each element is a chunk of its own: 8 bytes of header, 4 for the tag and 6 for the speed
        // make 18, padded to 20.
        SV_PushWriteChunk("pmov");
        SV_PutInt(static_cast<uint32_t>(index));
        SV_PutFloat(1.5f);
        SV_PopWriteChunk();
    }
    SV_PopWriteChunk();
}

// Damage behind a valid checksum refuses the load with the message saying what was wrong;
// the program goes on, and no array is made bigger than its file can hold.
TEST_F(SavegameContentsTest, StructuralDamageOfAVerifiedFileRefusesTheLoad)
{
    // Pairs damaged chunks with the reason the loader should give. Parentheses, brackets and full
    // stops are escaped in the messages because they are matched as regular expressions.
    struct Case
    {
        const char *message;          // a regular expression
        std::function<void()> write;  // the chunks after the globals
    };
    const Case cases[] = {
        {"LOADGAME: Coding Error ! \\(no ARRY `nowhere' for DATA\\)",
         []
         {
             SV_PushWriteChunk("Data");
             SV_PutString("nowhere");
             SV_PopWriteChunk();
         }},
        {"LOADGAME: Coding Error ! \\(no STRU `ghost_t' for ARRY\\)",
         [] { PutArrayChunk("planes", "ghost_t"); }},
        {"LOADGAME: Corrupt savegame \\(STRU bad marker\\)",
         [] { PutStructChunk("plane_move_t", "pmo"); }},
        {"LOADGAME: Corrupt savegame \\(STRU `plane_move_t' given twice\\)",
         []
         {
             PutStructChunk("plane_move_t", "pmov");
             PutStructChunk("plane_move_t", "pmov");
         }},
        {"LOADGAME: Corrupt savegame \\(ARRY `planes' given twice\\)",
         []
         {
             PutStructChunk("plane_move_t", "pmov");
             PutArrayChunk("planes", "plane_move_t");
             PutArrayChunk("planes", "plane_move_t");
             PutPlaneData(1);
         }},
        {"Corrupt savegame \\(invalid string\\)",  // the marker runs into the padding
         []
         {
             SV_PushWriteChunk("Stru");
             SV_PutInt(1);
             SV_PutString("plane_move_t");
             SV_PopWriteChunk();
         }},
        {"LOADGAME: Corrupt Savegame \\(reached end of \\[Data\\] chunk\\)",
         []
         {
             PutStructChunk("plane_move_t", "pmov");
             PutArrayChunk("planes", "plane_move_t");
             SV_PushWriteChunk("Data");
             SV_PutString("planes");
             // The element's header is put together by hand, four marker letters and then a
             // length, so that the length can be a false one.
             for (const char letter : {'p', 'm', 'o', 'v'})
                 SV_PutByte(static_cast<uint8_t>(letter));
             SV_PutInt(1000);  // an element longer than its Data chunk
             SV_PopWriteChunk();
         }},
        {"SV_LoadStruct: BAD TYPE IN FIELD\\.",
         []
         {
             SV_PushWriteChunk("Stru");
             SV_PutInt(1);
             SV_PutString("plane_move_t");
             SV_PutString("pmov");
             SV_PutByte(9);  // no such kind
             SV_PutByte(4);
             SV_PutShort(1);
             SV_PutString("tag");
             SV_PopWriteChunk();
             // An otherwise valid array with one element follows, so the loader gets as far as
             // reading an element with the unknown field kind.
             PutArrayChunk("planes", "plane_move_t");
             PutPlaneData(1);
         }},
        // Counts the rest of the file cannot hold, at least 8 bytes an element: the largest
        // count there is, and one element more than the data chunk's bytes.
        {"LOADGAME: Corrupt savegame \\(ARRY bad count\\)",
         []
         {
             PutStructChunk("plane_move_t", "pmov");
             PutArrayChunk("planes", "plane_move_t", 0x7fffffff);
             PutPlaneData(2);
         }},
        {"LOADGAME: Corrupt savegame \\(ARRY bad count\\)",
         []
         {
             PutStructChunk("plane_move_t", "pmov");
             // The same bits read as a signed number are -1, so this also covers a limit check
             // that compares signed values and would take the count for a small one.
             PutArrayChunk("planes", "plane_move_t", 0xffffffff);
             PutPlaneData(2);
         }},
        {"LOADGAME: Corrupt savegame \\(ARRY bad count\\)",
         []
         {
             // 2 elements of 20 bytes and the name take 52 bytes: room for 6 headers.
             PutStructChunk("plane_move_t", "pmov");
             // Seven headers of 8 bytes need 56 bytes, more than the 52 there are, so the count is
             // refused even though it is only one above the limit.
             PutArrayChunk("planes", "plane_move_t", 7);
             PutPlaneData(2);
         }},
    };
    for (const Case &c : cases)
    {
        // Each case writes the same file anew, starting with valid globals, so that the load gets
        // past them to the damaged chunks. Closing the file normally gives it a matching checksum.
        ASSERT_TRUE(SV_OpenWriteFile(Path("head.msv"), kSavegameVersion));
        SaveGlobals *globals = SV_NewGLOB();
        SV_SaveGLOB(globals);
        SV_FreeGLOB(globals);
        c.write();
        ASSERT_TRUE(SV_CloseWriteFile());
        // Removes what the previous case may have loaded, so the size check below speaks for this
        // case alone.
        toy_world.planes.clear();
        EXPECT_FALSE(Load(false)) << c.message;
        EXPECT_THAT(SV_CorruptionReason(), ::testing::ContainsRegex(c.message)) << c.message;
        // No case writes more than two elements, so a larger array would mean it had been sized
        // from the claimed count.
        EXPECT_LE(toy_world.planes.size(), 2u) << c.message;
    }
}

// A count the data can hold to the last byte loads.
TEST_F(SavegameContentsTest, ArrayCountFillingItsDataChunkLoads)
{
    ASSERT_TRUE(SV_OpenWriteFile(Path("head.msv"), kSavegameVersion));
    SaveGlobals *globals = SV_NewGLOB();
    SV_SaveGLOB(globals);
    SV_FreeGLOB(globals);
    // The definition with both fields is used here, since the test reads tag and speed back; a
    // struct without fields would leave them as created.
    PutPlaneStruct();
    PutArrayChunk("planes", "plane_move_t", 2);
    PutPlaneData(2);
    ASSERT_TRUE(SV_CloseWriteFile());
    ASSERT_TRUE(Load(false));
    ASSERT_EQ(toy_world.planes.size(), 2u);
    // PutPlaneData uses the index as the tag, so the second element carries 1.
    EXPECT_EQ(toy_world.planes[1].tag, 1);
    EXPECT_EQ(toy_world.planes[1].speed, 1.5f);
}

// A file written before floats were declared with the 6 bytes they take (kept as written by
// that build) loads every float, vector, slope and sub-struct float.
TEST_F(SavegameContentsTest, FileDeclaringFloatsAsFourBytesStillLoads)
{
    written_ = toy_world;
    // Ownership of the names passes to written_. They are not freed here, unlike in
    // WriteWithLinkedDefinitions, because the comparison below still reads them.
    for (ToyPlayer &player : toy_world.players)
        player.name = nullptr;
    toy_world = ToyWorld();
    const std::string fixture =
        std::string(MORV_SOURCE_DIR) + "/tests/morv/flow/fixtures/toy_legacy_floats.msv";
    ASSERT_TRUE(LoadContents(fixture, false));
    ASSERT_EQ(toy_world.players.size(), 2u);
    for (int index = 0; index < 2; index++)
        ExpectSamePlayer(toy_world.players[index], written_.players[index]);
    ASSERT_EQ(toy_world.sliders.size(), 2u);
    EXPECT_EQ(toy_world.sliders[1].speed, 4.0f);
    ASSERT_EQ(toy_world.planes.size(), 1u);
    EXPECT_EQ(toy_world.planes[0].speed, -8.0f);
    // Two separate sets of strings are released: those the load made for toy_world, and the
    // originals still held by written_.
    FreeToyNames();
    for (ToyPlayer &player : written_.players)
        SV_FreeString(player.name);
}

// Floats are declared with the bytes they take, so a reader without the field skips it and
// reads the next one in place.
TEST_F(SavegameContentsTest, FloatFieldsDeclareTheBytesTheyTake)
{
    // Writing uses the full player_t. The reduced reader must be linked afterwards, since this
    // call ends by linking the program's definitions.
    WriteWithLinkedDefinitions();
    std::vector<SaveField> rows = ToyPlayerFields();
    // A reader whose player_t lacks "speed", "position" and "slope" skips them by their sizes.
    std::vector<SaveField> reader;
    for (const SaveField &row : rows)
        if (std::strcmp(row.field_name, "speed") != 0 &&
            std::strcmp(row.field_name, "position") != 0 &&
            std::strcmp(row.field_name, "slope") != 0)
            reader.push_back(row);
    // The end row goes in before the table's address is taken below, as a later push could move
    // the vector's storage. Both the rows and the definition must outlive the load.
    reader.push_back(SaveField());
    SaveStructDef reader_player = {nullptr, "player_t", "play", reader.data()};
    LinkToyDefinitionsWithPlayer(&reader_player);
    ASSERT_TRUE(Load(false));
    ASSERT_EQ(toy_world.players.size(), 2u);
    EXPECT_EQ(toy_world.players[1].health, written_.players[1].health);
    EXPECT_EQ(toy_world.players[1].alive, written_.players[1].alive);
    EXPECT_STREQ(toy_world.players[1].name, "Bob");
    // Slot 5 holds 2.5. It is a float inside a nested struct, so it shows that floats the reader
    // does know are still read after others were skipped.
    EXPECT_EQ(toy_world.players[1].weapons[5].power, written_.players[1].weapons[5].power);
    EXPECT_EQ(toy_world.players[1].position[2], 0.0f);  // as created
}
}  // namespace
