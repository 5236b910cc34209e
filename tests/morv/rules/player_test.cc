// Player records on the shipped definitions: creating and naming them, the fatal slot
// checks, destroying them all, the armour total and the starting equipment.

#include "morv/rules/player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/benefit.h"
#include "ddf/language.h"
#include "ddf/sound.h"
#include "ddf/thing_container.h"
#include "ddf/weapon.h"
#include "morv/data_file_fixture.h"
#include "morv/rules/player_weapons.h"
#include "morv/world/world_test_support.h"
#include "test_file_text.h"

namespace
{
// Checks player records through the global players array, its counters and the language entries,
// using the shipped definitions. The definitions are loaded once for the suite, while the language
// text is reloaded before each test because a test may replace it; afterwards the records and the
// language are dropped, so the next test finds empty slots. The armour totals need none of this
// and run on a local record. The starting equipment tests extend the fixture: they dirty a created
// record, call GiveInitialBenefits and compare the result with values read from the definitions.
class PlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        LoadShippedThingDefinitions();
        // A weapon whose sprite has no frames is refused when it is given, so without this step
        // the FREE weapons would not reach the slots.
        GiveEverySpriteAFrame();
    }
    static void TearDownTestSuite() { ResetDefinitions(); }

    void SetUp() override { UseLanguageText(ShippedDefinitionText("language.ldf")); }
    void TearDown() override
    {
        // Creating a player in an occupied slot is fatal, so a record left behind would end the
        // run at the next test that uses the same slot.
        DestroyAllPlayers();
        ddf_languages.Clear();
    }

    // Replaces the whole language text; entries of the earlier text do not survive the clear. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    static void UseLanguageText(const std::string &text)
    {
        ddf_languages.Clear();
        DDFReadLanguages(text);
        ASSERT_TRUE(ddf_languages.ChooseByName("ENGLISH"));
    }
};

TEST_F(PlayerTest, NamesComeFromTheLanguageEntries)
{
    CreatePlayer(0, false);
    // The number in a generated name is the slot plus one, so slot 8 gives Bot9 here and, for a
    // human without an entry, Player9 further down.
    CreatePlayer(8, true);
    EXPECT_STREQ(players[0]->player_name_, "Green");
    // A bot is named by its number.
    EXPECT_STREQ(players[8]->player_name_, "Bot9");
    CreatePlayer(9, false);
    // The shipped entry of the tenth player spells its number apart.
    EXPECT_STREQ(players[9]->player_name_, ddf_languages.GetText("Player10Name"));

    // Slots 0 and 8 are filled again below, which needs them empty first.
    DestroyAllPlayers();
    UseLanguageText(
        "<LANGUAGES>[ENGLISH] Player1Name = \"Green\";"
        "Player2Name = \"A name of forty characters, cut at 31...\";");
    CreatePlayer(0, false);
    CreatePlayer(1, false);
    CreatePlayer(8, false);
    EXPECT_STREQ(players[0]->player_name_, "Green");
    // The entry itself must really hold 40 characters; otherwise the 31 found in the record would
    // not show that the name was cut.
    ASSERT_EQ(std::string(ddf_languages.GetText("Player2Name")).size(), 40u);
    EXPECT_STREQ(players[1]->player_name_, "A name of forty characters, cut");
    EXPECT_EQ(std::string(players[1]->player_name_).size(), 31u);
    EXPECT_STREQ(players[8]->player_name_, "Player9");  // no entry
}

// The slots are filled out of order, 3, 15 and 0, so a total of 3 can only be a count of records
// and not the highest slot. Two of the three are bots, and those are included in both counters.
TEST_F(PlayerTest, NewRecordsAreZeroedDeadAndCounted)
{
    CreatePlayer(3, false);
    CreatePlayer(15, true);
    CreatePlayer(0, true);
    EXPECT_EQ(total_players, 3);
    EXPECT_EQ(total_bots, 2);
    const Player *const player = players[3];
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->player_number_, 3);
    EXPECT_EQ(players[15]->player_number_, 15);
    EXPECT_EQ(player->player_state_, kPlayerStateDead);
    EXPECT_EQ(player->map_object_, nullptr);
    EXPECT_EQ(player->health_, 0.0f);
    EXPECT_EQ(player->ready_weapon_, 0);
    EXPECT_EQ(player->weapons_[0].info, nullptr);
    EXPECT_EQ(player->build_command_, nullptr);
}

// EXPECT_EXIT runs its statement in a child process, so the parent keeps just the record in slot
// 4. Slot 15 is accepted in the test before, which makes 16 the first number past the end and -1
// the first below it. The messages are regular expressions: the source line may be any number, the
// asserted condition may not differ.
TEST_F(PlayerTest, BadSlotsAreFatal)
{
    CreatePlayer(4, false);
    const char *const slot_message =
        "Assertion '0 <= pnum && pnum < kMaximumPlayers' failed \\(.*player\\.cc:[0-9]+\\)\\.";
    EXPECT_EXIT(CreatePlayer(16, false), ::testing::ExitedWithCode(1), slot_message);
    EXPECT_EXIT(CreatePlayer(-1, false), ::testing::ExitedWithCode(1), slot_message);
    EXPECT_EXIT(CreatePlayer(4, false), ::testing::ExitedWithCode(1),
                "Assertion 'players\\[pnum\\] == nullptr' failed \\(.*player\\.cc:[0-9]+\\)\\.");
}

TEST_F(PlayerTest, DestroyingAllEmptiesSlotsCountsAndIndices)
{
    CreatePlayer(0, false);
    CreatePlayer(7, true);
    // Both indices name occupied slots before the call, so finding -1 afterwards proves that they
    // were reset.
    console_player = 0;
    display_player = 7;
    DestroyAllPlayers();
    for (const Player *player : players)
        EXPECT_EQ(player, nullptr);
    EXPECT_EQ(total_players, 0);
    EXPECT_EQ(total_bots, 0);
    EXPECT_EQ(console_player, -1);
    EXPECT_EQ(display_player, -1);
    CreatePlayer(7, false);  // the slot is free again
    EXPECT_EQ(total_players, 1);
}

TEST_F(PlayerTest, JetpackSoundsTheDefinitionsLackStayNone)
{
    // The capture starts before the first record exists, so a complaint about a missing sound from
    // either creation would reach the final check.
    DebugCapture debug;
    CreatePlayer(0, false);
    CreatePlayer(1, false);
    for (const char *name : {"JPIDLE", "JPMOVE", "JPRISE", "JPDOWN", "JPFLOW"})
        EXPECT_EQ(ddf_sounds.FindByName(name), nullptr) << name;  // as shipped
    for (const SoundEffect *sound : jetpack_sounds)
        EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(debug.Text(), "");
}

// The total is the sum of all classes, held at 999: 400 + 400 + 400 makes 1200 and is stored as
// 999, while 100 - 20 makes 80. A class keeps its type only with points above zero, so the class
// with -20 loses its type yet still lowers the total. The points themselves stay as given, even
// when the total is held.
TEST(PlayerArmourTest, TotalArmourSumsClassesAndClearsEmptyOnes)
{
    // Only the address matters: it serves as a non-null type for the classes.
    const MapObjectDefinition armour_item;
    struct Case
    {
        const char *what;
        float points[kTotalArmourTypes];
        float total;
        bool keeps_type[kTotalArmourTypes];
    } const cases[] = {
        {"two classes", {100, 0, 50, 0, 0}, 150, {true, false, true, false, false}},
        {"a negative class counts", {100, -20, 0, 0, 0}, 80, {true, false, false, false, false}},
        {"held at 999", {400, 400, 400, 0, 0}, 999, {true, true, true, false, false}},
        {"exactly 999", {999, 0, 0, 0, 0}, 999, {true, false, false, false, false}},
        {"nothing", {0, 0, 0, 0, 0}, 0, {false, false, false, false, false}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Player player{};
        for (int index = 0; index < kTotalArmourTypes; index++)
        {
            player.armours_[index] = c.points[index];
            // Every class gets a type, even one without points, so a null found later was written
            // by the call.
            player.armour_types_[index] = &armour_item;
        }
        UpdateTotalArmour(&player);
        EXPECT_EQ(player.total_armour_, c.total);
        for (int index = 0; index < kTotalArmourTypes; index++)
        {
            EXPECT_EQ(player.armour_types_[index] != nullptr, c.keeps_type[index]) << index;
            EXPECT_EQ(player.armours_[index], c.points[index]) << index;
        }
    }
}

// Supplies the expected values of the starting equipment: hero_ gives the health and lung
// capacity, free_weapons_ the weapons with autogive_ set. A change in the shipped files therefore
// moves the expectation along with the result.
class InitialBenefitsTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // OUR_HERO without its INITIAL_BENEFIT list: applying that list is the benefit
        // code's, tested with it; here the reset and the FREE weapons are shown alone.
        hero_copy_.CopyDetail(*ShippedThing("OUR_HERO"));
        FreeBenefitList(hero_copy_.initial_benefits_);
        // The list has been released, so the copy must not lead a later reader to it.
        hero_copy_.initial_benefits_ = nullptr;
        hero_ = &hero_copy_;
        // Walking by index keeps the definition order, which ExpectStartingEquipment compares slot
        // by slot.
        for (int index = 0; index < ddf_weapons.Count(); index++)
        {
            if (ddf_weapons.At(index)->autogive_)
                free_weapons_.push_back(ddf_weapons.At(index));
        }
        // With no FREE weapon the slot checks would expect nothing but empty slots and pass
        // without a weapon being given.
        ASSERT_FALSE(free_weapons_.empty());
    }

    // Values that the starting equipment must reset, and some it must keep.
    static void Soil(Player *player)
    {
        player->health_ = 3;
        player->air_in_lungs_ = 1;
        player->underwater_ = player->airless_ = true;
        for (int index = 0; index < kTotalArmourTypes; index++)
        {
            player->armours_[index] = 25;
            player->armour_types_[index] = ShippedThing("GREEN_ARMOUR");
        }
        // Matches the loop above: five classes of 25 points.
        player->total_armour_ = 125;
        player->cards_ = 0x3F;
        player->ammo_[0] = {50, 200};
        // Entries far from the start of their arrays show that the reset does not stop after the
        // first few.
        player->inventory_[98] = {1, 2};
        player->counters_[40] = {3, 9};
        player->ready_weapon_ = 5;
        player->pending_weapon_ = 6;
        for (int &choice : player->key_choices_)
            choice = 2;
        // The one value set here that must survive the reset; ExpectStartingEquipment looks for
        // the same 700.
        player->powers_[kPowerTypeBerserk] = 700;
    }

    void ExpectStartingEquipment(const Player &player)
    {
        EXPECT_EQ(player.health_, hero_->spawn_health_);
        EXPECT_EQ(player.air_in_lungs_, hero_->lung_capacity_);
        EXPECT_FALSE(player.underwater_);
        EXPECT_FALSE(player.airless_);
        for (int index = 0; index < kTotalArmourTypes; index++)
        {
            EXPECT_EQ(player.armours_[index], 0.0f);
            EXPECT_EQ(player.armour_types_[index], nullptr);
        }
        EXPECT_EQ(player.total_armour_, 0.0f);
        EXPECT_EQ(player.cards_, 0);
        EXPECT_EQ(player.ammo_[0].num + player.ammo_[0].max, 0);
        EXPECT_EQ(player.inventory_[98].num + player.inventory_[98].max, 0);
        EXPECT_EQ(player.counters_[40].num + player.counters_[40].max, 0);
        EXPECT_EQ(player.ready_weapon_, KWeaponSelectionNone);
        EXPECT_EQ(player.pending_weapon_, KWeaponSelectionNoChange);
        for (const int choice : player.key_choices_)
            EXPECT_EQ(choice, -1);
        EXPECT_EQ(player.powers_[kPowerTypeBerserk], 700.0f);  // powers are the game flow's
        // Every FREE weapon, in definition order, and nothing else.
        for (int slot = 0; slot < kMaximumWeapons; slot++)
        {
            const bool given = slot < static_cast<int>(free_weapons_.size());
            EXPECT_EQ(player.weapons_[slot].owned, given) << slot;
            EXPECT_EQ(player.weapons_[slot].info, given ? free_weapons_[slot] : nullptr) << slot;
        }
        for (int key = 0; key < kTotalWeaponBindKeys; key++)
        {
            // One weapon on the key is enough, and several on the same key still give 1, not their
            // number.
            bool bound = false;
            for (const WeaponDefinition *weapon : free_weapons_)
                bound |= weapon->bind_key_ == key;
            EXPECT_EQ(player.available_weapons_[key], bound ? 1 : 0) << key;
        }
    }

    MapObjectDefinition hero_copy_;
    const MapObjectDefinition *hero_ = nullptr;
    std::vector<const WeaponDefinition *> free_weapons_;
};

// The literal 100 pins the shipped health, while the helper compares with the copied definition;
// together they catch a wrong copy as well as a wrong reset.
TEST_F(InitialBenefitsTest, HeroStartsWithItsHealthAirAndFreeWeapons)
{
    CreatePlayer(0, false);
    Player *const player = players[0];
    Soil(player);
    GiveInitialBenefits(player, hero_);
    EXPECT_EQ(player->health_, 100.0f);  // OUR_HERO's SPAWNHEALTH
    ExpectStartingEquipment(*player);
}

TEST_F(InitialBenefitsTest, RespawnedPlayerKeepsItsFreeWeaponsOnce)
{
    CreatePlayer(0, false);
    Player *const player = players[0];
    GiveInitialBenefits(player, hero_);
    // Started after the first call, whose own AddWeapon lines would otherwise be found. Soil
    // leaves the weapon slots alone, so the second call meets weapons already owned and must not
    // add them again.
    DebugCapture debug;
    Soil(player);
    GiveInitialBenefits(player, hero_);
    ExpectStartingEquipment(*player);
    EXPECT_EQ(debug.Text().find("AddWeapon:"), std::string::npos);
}
}  // namespace
