// The weapon action routines and their binding.

#include "morv/rules/weapon_actions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ddf/attack.h"
#include "ddf/sound.h"
#include "ddf/state_arguments.h"
#include "ddf/states.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/random.h"
#include "morv/core/settings.h"
#include "morv/level/rts_seams.h"
#include "morv/rules/attacks.h"
#include "morv/rules/hud_script_seams.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/player_weapons.h"
#include "morv/rules/target_acquisition.h"
#include "morv/rules/weapon_states.h"
#include "morv/world/aiming.h"
#include "morv/world/map_object.h"
#include "morv/world/sound_effects.h"

namespace
{
// A BAMAngle divides one turn into 2^32 units, so this factor turns units into radians:
// 0x40000000, a quarter turn, becomes pi / 2.
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
// Very slightly below the exact 2^32 / (2 * pi), about 683565275.58, so a converted angle can land
// a unit lower: pi / 4 gives 536870911 after truncation, not 536870912.
constexpr double kBAMPerRadian = 683565275.42;
constexpr float kDefaultKick = 0.05f;
constexpr int kMaximumSkinNumber = 9;

// The pieces every routine works on.
struct WeaponActionContext
{
    Player *player;
    const WeaponDefinition *weapon;  // the ready weapon, or null
    const State *state;              // the action state
};

// EnterSpriteState stores action_sprite_ and the sprite's state before it calls a routine, which
// is what makes this lookup find the running action. The result is a snapshot: entering a state on
// another sprite moves action_sprite_, but the state held here stays the one that started the
// routine.
WeaponActionContext ContextOf(MapObject *body)
{
    Player *const player = body->player_;
    return {player, ReadyWeaponDefinition(player), player->psprites_[player->action_sprite_].state};
}

// State 0 stands for no state, so a missing or negative jump comes out as 0 and callers need one
// test.
int JumpState(const State *state)
{
    return state->jump > 0 ? state->jump : 0;
}

// A null result is meaningful as a next_state: the sprite runner reads it as state 0 and switches
// the sprite off when the current state ends.
const State *StatePointer(int number)
{
    return number > 0 ? &ddf_states[number] : nullptr;
}

const char *WeaponName(const WeaponDefinition *weapon)
{
    return weapon != nullptr ? weapon->name_.c_str() : "";
}

// Reads action_sprite_ at the time of the call, so use it before anything that enters a state on
// another sprite.
pspdef_t &ActionSprite(Player *player)
{
    return player->psprites_[player->action_sprite_];
}

// The first step of the firing family: a change of weapon or death lowers the weapon.
bool LowerOnRequest(Player *player, const WeaponDefinition *weapon)
{
    // Any negative pending value counts as no request here, whereas WeaponReadyAction lowers the
    // weapon for every value but KWeaponSelectionNoChange. The weapon must not be null, because
    // its down state is read below.
    if (player->pending_weapon_ < 0 && player->health_ > 0)
        return false;
    // The weapon sprite is normally the one whose action is running, so its change is deferred
    // until the routine has returned. The crosshair is entered at once, which moves
    // action_sprite_; callers therefore return straight after a true result.
    SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, weapon->down_state_);
    SetPlayerSprite(player, kPlayerSpriteCrosshair, weapon->crosshair_, weapon);
    return true;
}

// WeaponReadyAction sets attack_down_ when it starts an attack and clears it when it sees the
// button up. A weapon without autofire is therefore not held after its first shot, even with the
// button down. kWeaponFlagNoAutoFire is not tested here, so it limits firing from READY but not
// the refire actions.
bool IsAttackHeld(const Player *player, const WeaponDefinition *weapon, int attack)
{
    return IsAttackButtonPressed(player, attack) &&
           (!player->attack_down_[attack] || weapon->autofire_[attack]);
}

bool HasTriggerReload(const WeaponDefinition *weapon, int attack)
{
    // Indexed by the attack itself and not by the clip index, so attacks that share a clip can
    // still differ in this flag.
    return (weapon->specials_[attack] & kWeaponFlagReloadWhileTrigger) != 0;
}

// The count starts at 0 for a refire_inaccurate_ weapon and at 1 for others, as in BringUpWeapon.
// After two held refires it stands at 2 or 3.
void ResetRefire(Player *player, const WeaponDefinition *weapon)
{
    player->refire_ = weapon->refire_inaccurate_ ? 0 : 1;
}

bool CannotFire(const Player *player, const WeaponDefinition *weapon, int attack)
{
    return weapon->attack_state_[attack] == 0 ||
           !WeaponCanFire(player, player->ready_weapon_, attack, false);
}

// ---- The per-attack families --------------------------------------------------------

template <int kAttack>
void ShootAction(MapObject *body)
{
    FireWeapon(body, kAttack);
}

// With the button held this restarts the attack state. With it released the sprite simply runs on
// to its own next state, unless the weapon can no longer fire and HandleOutOfAmmo picks another
// course.
template <int kAttack>
void RefireAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    if (LowerOnRequest(c.player, c.weapon))
        return;
    // Forgets a state stored by the returning form of NoFireAction; otherwise the next press from
    // READY would resume there instead of starting the attack afresh.
    c.player->remember_attack_[kAttack] = -1;
    if (IsAttackHeld(c.player, c.weapon, kAttack))
    {
        c.player->refire_++;
        // FlashAction and FinishWeaponShot skip the flash while this is set, so it must be cleared
        // for each new shot.
        c.player->flash_ = false;
        if (IsWeaponAttackShort(c.player, c.player->ready_weapon_, kAttack))
        {
            HandleOutOfAmmo(c.player, kAttack, HasTriggerReload(c.weapon, kAttack));
            return;
        }
        // The deferral sets the sprite's tics to 0, and the loop in MovePlayerSprites goes on
        // while tics are 0, so the attack state is entered within the same tic.
        SetPlayerSpriteDeferred(c.player, kPlayerSpriteWeapon, c.weapon->attack_state_[kAttack]);
        c.player->idle_wait_ = 0;
        return;
    }
    ResetRefire(c.player, c.weapon);
    if (CannotFire(c.player, c.weapon, kAttack))
        HandleOutOfAmmo(c.player, kAttack, false);
}

// Like RefireAction, but a held button goes to the jump state of this state instead of the
// weapon's attack state. Without a jump it does nothing beyond the check for lowering, and the
// remembered state and refire count stay as they were.
template <int kAttack>
void RefireToAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    if (LowerOnRequest(c.player, c.weapon))
        return;
    const int jump = JumpState(c.state);
    if (jump == 0)
        return;
    c.player->remember_attack_[kAttack] = -1;
    // Only attack 1's form carries the integer: nonzero fires without ammunition.
    const StateJumpInfo *const argument = c.state->action_argument.As<StateJumpInfo>();
    const bool ignore_ammo = kAttack == 0 && argument != nullptr && argument->value != 0;
    if (!IsAttackHeld(c.player, c.weapon, kAttack))
    {
        ResetRefire(c.player, c.weapon);
        if (!WeaponCanFire(c.player, c.player->ready_weapon_, kAttack, ignore_ammo))
            HandleOutOfAmmo(c.player, kAttack, false);
        return;
    }
    c.player->refire_++;
    c.player->flash_ = false;
    // The jump is taken even with an empty clip or no ammunition when the argument says so;
    // whether a shot then leaves the weapon is decided by SpendWeaponShot.
    if (ignore_ammo || !IsWeaponAttackShort(c.player, c.player->ready_weapon_, kAttack))
        SetPlayerSpriteDeferred(c.player, kPlayerSpriteWeapon, jump);
    else
        HandleOutOfAmmo(c.player, kAttack, HasTriggerReload(c.weapon, kAttack));
}

// While the button is held the sprite keeps following its own next states, which suits a loop that
// lasts as long as the press. On release the weapon goes back to READY, or leaves through
// HandleOutOfAmmo when it cannot fire.
template <int kAttack, bool kReturn>
void NoFireAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    if (LowerOnRequest(c.player, c.weapon))
        return;
    c.player->remember_attack_[kAttack] = -1;
    if (IsAttackHeld(c.player, c.weapon, kAttack))
    {
        c.player->refire_++;
        c.player->flash_ = false;
        const int clip_index = WeaponClipIndex(c.weapon, kAttack);
        // The ammunition type is tested first, so an attack that uses no ammunition type stays in
        // the loop even when its clip is short.
        if (c.weapon->ammo_[clip_index] >= 0 &&
            IsWeaponAttackShort(c.player, c.player->ready_weapon_, kAttack))
            HandleOutOfAmmo(c.player, kAttack, HasTriggerReload(c.weapon, kAttack));
        return;
    }
    // The next press of the button resumes after this state.
    if (kReturn)
        c.player->remember_attack_[kAttack] = c.state->next;
    ResetRefire(c.player, c.weapon);
    if (CannotFire(c.player, c.weapon, kAttack))
    {
        HandleOutOfAmmo(c.player, kAttack, false);
        return;
    }
    ReturnWeaponToReady(c.player, c.weapon);
}

// Reloads only when the clip cannot pay for one more shot. With a clip of 8 holding 1, 2 rounds a
// shot and 5 in reserve, a full reload needs 7 and fails, so HandleOutOfAmmo runs; with the
// partial flag ReloadWeapon moves the 5 and the clip holds 6.
template <int kAttack>
void CheckReloadAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    if (LowerOnRequest(c.player, c.weapon))
        return;
    Player *const player = c.player;
    const WeaponDefinition *const weapon = c.weapon;
    const int clip_index = WeaponClipIndex(weapon, kAttack);
    const int clip_size = weapon->clip_size_[clip_index];
    const int per_shot = weapon->ammopershot_[clip_index];
    const int ammo_type = weapon->ammo_[clip_index];
    const int ammo = ammo_type >= 0 ? player->ammo_[ammo_type].num : 0;
    // Without a clip there are no rounds to move, and ReloadWeapon only starts the reload states.
    if (clip_size <= 0)
    {
        if (ammo_type < 0 || ammo >= per_shot)
            ReloadWeapon(player, kAttack);
        else
            HandleOutOfAmmo(player, kAttack, false);
        return;
    }
    const int clip = ClipOfAttack(player->weapons_[player->ready_weapon_], clip_index);
    // A full clip cannot take more. If it still holds less than one shot, a reload could not help,
    // so the weapon is treated as out of ammunition.
    if (clip >= clip_size)
    {
        if (clip < per_shot)
            HandleOutOfAmmo(player, kAttack, false);
        return;
    }
    if (clip >= per_shot)
        return;
    // Without the partial flag the reserve must fill the whole gap in the clip; with it, enough
    // for one shot will do.
    const bool partial = (weapon->specials_[clip_index] & kWeaponFlagPartialReload) != 0;
    if (ammo_type < 0 || (partial ? ammo >= per_shot : ammo >= clip_size - clip))
        ReloadWeapon(player, kAttack);
    else
        HandleOutOfAmmo(player, kAttack, false);
}

// Shows the flash at most once until flash_ is cleared, so a flash already started by the shot is
// not restarted. A flash state of 0 switches the flash sprite off.
template <int kAttack>
void FlashAction(MapObject *body)
{
    Player *const player = body->player_;
    KRI_ASSERT(player->ready_weapon_ >= 0);
    if (player->flash_)
        return;
    player->flash_ = true;
    SetPlayerSpriteDeferred(player, kPlayerSpriteFlash,
                            ReadyWeaponDefinition(player)->flash_state_[kAttack]);
}

// ---- Weapon motion and sprites ------------------------------------------------------

void KickAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    if (!level_game_flags.weapon_kick_ || erraticism.value_ != 0)
        return;
    const float *const argument = c.state->action_argument.As<float>();
    const float amount = argument != nullptr ? *argument : kDefaultKick;
    // The view change accumulates but the offset is replaced: two kicks of 0.05 in a row take 0.1
    // off delta_view_height_ and leave kick_offset_ at 0.05.
    c.player->delta_view_height_ -= amount;
    c.player->kick_offset_ = amount;
}

void SetCrosshairAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const int jump = JumpState(c.state);
    if (jump != 0)
        SetPlayerSpriteDeferred(c.player, kPlayerSpriteCrosshair, jump);
}

// The auto-aim target along the body's angle within attack 1's range; null when none.
MapObject *CrosshairTarget(MapObject *body, const WeaponActionContext &c)
{
    // Attack 1 supplies the range whichever attack is in use, so a weapon without one finds no
    // target. Testing the jump first also saves the search when there is nowhere to go.
    if (JumpState(c.state) == 0 || c.weapon == nullptr || c.weapon->attack_[0] == nullptr)
        return nullptr;
    return FindAutoAimTarget(body, body->angle, c.weapon->attack_[0]->range_, true);
}

void TargetJumpAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    if (CrosshairTarget(body, c) != nullptr)
        SetPlayerSpriteDeferred(c.player, kPlayerSpriteCrosshair, JumpState(c.state));
}

void FriendJumpAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const MapObject *const target = CrosshairTarget(body, c);
    // A friend is a target that shares at least one side bit with the player's body and is not
    // itself targeting that body.
    if (target != nullptr && (target->side & body->side) != 0 && target->target != body)
        SetPlayerSpriteDeferred(c.player, kPlayerSpriteCrosshair, JumpState(c.state));
}

float ClampedPercent(const State *state, float fallback)
{
    const float *const argument = state->action_argument.As<float>();
    return std::clamp(argument != nullptr ? *argument : fallback, 0.0f, 1.0f);
}

void TransSetAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    pspdef_t &sprite = ActionSprite(c.player);
    // Setting the current and the target value together makes the change immediate, as
    // MovePlayerSprites then has nothing left to fade.
    sprite.visibility = sprite.vis_target = ClampedPercent(c.state, 1.0f);
}

void TransFadeAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    // Only the target moves. MovePlayerSprites closes 1/35 of the gap each tic, so a fade from 1.0
    // to 0.0 passes about 0.971 and then 0.944.
    ActionSprite(c.player).vis_target = ClampedPercent(c.state, 0.0f);
}

template <int kLight>
void LightAction(MapObject *body)
{
    body->player_->extra_light_ = reduce_flash != 0 ? 0 : kLight;
}

void ZoomAction(MapObject *body)
{
    Player *const player = body->player_;
    const WeaponDefinition *const weapon = ReadyWeaponDefinition(player);
    // An existing zoom is kept, and no zoom starts while another weapon is waiting to come up.
    if (player->zoom_fov_ != 0 || weapon == nullptr || player->pending_weapon_ >= 0)
        return;
    // A value of -1 means the weapon has no zoom, so the field of view is left alone.
    if (weapon->zoom_fov_ != -1)
        player->zoom_fov_ = weapon->zoom_fov_;
}

void UnzoomAction(MapObject *body)
{
    body->player_->zoom_fov_ = 0;
}

void SetSkinAction(MapObject *body)
{
    Player *const p = body->player_;
    KRI_ASSERT(p->ready_weapon_ >= 0);
    const WeaponActionContext c = ContextOf(body);
    const int32_t *const skin = c.state->action_argument.As<int32_t>();
    if (skin == nullptr)
        return;
    // A skin number outside 0 to kMaximumSkinNumber ends the program with the weapon's name,
    // rather than being clamped.
    if (*skin < 0 || *skin > kMaximumSkinNumber)
        ExitWithError("Weapon [%s]: Bad skin number %d in SET_SKIN action.\n",
                      WeaponName(c.weapon), *skin);
    p->weapons_[p->ready_weapon_].model_skin = *skin;
}

// Turns the ready weapon into another one within the same slot, so the slot number and its
// ownership carry over. An unknown label or a missing argument is fatal.
void BecomeAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    Player *const player = c.player;
    StateBecomeInfo *const become = c.state->action_argument.As<StateBecomeInfo>();
    if (become == nullptr)
        ExitWithError("BECOME used in weapon [%s] without a label !\n", WeaponName(c.weapon));
    // The definition is looked up by name on first use and kept in the state's argument, so later
    // entries into this state skip the search.
    if (become->definition == nullptr)
        become->definition = ddf_weapons.FindByName(become->type_name.c_str());
    KRI_ASSERT(become->definition && "become->info_");
    const WeaponDefinition *const new_weapon =
        static_cast<const WeaponDefinition *>(become->definition);

    // The new definition goes in before the state change, because the runner redirects states
    // through the definition in the ready slot.
    player->weapons_[player->ready_weapon_].info = new_weapon;
    int state = DDFStateIndexForLabel(new_weapon->state_grp_, become->target.label_.c_str(), true);
    if (state == 0)
        ExitWithError("BECOME action: frame '%s' in [%s] not found!\n",
                      become->target.label_.c_str(), new_weapon->name_.c_str());
    state += become->target.offset_;
    SetPlayerSpriteDeferred(player, kPlayerSpriteWeapon, state);
    // The new weapon may have smaller clips: 20 rounds carried into a clip of 8 become 8, and the
    // other 12 are not returned to the reserve.
    ClampWeaponClips(player, player->ready_weapon_);
    UpdateAvailableWeapons(player);
}

// ---- Flow control -------------------------------------------------------------------

// The jump argument, checked; null (after the warning) when the state has none.
const StateJumpInfo *CheckedJump(const WeaponActionContext &c, const char *keyword)
{
    const StateJumpInfo *const jump = c.state->action_argument.As<StateJumpInfo>();
    if (jump == nullptr)
    {
        PrintStrictWarning("%s used in weapon [%s] without a label !\n", keyword,
                           WeaponName(c.weapon));
        return nullptr;
    }
    KRI_ASSERT(jump->chance >= 0);
    KRI_ASSERT(jump->chance <= 1);
    return jump;
}

void JumpAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const StateJumpInfo *const jump = CheckedJump(c, "JUMP");
    if (jump == nullptr)
        return;
    // Replacing next_state leaves the tics alone, so the present state runs its full length before
    // the jump, unlike a deferred change. If the chance succeeds without a jump state, the sprite
    // goes off at that point.
    if (GameRandomChance(jump->chance))
        ActionSprite(c.player).next_state = StatePointer(JumpState(c.state));
}

// Repeats a run of states once for each round that ReloadWeapon moved. A count of 3 jumps at 2 and
// again at 1, then falls through at 0, which makes three passes in all.
void DjneAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const StateJumpInfo *const jump = CheckedJump(c, "DJNE");
    if (jump == nullptr)
        return;
    // The chance picks the counter: attack 2's reload count unless it is 0.
    playerweapon_t &slot = c.player->weapons_[c.player->ready_weapon_];
    int &counter = slot.reload_count[jump->chance > 0 ? 1 : 0];
    counter--;
    if (counter > 0)
        ActionSprite(c.player).next_state = StatePointer(JumpState(c.state));
}

void CheckAmmoAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    if (c.weapon->ammo_[0] < 0 || JumpState(c.state) == 0)
        return;
    const StateJumpInfo *const argument = c.state->action_argument.As<StateJumpInfo>();
    if (argument == nullptr)
    {
        PrintStrictWarning("A_CheckAmmo used in weapon [%s] without a label !\n",
                           WeaponName(c.weapon));
        return;
    }
    // An argument of 0 means the cost of one shot of attack 1. The comparison uses the player's
    // reserve, not the rounds in the clip.
    const int amount = argument->value != 0 ? argument->value : c.weapon->ammopershot_[0];
    if (c.player->ammo_[c.weapon->ammo_[0]].num < amount)
        ActionSprite(c.player).next_state = StatePointer(JumpState(c.state));
}

void GunflashToAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const int jump = JumpState(c.state);
    if (jump == 0)
        return;
    // Marks the flash as shown, so that FlashAction or FinishWeaponShot does not put the weapon's
    // own flash over this one.
    c.player->flash_ = true;
    SetPlayerSpriteDeferred(c.player, kPlayerSpriteFlash, jump);
}

// ---- Sounds -------------------------------------------------------------------------

void PlaySoundAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const SoundEffect *const sound = c.state->action_argument.As<const SoundEffect>();
    if (sound == nullptr)
    {
        PrintStrictWarning("A_WeaponPlaySound: missing sound name !\n");
        return;
    }
    StartWeaponSound(c.player, sound);
}

void KillSoundAction(MapObject *body)
{
    StopObjectSounds(body);
}

template <int kSound>
void NumberedSoundAction(MapObject *body)
{
    const WeaponDefinition *const weapon = ReadyWeaponDefinition(body->player_);
    if (weapon == nullptr)
        return;
    // A weapon may leave any of the three sounds unset, since StartWeaponSound ignores a null one.
    const SoundEffect *const sounds[3] = {weapon->sound1_, weapon->sound2_, weapon->sound3_};
    StartWeaponSound(body->player_, sounds[kSound - 1]);
}

// The first value is the DeHackEd number of the sound, and a nonzero second value plays it at full
// volume. A state without arguments is fatal, while an unknown sound only gives a warning.
void DehWeaponSoundAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const StateIntegerList *const argument = c.state->action_argument.As<StateIntegerList>();
    if (argument == nullptr)
        ExitWithError("Weapon [%s] missing args for A_WeaponSound.\n", WeaponName(c.weapon));
    const SoundEffectDefinition *const definition =
        ddf_sounds.FindByDehackedNumber(argument->values[0]);
    const SoundEffect *const sound =
        definition != nullptr ? ddf_sounds.FindSound(definition->name_.c_str(), false) : nullptr;
    if (sound == nullptr || sound->num == 0)
    {
        PrintStrictWarning("A_WeaponSound: missing sound name !\n");
        return;
    }
    StartWeaponSound(c.player, sound, argument->values[1] != 0 ? kSoundFlagFullVolume : 0);
}

void CloseShotgun2Action(MapObject *body)
{
    const SoundEffect *const sound = ddf_sounds.FindSound("DBCLS", false);
    if (sound == nullptr || sound->num == 0)
        PrintStrictWarning("A_CloseShotgun2: DBCLS sound missing !\n");
    else
        StartWeaponSound(body->player_, sound);
    // The refire check comes after the sound, so closing the weapon is heard even when the check
    // then lowers it.
    RefireAction<0>(body);
}

// ---- Attacks ------------------------------------------------------------------------

void EjectAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    // An attack named by the state wins over the weapon's eject attack. No ammunition is spent
    // here.
    const AttackDefinition *attack = c.state->action_argument.As<const AttackDefinition>();
    if (attack == nullptr && c.weapon != nullptr)
        attack = c.weapon->eject_attack_;
    if (attack == nullptr)
        ExitWithError("Weapon [%s] missing attack for EJECT action.\n", WeaponName(c.weapon));
    PerformAimedAttack(body, attack);
}

void FireChaingunAction(MapObject *body)
{
    Player *const p = body->player_;
    KRI_ASSERT(p->ready_weapon_ >= 0);
    const WeaponActionContext c = ContextOf(body);
    if (c.weapon->attack_[0] == nullptr)
        ExitWithError("Weapon [%s] missing attack for A_FireCGun action.\n",
                      WeaponName(c.weapon));
    // Too little ammunition ends the action without a shot, a flash or a change of state.
    if (!SpendWeaponShot(p, 0))
        return;
    const int jump = JumpState(c.state);
    // False keeps the weapon's own flash state out, since this action takes its flash from the
    // jump state below.
    FinishWeaponShot(body, c.weapon->attack_[0], 0, false);
    if (jump != 0)
    {
        p->flash_ = true;
        SetPlayerSpriteDeferred(p, kPlayerSpriteFlash, jump);
    }
}

void ConsumeAmmoAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    if (c.weapon->ammo_[0] < 0)
        return;
    const StateIntegerList *const argument = c.state->action_argument.As<StateIntegerList>();
    if (argument == nullptr)
        ExitWithError("Weapon [%s] missing args for A_ConsumeAmmo.\n", WeaponName(c.weapon));
    // An amount of 0 stands for the cost of one shot of attack 1. The reserve stops at 0, so
    // taking 5 from 3 leaves none.
    const int amount = argument->values[0] != 0 ? argument->values[0] : c.weapon->ammopershot_[0];
    int &ammo = c.player->ammo_[c.weapon->ammo_[0]].num;
    ammo = std::max(0, ammo - amount);
}

void NoiseAlertAction(MapObject *body)
{
    NoiseAlertForPlayer(body->player_);
}

// ---- Body and world -----------------------------------------------------------------

template <int kDirection>
void MoveAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const float *const amount = c.state->action_argument.As<float>();
    if (amount == nullptr)
        return;
    if (kDirection == 2)
    {
        body->mom[2] += *amount;
        return;
    }
    // Right is a quarter turn below the facing, with unsigned wrap-around: at angle 0 the cosine
    // is 0 and the sine -1, so the push lowers mom[1].
    const BAMAngle angle = kDirection == 0 ? body->angle : body->angle - kBAMAngle90;
    body->mom[0] += *amount * static_cast<float>(std::cos(angle * kRadiansPerBAM));
    body->mom[1] += *amount * static_cast<float>(std::sin(angle * kRadiansPerBAM));
}

void TurnAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const BAMAngle *const turn = c.state->action_argument.As<BAMAngle>();
    if (turn != nullptr)
        body->angle += *turn;
}

// Turns by a random whole number of degrees: between -90 and 0 for an argument of -90, between 0
// and 90 for 90, and almost anywhere in the circle without one. The draw comes from the non-game
// generator, and the fraction of a degree in the old angle is dropped.
void TurnRandomAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    int degrees = static_cast<int>(body->angle * 360.0 / 4294967296.0);
    if (degrees > 359)
        degrees -= 360;
    else if (degrees < 0)
        degrees += 360;
    const float random = NonGameRandomShort() / 65536.0f;
    const int32_t *const argument = c.state->action_argument.As<int32_t>();
    if (argument == nullptr)
        degrees += static_cast<int>(random * 359);
    else if (*argument < 0)
        degrees += static_cast<int>(random * -*argument + *argument);
    else
        degrees += static_cast<int>(random * *argument);
    // One degree is about 11930464.7 units, and the second term adds the 0.7 in integers: 90
    // degrees gives 1073741760 + 63 = 1073741823, one below a quarter turn. Negative degrees wrap
    // correctly in unsigned arithmetic.
    body->angle = static_cast<uint32_t>(degrees) * 11930464u + static_cast<uint32_t>(degrees * 7 / 10);
}

void FaceAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const float *const slope = c.state->action_argument.As<float>();
    if (slope == nullptr)
        return;
    double radians = std::atan(*slope);
    // A downward slope gives a negative angle, which is moved up a full turn before conversion:
    // slope -1 becomes 7/8 of a turn.
    if (radians < 0)
        radians += 2.0 * M_PI;
    // The angle is added to the current one, so entering the state repeatedly tilts the body
    // further each time.
    body->vertangle += static_cast<BAMAngle>(static_cast<int64_t>(radians * kBAMPerRadian));
}

template <bool kDisable>
void RtsTaggedAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const int64_t *const tag = c.state->action_argument.As<int64_t>();
    if (tag != nullptr)
        DisableTaggedTriggers(*tag, kDisable, static_cast<RtsTagKind>(c.state->rts_tag_type));
}

void LuaRunScriptAction(MapObject *body)
{
    const WeaponActionContext c = ContextOf(body);
    const std::string *const name = c.state->action_argument.As<std::string>();
    if (name != nullptr)
        CallLuaGlobalFunction(name->c_str(), body);
}

// One row ties a keyword's slot to its routine. Several slots may share a routine: READY and EMPTY
// both use WeaponReadyAction, which tells them apart by the number of the current state. The
// template arguments for attacks count from 0, so the second attack's rows use 1.
struct WeaponActionBinding
{
    DDFActionRoutineId slot;
    DDFActionRoutine routine;
};

// In the order of the weapon action table.
const WeaponActionBinding kWeaponActionBindings[] = {
    {kWeaponActionRaise, WeaponRaiseAction},
    {kWeaponActionLower, WeaponLowerAction},
    {kWeaponActionReady, WeaponReadyAction},
    {kWeaponActionEmpty, WeaponReadyAction},
    {kWeaponActionShoot, ShootAction<0>},
    {kWeaponActionEject, EjectAction},
    {kWeaponActionRefire, RefireAction<0>},
    {kWeaponActionRefireTo, RefireToAction<0>},
    {kWeaponActionNoFire, NoFireAction<0, false>},
    {kWeaponActionNoFireReturn, NoFireAction<0, true>},
    {kWeaponActionKick, KickAction},
    {kWeaponActionCheckReload, CheckReloadAction<0>},
    {kWeaponActionPlaySound, PlaySoundAction},
    {kWeaponActionKillSound, KillSoundAction},
    {kWeaponActionSetSkin, SetSkinAction},
    {kWeaponActionJump, JumpAction},
    {kWeaponActionUnzoom, UnzoomAction},
    {kWeaponActionDjne, DjneAction},
    {kWeaponActionZoom, ZoomAction},
    {kWeaponActionMoveForward, MoveAction<0>},
    {kWeaponActionMoveRight, MoveAction<1>},
    {kWeaponActionMoveUp, MoveAction<2>},
    {kWeaponActionTurn, TurnAction},
    {kWeaponActionTurnRandom, TurnRandomAction},
    {kWeaponActionFace, FaceAction},
    {kWeaponActionRtsEnableTagged, RtsTaggedAction<false>},
    {kWeaponActionRtsDisableTagged, RtsTaggedAction<true>},
    {kWeaponActionLuaRunScript, LuaRunScriptAction},
    {kWeaponActionSecShoot, ShootAction<1>},
    {kWeaponActionSecRefire, RefireAction<1>},
    {kWeaponActionSecRefireTo, RefireToAction<1>},
    {kWeaponActionSecNoFire, NoFireAction<1, false>},
    {kWeaponActionSecNoFireReturn, NoFireAction<1, true>},
    {kWeaponActionSecCheckReload, CheckReloadAction<1>},
    {kWeaponAction3rdShoot, ShootAction<2>},
    {kWeaponAction3rdRefire, RefireAction<2>},
    {kWeaponAction3rdRefireTo, RefireToAction<2>},
    {kWeaponAction3rdNoFire, NoFireAction<2, false>},
    {kWeaponAction3rdNoFireReturn, NoFireAction<2, true>},
    {kWeaponAction3rdCheckReload, CheckReloadAction<2>},
    {kWeaponAction4thShoot, ShootAction<3>},
    {kWeaponAction4thRefire, RefireAction<3>},
    {kWeaponAction4thRefireTo, RefireToAction<3>},
    {kWeaponAction4thNoFire, NoFireAction<3, false>},
    {kWeaponAction4thNoFireReturn, NoFireAction<3, true>},
    {kWeaponAction4thCheckReload, CheckReloadAction<3>},
    {kWeaponActionFlash, FlashAction<0>},
    {kWeaponActionSecFlash, FlashAction<1>},
    {kWeaponAction3rdFlash, FlashAction<2>},
    {kWeaponAction4thFlash, FlashAction<3>},
    {kWeaponActionLight0, LightAction<0>},
    {kWeaponActionLight1, LightAction<1>},
    {kWeaponActionLight2, LightAction<2>},
    {kWeaponActionTransSet, TransSetAction},
    {kWeaponActionTransFade, TransFadeAction},
    {kWeaponActionSetCrosshair, SetCrosshairAction},
    {kWeaponActionTargetJump, TargetJumpAction},
    {kWeaponActionFriendJump, FriendJumpAction},
    {kWeaponActionSound1, NumberedSoundAction<1>},
    {kWeaponActionSound2, NumberedSoundAction<2>},
    {kWeaponActionSound3, NumberedSoundAction<3>},
    {kWeaponActionBecome, BecomeAction},
    {kWeaponActionDehCloseShotgun2, CloseShotgun2Action},
    {kWeaponActionDehFireChaingun, FireChaingunAction},
    {kWeaponActionDehWeaponSound, DehWeaponSoundAction},
    {kWeaponActionDehWeaponConsumeAmmo, ConsumeAmmoAction},
    {kWeaponActionDehWeaponCheckAmmo, CheckAmmoAction},
    {kWeaponActionDehWeaponGunflashTo, GunflashToAction},
    {kWeaponActionDehWeaponNoiseAlert, NoiseAlertAction},
};

constexpr size_t kTotalBindings = sizeof(kWeaponActionBindings) / sizeof(kWeaponActionBindings[0]);
}  // namespace

// The sprite runner skips a slot that has no routine, so a keyword left out of the table would do
// nothing without any message.
void BindWeaponActionRoutines()
{
    for (const WeaponActionBinding &binding : kWeaponActionBindings)
        DDFRegisterActionRoutine(binding.slot, binding.routine);
}

const DDFActionRoutineId *WeaponActionSlotsBoundHere()
{
    // The extra element holds the terminator. The array is static, so the returned pointer stays
    // valid after the call and the caller must not free it.
    static DDFActionRoutineId slots[kTotalBindings + 1] = {};
    for (size_t index = 0; index < kTotalBindings; index++)
        slots[index] = kWeaponActionBindings[index].slot;
    slots[kTotalBindings] = kActionRoutineNone;
    return slots;
}
