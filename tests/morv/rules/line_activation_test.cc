// Line special activation on a row of three test sectors (0 | 1 | 2): the trigger, activator,
// key, step, switch and count rules, the follow-up special, the manual sliding door and the
// remote activation.

#include "morv/rules/line_activation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/switches.h"
#include "ddf/thing_definition.h"
#include "morv/images/image_records.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/player.h"
#include "morv/rules/sliding_doors.h"
#include "morv/rules/switches.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/screen_bindings.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/world_test_support.h"

namespace
{
// Shared by the target sector and by the line's tag and arg0, so an activation of the line reaches
// sector 2.
constexpr int kTag = 4;

// Each test gives a type to the line between sectors 0 and 1, activates it and looks at sector 2.
// That sector does not touch the line, so a floor moving there was found through the tag.
class LineSpecialTest : public ShippedThingsTest
{
protected:
    // The level has to exist before its sectors and line are looked up, and the seams are saved
    // before they are unbound, because TearDown puts the saved set back.
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 3;
        BuildGridLevel(options);
        target_ = GridSector(2, 0);
        target_->tag = kTag;
        line_ = LineBetween(GridSector(0, 0), GridSector(1, 0));
        line_->tag = line_->arg0 = kTag;
        line_->count = -1;
        saved_seams_ = game_rules_seams;
        UnbindAllGameRulesSeams();
        BindLineSpecialSeams();
        level_time = 0;
        player_thing_ = Spawn("OUR_HERO", 300, 128);
        // Linked both ways: the key rules start from the activating thing and find the cards in
        // player_ through it.
        player_thing_->player_ = &player_;
        player_.map_object_ = player_thing_;
    }
    // Undoes SetUp from the dependents down: movers point at sectors, so they go before the level
    // is freed. The message is a global that the locked line test fills, so it is emptied for the
    // next test.
    void TearDown() override
    {
        player_thing_->player_ = nullptr;
        DeleteAllPlaneMovers();
        DeleteAllSliders();
        ClearButtons();
        FreeTestLevel();
        game_rules_seams = saved_seams_;
        important_message = ImportantMessage();
    }

    // A line type lowering the tagged floor by 32.
    static LineType LoweringType(int trigger, int count)
    {
        LineType type;
        type.trigger_type_ = trigger;
        type.activators_ = kLineActivatorPlayer | kLineActivatorMonster;
        type.count_ = count;
        type.floor_.type_ = kPlaneMoverOnce;
        // At 64 units a tic the 32 units of travel fit in one step, well within the tics
        // FinishMovers runs.
        type.floor_.speed_up_ = type.floor_.speed_down_ = 64;
        // The destination is measured from the sector's current floor, so each completed run goes
        // 32 lower than the one before.
        type.floor_.destination_reference_ = kMoverReferenceFloor;
        type.floor_.destination_offset_ = -32;
        return type;
    }
    // The line keeps a pointer to the type, not a copy: the type must outlive the activations, and
    // a later edit to it takes effect without another Give. The count is copied because
    // activations count down the line's own number.
    void Give(const LineType *type)
    {
        line_->special = type;
        line_->count = type->count_;
    }
    // Activates from side 0 with the line in reach; tests of the other side or of a line out of
    // reach call RunLineSpecial themselves.
    bool Walk(MapObject *thing) { return RunLineSpecial(line_, line_->special, line_->arg0, 0,
                                                        thing, kTriggerWalk, true, false); }
    bool Use(MapObject *thing) { return RunLineSpecial(line_, line_->special, line_->arg0, 0,
                                                       thing, kTriggerUse, true, false); }
    // Steps the planes only. Sliders and buttons do not advance here, so tests that need them run
    // them on their own.
    static void FinishMovers()
    {
        for (int tic = 0; tic < 10; tic++)
            RunActivePlanes();
    }

    sector_t *target_ = nullptr;
    line_t *line_ = nullptr;
    Player player_;
    MapObject *player_thing_ = nullptr;
    GameRulesSeams saved_seams_{};
};

// The count of 1 drops to 0 and takes the special with it, while -1 means no limit and is left as
// it is.
TEST_F(LineSpecialTest, AOnceLineWorksOnceAndARepeatableOneEveryTime)
{
    const LineType once = LoweringType(kLineTriggerWalkable, 1);
    Give(&once);
    EXPECT_TRUE(Walk(player_thing_));
    EXPECT_EQ(line_->special, nullptr);
    EXPECT_EQ(line_->count, 0);
    FinishMovers();
    EXPECT_EQ(target_->f_h, -32);

    const LineType repeatable = LoweringType(kLineTriggerWalkable, -1);
    Give(&repeatable);
    for (int time = 1; time <= 3; time++)
    {
        EXPECT_TRUE(Walk(player_thing_));
        // A floor still in motion refuses a new mover, so each lowering has to end before the next
        // walk. The floor goes from -32 to -64, -96 and -128.
        FinishMovers();
        EXPECT_EQ(target_->f_h, -32 - 32 * time);
        EXPECT_EQ(line_->special, &repeatable);
        EXPECT_EQ(line_->count, -1);
    }
}

TEST_F(LineSpecialTest, TheTriggerKindSideAndReachDecide)
{
    LineType walk = LoweringType(kLineTriggerWalkable, -1);
    Give(&walk);
    EXPECT_FALSE(Use(player_thing_)) << "a walk line is not used";
    walk.single_sided_ = true;
    // Side 1 of a single-sided type is refused, although the trigger kind now matches.
    EXPECT_FALSE(RunLineSpecial(line_, &walk, kTag, 1, player_thing_, kTriggerWalk, true, false));
    LineType reach = LoweringType(kLineTriggerPushable, -1);
    reach.special_flags_ = kLineSpecialMustReach;
    Give(&reach);
    EXPECT_FALSE(RunLineSpecial(line_, &reach, kTag, 0, player_thing_, kTriggerUse, false, false));
    // The refusals above must also leave no mover behind, which their return values alone would
    // not show.
    EXPECT_TRUE(ActivePlanes().empty());
    LineType manual = LoweringType(kLineTriggerManual, -1);
    Give(&manual);
    EXPECT_TRUE(Use(player_thing_)) << "use reaches a manual line";
}

// Each case pairs a lock with the cards held. With blue and red both named, the red card alone is
// enough, until kKeysAllRequired is added and the same card fails.
TEST_F(LineSpecialTest, KeysOpenForTheRightCardOrSkullAndNeverForMonsters)
{
    struct Case
    {
        const char *name;
        int keys;
        int cards;
        bool opens;
    };
    const Case cases[] = {
        {"blue card held", kKeysBlueCard, kKeysBlueCard, true},
        {"skull for card", kKeysBlueCard | kKeysCardOrSkull, kKeysBlueSkull, true},
        {"skull without the flag", kKeysBlueCard, kKeysBlueSkull, false},
        {"any of two", kKeysBlueCard | kKeysRedCard, kKeysRedCard, true},
        {"all of two", kKeysBlueCard | kKeysRedCard | kKeysAllRequired, kKeysRedCard, false},
        {"none held", kKeysYellowCard, 0, false},
    };
    for (const Case &c : cases)
    {
        LineType locked = LoweringType(kLineTriggerPushable, -1);
        locked.keys_ = c.keys;
        Give(&locked);
        player_.cards_ = c.cards;
        EXPECT_EQ(Use(player_thing_), c.opens) << c.name;
        // Frees the floor, so that the next case is decided by its keys and not by a floor already
        // moving.
        DeleteAllPlaneMovers();
    }
    LineType locked = LoweringType(kLineTriggerPushable, -1);
    locked.keys_ = kKeysBlueCard;
    Give(&locked);
    // LoweringType admits monsters as activators, so the activator mask is not what turns the imp
    // away.
    MapObject *const imp = Spawn("IMP", 600, 128);
    EXPECT_FALSE(Use(imp));
    DespawnMapObject(imp);
}

TEST_F(LineSpecialTest, ALockedLineTellsThePlayerWithTheFailedMessage)
{
    BindScreens();  // the important message
    LineType locked = LoweringType(kLineTriggerPushable, -1);
    locked.keys_ = kKeysRedSkull;
    locked.failed_message_ = "This door is locked";
    Give(&locked);
    player_.cards_ = 0;
    EXPECT_FALSE(Use(player_thing_));
    EXPECT_EQ(important_message.text, "This door is locked");
    EXPECT_TRUE(ActivePlanes().empty());
}

TEST_F(LineSpecialTest, MonstersFollowTheirOwnRules)
{
    MapObject *const imp = Spawn("IMP", 600, 128);
    LineType walk = LoweringType(kLineTriggerWalkable, -1);
    Give(&walk);
    // Floors 40 apart: the imp (STEP_SIZE 24) stays off the line unless it floats.
    GridSector(1, 0)->f_h = 40;
    EXPECT_FALSE(Walk(imp));
    imp->flags |= kMapObjectFlagFloat;
    EXPECT_TRUE(Walk(imp));
    imp->flags &= ~kMapObjectFlagFloat;
    // Flag and floor go back to their earlier state, so that each refusal below has a single
    // cause.
    GridSector(1, 0)->f_h = 0;
    DeleteAllPlaneMovers();

    line_->flags |= kLineFlagSecret;
    EXPECT_FALSE(Walk(imp)) << "a secret line";
    line_->flags &= ~kLineFlagSecret;
    // The line still points at this type, so the narrower mask applies at once.
    walk.activators_ = kLineActivatorPlayer;
    EXPECT_FALSE(Walk(imp)) << "players only";
    DespawnMapObject(imp);
}

TEST_F(LineSpecialTest, AMonsterWithoutTriggerLinesUsesOnlyTeleportsAndOnlyWhenAllowed)
{
    // This edits the shared shipped definition in place, so the flags must be restored at the end
    // or later imps would inherit them. Checks in between should stay EXPECT: a failing ASSERT
    // would return before the restore.
    MapObjectDefinition &lazy = const_cast<MapObjectDefinition &>(*ShippedThing("IMP"));
    const uint32_t shipped_flags = lazy.hyper_flags_;
    lazy.hyper_flags_ |= 0x00040000;  // TRIGGER_LINES given negated
    MapObject *const monster = Spawn(&lazy, 600, 128);
    LineType teleport;
    teleport.trigger_type_ = kLineTriggerWalkable;
    teleport.activators_ = kLineActivatorMonster;
    teleport.teleport_.teleport_ = true;
    Give(&teleport);
    EXPECT_FALSE(Walk(monster));
    // Set after the spawn and still effective, since the rule reads the flags from the definition
    // and not from a copy made at spawn.
    lazy.hyper_flags_ |= 0x01000000;  // TRIGGER_TELEPORTS
    EXPECT_TRUE(Walk(monster));
    const LineType lower = LoweringType(kLineTriggerWalkable, -1);
    Give(&lower);
    EXPECT_FALSE(Walk(monster)) << "not a teleport";
    DespawnMapObject(monster);
    lazy.hyper_flags_ = shipped_flags;
}

TEST_F(LineSpecialTest, APressedSwitchCannotBeUsedUntilItComesBack)
{
    std::unique_ptr<Image> on = std::make_unique<Image>();
    std::unique_ptr<Image> off = std::make_unique<Image>();
    SwitchDefinition *const definition = new SwitchDefinition();
    definition->SetDefaults();
    // The pair is in the order on, off: a side showing the first image flips to the second when
    // pressed. These are bare pointers to images this test owns, so the definition must not be
    // used after the test.
    definition->cache_ = {on.get(), off.get()};
    definition->time_ = 35;
    switch_definitions.Add(definition);
    line_->side[0]->middle.image = on.get();

    const LineType button = LoweringType(kLineTriggerPushable, -1);
    Give(&button);
    EXPECT_TRUE(Use(player_thing_));
    EXPECT_EQ(line_->side[0]->middle.image, off.get());
    // With the floor at rest again, the refusal that follows can only come from the pressed
    // switch.
    FinishMovers();
    EXPECT_FALSE(Use(player_thing_));
    // Matches the definition's time_ of 35, after which the button restores the first image.
    for (int tic = 0; tic < 35; tic++)
        RunButtons();
    EXPECT_EQ(line_->side[0]->middle.image, on.get());
    EXPECT_TRUE(Use(player_thing_));
    DDFSwitchInit();
}

// The light change succeeds and the floor change does not. The walk still returns true, but the
// count stays at 2 instead of falling to 1, so the line keeps its special for another try.
TEST_F(LineSpecialTest, AFailedFloorAfterALightCountsAsFailed)
{
    LineType both = LoweringType(kLineTriggerWalkable, 2);
    both.light_.type_ = kLightTypeSet;
    both.light_.level_ = 0;
    Give(&both);
    ASSERT_TRUE(RunPlaneMover(target_, &both.floor_, nullptr));  // the floor already moves
    EXPECT_TRUE(Walk(player_thing_)) << "processed";
    EXPECT_EQ(line_->count, 2) << "but not counted";
    EXPECT_EQ(line_->special, &both);
}

TEST_F(LineSpecialTest, TheFollowUpSpecialAndTheAppearanceReplaceTheLineSpecial)
{
    LineType next = LoweringType(kLineTriggerWalkable, -1);
    // The count is -1 and would never use the special up, so its removal comes from the follow-up
    // alone.
    next.new_trigger_ = -1;
    Give(&next);
    EXPECT_TRUE(Walk(player_thing_));
    EXPECT_EQ(line_->special, nullptr) << "a negative follow-up removes the special";

    LineType absent = LoweringType(kLineTriggerWalkable, -1);
    // With no appearance bit set the type belongs to no game setting: the activation drops the
    // special and starts nothing, yet returns true.
    absent.appear_ = 0;
    Give(&absent);
    // Clears the first walk's mover, so that the empty list checked below speaks for the second
    // walk only.
    DeleteAllPlaneMovers();
    EXPECT_TRUE(Walk(player_thing_));
    EXPECT_EQ(line_->special, nullptr);
    EXPECT_TRUE(ActivePlanes().empty());
}

TEST_F(LineSpecialTest, AManualSlidingDoorWithCountThreeOpensThreeTimesWithoutSwitching)
{
    std::unique_ptr<Image> on = std::make_unique<Image>();
    std::unique_ptr<Image> off = std::make_unique<Image>();
    SwitchDefinition *const definition = new SwitchDefinition();
    definition->SetDefaults();
    definition->cache_ = {on.get(), off.get()};
    switch_definitions.Add(definition);
    LineType slider;
    slider.trigger_type_ = kLineTriggerManual;
    slider.activators_ = kLineActivatorPlayer;
    slider.count_ = 3;
    slider.slider_.type_ = kSlidingDoorLeft;
    slider.slider_.pause_time_ = 5;
    slider.slider_.speed_ = 64;
    // This image belongs to the switch definition above, so an ordinary switch line would flip it;
    // the sliding door must leave it alone.
    line_->side[0]->middle.image = on.get();
    line_->side[1]->middle.image = on.get();
    Give(&slider);
    // Drops the tag from SetUp, as the door under test is this line itself and not something found
    // by tag.
    line_->tag = line_->arg0 = 0;
    for (int time = 1; time <= 3; time++)
    {
        EXPECT_TRUE(Use(player_thing_)) << time;
        EXPECT_EQ(line_->count, 3 - time);
        EXPECT_EQ(line_->side[0]->middle.image, on.get()) << "the switch stays";
        // Long enough for the door to open, wait its 5 tics and close, so that the next use finds
        // it idle. The third opening brings the count to 0 and the door stays open, its middle
        // image gone.
        for (int tic = 0; tic < 20; tic++)
            RunActiveSliders();
    }
    EXPECT_EQ(line_->side[0]->middle.image, nullptr) << "the last opening is for good";
    EXPECT_EQ(line_->special, nullptr);
    EXPECT_FALSE(Use(player_thing_));
    EXPECT_TRUE(ButtonList().empty());
    DDFSwitchInit();
}

TEST_F(LineSpecialTest, RemoteActivationWithoutAThingSkipsActivatorsAndKeys)
{
    LineType *const remote = new LineType();
    *remote = LoweringType(kLineTriggerWalkable, -1);
    // Remote activation finds the type by this number, so it has to be in line_types; the other
    // tests hand over a pointer and need no entry.
    remote->number_ = 9001;
    // No activator is allowed and a key is required, so success without a thing shows that both
    // rules were skipped.
    remote->activators_ = 0;
    remote->keys_ = kKeysRedCard;
    line_types.Append(remote);
    EXPECT_TRUE(ActivateLineTypeRemotely(nullptr, 9001, kTag, 0, kTriggerWalk));
    EXPECT_EQ(ActivePlanes().size(), 1u);
    // The floor must be free again, or the refusal below could be blamed on the running mover.
    DeleteAllPlaneMovers();
    EXPECT_FALSE(ActivateLineTypeRemotely(player_thing_, 9001, kTag, 0, kTriggerWalk))
        << "a thing meets the activator test";
    // A number that no line type has gives false.
    EXPECT_FALSE(ActivateLineTypeRemotely(nullptr, 77777, kTag, 0, kTriggerWalk));
    EXPECT_EQ(FindSectorByTag(kTag), target_);
    EXPECT_EQ(FindSectorByTag(12345), nullptr);
}
}  // namespace
