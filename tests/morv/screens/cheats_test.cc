// The typed cheats on freedoom2's MAP01 with the shipped language: the matcher, what each
// cheat does to the console player with its message, the groups that stop one another, and
// the games and levels in which cheats do nothing while the keys still reach the controls.

#include "morv/screens/cheats.h"

#include <gtest/gtest.h>

#include <string>

#include "ddf/language.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_flow_seams.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/player_starts.h"
#include "morv/rts/rts_menu.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/screen_bindings.h"
#include "morv/world/map_object.h"

namespace
{
TEST(CheatSequenceTest, MatchesLetterByLetterAndStartsAgainOnAMismatch)
{
    struct Case
    {
        const char *sequence, *typed;
        int completions;
        int position_after;  // -1 or 0: at the start
    };
    // In "iiddqd" the second i fails against d and sends the position to 0. The d that follows is
    // then compared with the first i and fails too, as do the rest, so the sequence does not
    // complete although "iddqd" is contained in what was typed.
    const Case cases[] = {
        {"iddqd", "iddqd", 1, -1},
        {"iddqd", "iddqdiddqd", 2, -1},
        {"iddqd", "iddq", 0, 4},
        // The mismatching key is not compared with the first letter again.
        {"iddqd", "iiddqd", 0, 0},
        {"velkt", "vvel", 0, 0},
        {"ab", "aab", 0, 0},
        {"", "abc", 0, -1},  // an empty sequence never completes
    };
    for (const Case &c : cases)
    {
        CheatSequence sequence(c.sequence);
        int completions = 0;
        for (const char *key = c.typed; *key != 0; key++)
            completions += AdvanceCheatSequence(&sequence, *key) ? 1 : 0;
        EXPECT_EQ(completions, c.completions) << c.sequence << " / " << c.typed;
        // Both -1 and 0 mean the start, so they are folded together before comparing.
        EXPECT_EQ(sequence.position <= 0 ? 0 : sequence.position,
                  c.position_after <= 0 ? 0 : c.position_after)
            << c.sequence << " / " << c.typed;
    }
}

// freedoom2 with its pictures: weapons are given only when they have sprites to draw.
class CheatsTest : public LevelSuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base suite goes first because the cache folder used below comes from it.
        // TearDownTestSuite undoes the two in the opposite order.
        LevelSuiteTest::SetUpTestSuite();
        const std::string iwad = InstalledIwad("freedoom2.wad");
        started_ = !iwad.empty();
        if (started_)
            StartProgramData(iwad, {}, cache_->Path(), true);
    }
    static void TearDownTestSuite()
    {
        if (started_)
            StopLevelRunner();
        LevelSuiteTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        BindScreens();
        // A skip in SetUp keeps the test body from running, so player_ may stay null, but TearDown
        // still runs.
        if (!started_)
            GTEST_SKIP() << "freedoom2.wad is not installed";
        LoadRunnerLevel("MAP01", 1);
        SpawnInitialPlayers();
        LoadCheatSequences();
        BindGameFlowSeams();  // the keys go through the game's responder
        game_state = kGameStateLevel;
        deathmatch = 0;
        level_game_flags.cheats_ = true;
        rts_menu_active = false;
        // Blanked so that a message left by an earlier test cannot satisfy a check.
        important_message = ImportantMessage();
        // Read last, once SpawnInitialPlayers has put the console player into the level.
        player_ = players[console_player];
    }
    void TearDown() override
    {
        game_state = kGameStateNothing;
        deathmatch = 0;
        rts_menu_active = false;
    }

    static std::string Text(const char *language_key)
    {
        return ddf_languages.GetText(language_key);
    }
    // Types the language text of a cheat key.
    static void TypeCheat(const char *language_key) { Type(Text(language_key).c_str()); }
    // CheckCheatKeys returns false even for the letter that completes a cheat, so each key still
    // goes on to the controls. No key up is sent, as the matcher needs only the presses.
    static void Type(const char *text)
    {
        for (const char *c = text; *c != 0; c++)
            EXPECT_FALSE(CheckCheatKeys({kInputEventKeyDown, *c, 0}));
    }
    bool Owns(const char *weapon_name) const
    {
        const WeaponDefinition *weapon = ddf_weapons.FindByName(weapon_name);
        for (const playerweapon_t &slot : player_->weapons_)
            if (slot.owned && slot.info == weapon)
                return true;
        return false;
    }

    static bool started_;
    Player *player_ = nullptr;
};
bool CheatsTest::started_ = false;

// Health is held both by the player and by its map object, so both are lowered to 30 and both have
// to come back to 100. The argument "velkt" is a language key, and what gets typed is its text.
TEST_F(CheatsTest, GodModeTogglesAndRestoresTheSpawnHealth)
{
    player_->health_ = 30;
    player_->map_object_->health = 30;
    TypeCheat("velkt");
    EXPECT_TRUE(player_->cheats_ & kPlayerCheatGodMode);
    EXPECT_FLOAT_EQ(player_->health_, player_->map_object_->spawnhealth);
    EXPECT_FLOAT_EQ(player_->map_object_->health, 100);
    EXPECT_EQ(important_message.text, Text("GodModeOn"));
    TypeCheat("velkt");
    EXPECT_FALSE(player_->cheats_ & kPlayerCheatGodMode);
    EXPECT_EQ(important_message.text, Text("GodModeOff"));
}

TEST_F(CheatsTest, TheLongerAmmunitionCheatCompletesAloneAndGivesKeys)
{
    player_->cards_ = 0;
    player_->armours_[0] = 50;
    // The two ammunition cheats begin with the same two letters. The third letter fails the
    // shorter one, so it cannot complete as well and replace the message.
    TypeCheat("wumpo");
    EXPECT_EQ(player_->cards_, 0xFFFF);
    EXPECT_EQ(important_message.text, Text("VeryHappyAmmo"));
    EXPECT_LE(FindCheatSequence("zetl")->position, 0);  // sent back by the third letter
    // Holding only type 0, the player ends with type 1 at 200 and type 0 emptied.
    EXPECT_FLOAT_EQ(player_->armours_[1], 200);
    EXPECT_FLOAT_EQ(player_->armours_[0], 0);
    EXPECT_TRUE(Owns("SHOTGUN"));
    EXPECT_TRUE(Owns("BFG9000"));
    for (const playerammo_t &ammo : player_->ammo_)
        EXPECT_EQ(ammo.num, ammo.max);
}

TEST_F(CheatsTest, TheArmourRuleRaisesTheBestTypeHeld)
{
    // The best type is the highest one with anything left, not the one with the most points. Type
    // 3 with 5 wins over type 1 with 10, and type 4 at 0 does not count. Type 3 becomes 200 and
    // type 1 is cleared, so the total is 200 and not 210.
    player_->armours_[1] = 10;
    player_->armours_[3] = 5;
    player_->armours_[4] = 0;
    TypeCheat("zetl");
    EXPECT_EQ(important_message.text, Text("AmmoAdded"));
    EXPECT_FLOAT_EQ(player_->armours_[3], 200);
    EXPECT_FLOAT_EQ(player_->armours_[1], 0);
    EXPECT_FLOAT_EQ(player_->total_armour_, 200);
    // This cheat, unlike the longer one, does not hand out the full set of keys.
    EXPECT_NE(player_->cards_, 0xFFFF);
}

TEST_F(CheatsTest, AMismatchResetsEvenOnTheFirstLetter)
{
    const std::string god = Text("velkt");
    ASSERT_GE(god.size(), 3u);
    // The repeated first letter breaks the match. Had it counted as a new start, the two letters
    // after it would have carried the match on and the position would not be back at the start.
    const char typed[] = {god[0], god[0], god[1], god[2], 0};
    Type(typed);
    EXPECT_LE(FindCheatSequence("velkt")->position, 0);
    EXPECT_FALSE(player_->cheats_ & kPlayerCheatGodMode);
}

TEST_F(CheatsTest, PowerCheatsSwitchOnForAMinuteAndOff)
{
    TypeCheat("grenafol1");
    // 2100 tics are 60 seconds at 35 tics a second. Typing the cheat again while the power runs
    // sets it to 0 instead of adding time.
    EXPECT_FLOAT_EQ(player_->powers_[0], 2100);
    EXPECT_EQ(important_message.text, Text("BeholdUsed"));
    TypeCheat("grenafol1");
    EXPECT_FLOAT_EQ(player_->powers_[0], 0);
    TypeCheat("grenafol2");
    EXPECT_FLOAT_EQ(player_->powers_[1], 2100);
    // Power 1 is also marked in keep_powers_, by the bit of value 2.
    EXPECT_TRUE(player_->keep_powers_ & 2);
}

TEST_F(CheatsTest, AmmunitionKeysAndWeaponTakingCheats)
{
    // The pair is the amount held and the maximum, so filling up takes 3 to 200.
    player_->ammo_[0] = {3, 200};
    TypeCheat("merskilo");
    EXPECT_EQ(player_->ammo_[0].num, 200);
    EXPECT_EQ(important_message.text, Text("LoadedCheat"));

    player_->cards_ = 0;
    TypeCheat("quantrel");
    EXPECT_EQ(player_->cards_, 0xFFFF);
    EXPECT_EQ(important_message.text, Text("UnlockCheat"));

    // The weapons are given first so that the removal has something to take away; the ASSERT makes
    // sure of it.
    TypeCheat("zetl");
    ASSERT_TRUE(Owns("PLASMA_RIFLE"));
    TypeCheat("pondruvex");
    EXPECT_EQ(important_message.text, Text("StuffRemoval"));
    EXPECT_FALSE(Owns("PLASMA_RIFLE"));
    EXPECT_TRUE(Owns("PISTOL"));  // the initial benefits again
    EXPECT_EQ(player_->ready_weapon_, KWeaponSelectionNone);
    EXPECT_FLOAT_EQ(player_->health_, 100);
}

TEST_F(CheatsTest, NoClippingHasTwoSequencesAndStopsTheRestOfItsGroup)
{
    // Both sequences flip the same flag, so the first switches clipping off and the second, typed
    // next, switches it on again.
    TypeCheat("jomtra");
    EXPECT_TRUE(player_->cheats_ & kPlayerCheatNoClip);
    EXPECT_EQ(important_message.text, Text("ClipOn"));
    TypeCheat("karnouvelf");
    EXPECT_FALSE(player_->cheats_ & kPlayerCheatNoClip);
    EXPECT_EQ(important_message.text, Text("ClipOff"));
}

TEST_F(CheatsTest, KillingEveryMonsterReportsHowMany)
{
    // Counted before the cheat is typed, because killing changes the health tested here. Monsters
    // already dead are left out, as the number in the message has to match.
    int alive = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        alive += (mo->extendedflags & kExtendedFlagMonster) && mo->health > 0 ? 1 : 0;
    ASSERT_GT(alive, 0);
    TypeCheat("bormidefs");
    EXPECT_EQ(important_message.text, std::to_string(alive) + " " + Text("MonstersKilled"));
}

TEST_F(CheatsTest, TheMusicAnswerIgnoresZeroAndLetters)
{
    // Zero, letters and an empty answer leave the message blank, and so does the null pointer
    // below. The message is cleared on each pass so that every answer is judged by itself.
    for (const char *answer : {"0", "abc", ""})
    {
        important_message = ImportantMessage();
        ChangeMusicFromCheat(answer);
        EXPECT_EQ(important_message.text, "") << answer;
    }
    ChangeMusicFromCheat(nullptr);
    EXPECT_EQ(important_message.text, "");
}

TEST_F(CheatsTest, TheLevelAnswerStartsANewGameOrSaysItCannot)
{
    // An unknown map only produces a message and leaves no action pending, while a known one asks
    // for a new game.
    ChangeLevelByName("NOSUCHMAP");
    EXPECT_EQ(important_message.text, Text("ImpossibleChange"));
    EXPECT_EQ(game_action, kGameActionNothing);
    ChangeLevelByName("MAP02");
    EXPECT_EQ(important_message.text, Text("LevelChange"));
    EXPECT_EQ(game_action, kGameActionNewGame);
    // TearDown does not clear game_action, so the pending new game is dropped here before it can
    // reach another test.
    game_action = kGameActionNothing;
}

TEST_F(CheatsTest, CheatsDoNothingWhereTheyAreForbiddenAndTheKeysStillMove)
{
    struct Case
    {
        const char *what;
        int deathmatch;
        bool cheats_allowed;
        bool script_menu;
    };
    // Each row has just one reason to forbid cheats, so every condition is shown to be enough by
    // itself.
    const Case cases[] = {
        {"deathmatch", 1, true, false},
        {"level forbids cheats", 0, false, false},
        {"script menu shown", 0, true, true},
    };
    for (const Case &c : cases)
    {
        deathmatch = c.deathmatch;
        level_game_flags.cheats_ = c.cheats_allowed;
        rts_menu_active = c.script_menu;
        const std::string god = Text("velkt");
        for (const char key : god)
        {
            // The events go through the game's responder rather than straight to the matcher,
            // since the point is that the key is still recorded as held. Each one is released
            // before the next letter.
            GameResponder({kInputEventKeyDown, key, 0});
            // A plain char can be negative, so the cast keeps the index from falling before the
            // start of the array.
            EXPECT_NE(key_states[static_cast<unsigned char>(key)], 0) << c.what;
            GameResponder({kInputEventKeyUp, key, 0});
        }
        EXPECT_FALSE(player_->cheats_ & kPlayerCheatGodMode) << c.what;
    }
}
}  // namespace
