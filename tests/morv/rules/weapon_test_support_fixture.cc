// The weapon tests' shared set-up.

#include "morv/rules/weapon_test_support.h"

#include <cstring>

#include "ddf/benefits_and_conditions.h"
#include "ddf/language.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/player_weapons.h"
#include "morv/rules/weapon_actions.h"
#include "morv/rules/weapon_states.h"
#include "morv/world/map_object.h"
#include "test_file_text.h"

namespace
{
// Clip and flow fixtures on the pistol's sprites. SPECIAL bits are set by each test.
const char kFixtureWeapons[] = R"(<WEAPONS>
[CLIP_GUN]
AMMOTYPE = SHELLS; AMMOPERSHOT = 1; CLIPSIZE = 4;
ATTACK = PLAYER_PISTOL; AUTOMATIC = TRUE; BINDKEY = 8; PRIORITY = 1;
STATES(UP) = PISG:A:1:NORMAL:RAISE;
STATES(DOWN) = PISG:A:1:NORMAL:LOWER;
STATES(READY) = PISG:A:1:NORMAL:READY;
STATES(ATTACK) = PISG:B:3:NORMAL:SHOOT, PISG:C:3:NORMAL:REFIRE;
STATES(RELOAD) = PISG:D:5:NORMAL:NOTHING, PISG:A:1:NORMAL:CHECKRELOAD, #READY;
STATES(DISCARD) = PISG:D:2:NORMAL:NOTHING, #READY;

[TWIN_GUN]
AMMOTYPE = BULLETS; AMMOPERSHOT = 1; CLIPSIZE = 6; SHARED_CLIP = TRUE;
ATTACK = PLAYER_PISTOL; SEC_ATTACK = PLAYER_PISTOL; BINDKEY = 8; PRIORITY = 0;
STATES(UP) = PISG:A:1:NORMAL:RAISE;
STATES(DOWN) = PISG:A:1:NORMAL:LOWER;
STATES(READY) = PISG:A:1:NORMAL:READY;
STATES(ATTACK) = PISG:B:3:NORMAL:SHOOT, PISG:C:3:NORMAL:REFIRE;
STATES(SECATTACK) = PISG:C:3:NORMAL:SEC_SHOOT, PISG:B:3:NORMAL:SEC_REFIRE;

[RETURN_GUN]
AMMOTYPE = NOAMMO; ATTACK = PLAYER_PISTOL; AUTOMATIC = FALSE; BINDKEY = 9; PRIORITY = 0;
STATES(UP) = PISG:A:1:NORMAL:RAISE;
STATES(DOWN) = PISG:A:1:NORMAL:LOWER;
STATES(READY) = PISG:A:1:NORMAL:READY;
STATES(ATTACK) = PISG:B:2:NORMAL:NOFIRE_RETURN, PISG:C:2:NORMAL:NOTHING, #READY;

[COUNTER_GUN]
AMMOTYPE = NOAMMO; ATTACK = PLAYER_PISTOL; BINDKEY = 9; PRIORITY = -1;
STATES(UP) = PISG:A:1:NORMAL:RAISE;
STATES(DOWN) = PISG:A:1:NORMAL:LOWER;
STATES(READY) = PISG:A:1:NORMAL:READY;
STATES(ATTACK) = PISG:B:1:NORMAL:NOTHING, PISG:C:1:NORMAL:DJNE(ATTACK), #READY;
STATES(LOOP) = PISG:D:0:NORMAL:KICK(1), #LOOP;
)";

// Becomes true at the end of SetUpTestSuite. Until then saved_level_time holds no real value, and
// TearDownTestSuite must not write it over level_time.
bool suite_level_time_saved = false;
int32_t saved_level_time = 0;
}  // namespace

int AmmoKind(const char *ammo_name)
{
    // The table has no count; an entry with a null name ends it. The kind is the flags value of
    // the matching entry, and callers use it as an index into the player's ammo_ array.
    for (const DDFSpecialFlag *entry = ddf_ammo_types; entry->name != nullptr; entry++)
    {
        if (std::strcmp(entry->name, ammo_name) == 0)
            return static_cast<int>(entry->flags);
    }
    // This failure does not stop the test. The caller goes on with kind 0, so later expectations
    // may fail as a consequence of the wrong name.
    ADD_FAILURE() << "no ammunition " << ammo_name;
    return 0;
}

void PlayerWeaponsFixture::SetUpTestSuite()
{
    ShippedThingsTest::SetUpTestSuite();
    // Has to follow the shipped definitions, because the fixture weapons name their PLAYER_PISTOL
    // attack.
    DDFReadWeapons(kFixtureWeapons);
    GiveEverySpriteAFrame();
    ddf_languages.Clear();
    DDFReadLanguages(ShippedDefinitionText("language.ldf"));
    ddf_languages.ChooseByName("ENGLISH");
    BindWeaponActionRoutines();
    // Each SetUp sets the global level_time to 0 and Tic advances it, so the value found here is
    // kept for whatever runs after the suite.
    saved_level_time = level_time;
    suite_level_time_saved = true;
}

void PlayerWeaponsFixture::TearDownTestSuite()
{
    // The slot list ends at kActionRoutineNone. Only the routines the suite bound are taken away
    // again.
    for (const DDFActionRoutineId *slot = WeaponActionSlotsBoundHere(); *slot != kActionRoutineNone;
         slot++)
        DDFRegisterActionRoutine(*slot, nullptr);
    ddf_languages.Clear();
    if (suite_level_time_saved)
        level_time = saved_level_time;
    ShippedThingsTest::TearDownTestSuite();
}

void PlayerWeaponsFixture::SetUp()
{
    // The level comes first because the body is spawned into it, at 128, 128. The player is reborn
    // before it gets that body, and both links between the two are set before the starting
    // equipment is given.
    BuildGridLevel(GridLevelOptions{});
    level_time = 0;
    CreatePlayer(0, false);
    console_player = display_player = 0;
    player_ = players[0];
    player_->Reborn();
    body_ = Spawn("OUR_HERO", 128, 128);
    body_->player_ = player_;
    player_->map_object_ = body_;
    GiveInitialBenefits(player_, body_->info_);
    // Health is kept in both the player and the body. It is copied last so that the two agree
    // after the initial benefits.
    body_->health = player_->health_;
}

void PlayerWeaponsFixture::TearDown()
{
    // player_ and body_ keep their old addresses after this and must not be used until the next
    // SetUp sets them again.
    FreeTestLevel();
    DestroyAllPlayers();
}

WeaponDefinition *PlayerWeaponsFixture::Weapon(const char *name)
{
    WeaponDefinition *const weapon = ddf_weapons.FindByName(name);
    EXPECT_NE(weapon, nullptr) << name;
    return weapon;
}

int PlayerWeaponsFixture::StateOf(const WeaponDefinition *weapon, const char *label)
{
    // State number 0 stands for a label that was not found, so a valid label never yields it.
    const int state = DDFStateIndexForLabel(weapon->state_grp_, label, true);
    EXPECT_NE(state, 0) << weapon->name_ << " " << label;
    return state;
}

int PlayerWeaponsFixture::Slot(const char *name)
{
    const WeaponDefinition *const weapon = Weapon(name);
    // A slot counts only when it is owned and holds this very definition. Asking for a weapon the
    // player lacks changes the player: AddWeapon gives it and reports the slot it took.
    for (int slot = 0; slot < kMaximumWeapons; slot++)
    {
        if (player_->weapons_[slot].owned && player_->weapons_[slot].info == weapon)
            return slot;
    }
    int slot = -1;
    return AddWeapon(player_, weapon, &slot) ? slot : -1;
}

void PlayerWeaponsFixture::Hold(const char *name)
{
    const int slot = Slot(name);
    // A failed assertion here leaves only Hold. The calling test carries on with the weapon it had
    // before.
    ASSERT_GE(slot, 0) << name;
    player_->ready_weapon_ = slot;
    // Must run before the sprite is filled in by hand below, as those lines replace the state it
    // has set up.
    SetupPlayerSprites(player_);
    // In READY without running its action: the test sets the clips and buttons first.
    player_->tic_command_ = TicCommand{};
    pspdef_t &sprite = player_->psprites_[kPlayerSpriteWeapon];
    const State &ready = ddf_states[player_->weapons_[slot].info->ready_state_];
    sprite.state = &ready;
    sprite.tics = ready.tics;
    // A next number of 0 or below means that no state follows, which the sprite expresses as a
    // null pointer.
    sprite.next_state = ready.next > 0 ? &ddf_states[ready.next] : nullptr;
    player_->psprites_[kPlayerSpriteWeapon].sy = 0;
}

void PlayerWeaponsFixture::Press(int buttons, int extended_buttons)
{
    // The command is rebuilt from nothing, so buttons of an earlier call are released. The new
    // ones stay down for each following Tic until Press or Hold is called again.
    player_->tic_command_ = TicCommand{};
    player_->tic_command_.buttons = static_cast<uint8_t>(buttons);
    player_->tic_command_.extended_buttons = static_cast<uint16_t>(extended_buttons);
}

void PlayerWeaponsFixture::Tic(int count)
{
    for (int tic = 0; tic < count; tic++)
    {
        // The sprites move before the clock does, so the first tic after SetUp runs at level_time
        // 0. Nothing else of the level is run here.
        MovePlayerSprites(player_);
        level_time++;
    }
}

int PlayerWeaponsFixture::Ammo(const char *ammo_name) const
{
    return player_->ammo_[AmmoKind(ammo_name)].num;
}

void PlayerWeaponsFixture::SetAmmo(const char *ammo_name, int amount)
{
    player_->ammo_[AmmoKind(ammo_name)].num = amount;
}

int PlayerWeaponsFixture::ReadyState() const
{
    // The number is the distance of the state from the start of ddf_states: a sprite at
    // &ddf_states[5] gives 5. After Hold it equals the weapon's ready_state_.
    const State *const state = player_->psprites_[kPlayerSpriteWeapon].state;
    return state == nullptr ? 0 : static_cast<int>(state - ddf_states.data());
}
