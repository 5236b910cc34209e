// The player think and its steps, the small player operations and the routine bindings.

#include "morv/rules/player_think.h"

#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/view_state.h"
#include "morv/images/image_records.h"
#include "morv/rules/hud_script_seams.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/player_movement.h"
#include "morv/rules/player_view.h"
#include "morv/rules/sector_effects.h"
#include "morv/rules/weapon_states.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/reverb_update.h"
#include "morv/world/sound_effects.h"
#include "morv/world/use_action.h"

namespace
{
// A player's tic is a table of small steps that PlayerThink runs in order, each given the same
// PlayerThinkTic and answering whether to go on. Two steps can end the run early, one during an
// intermission and one for a dead player, so the steps after them deal only with a living player
// in a level. They pass results along through the player record, its tic command, the body and the
// acted flag, which makes their order matter: the command is altered before it moves the body, and
// the view height follows the movement.
constexpr int8_t kStaggerForwardMove = 64;  // a body just hit lurches forward
constexpr uint8_t kActingButtons = 0xEF;    // every button bit but 0x10 counts as acting

MapObject *Body(const PlayerThinkTic &tic)
{
    return tic.player->map_object_;
}

bool IsConsolePlayer(const Player *player)
{
    return console_player >= 0 && players[console_player] == player;
}

bool IsDisplayPlayer(const Player *player)
{
    return display_player >= 0 && players[display_player] == player;
}

// ---- The steps -----------------------------------------------------------------------

// Step 1.
bool CheckBodyAndIntermission(PlayerThinkTic &tic)
{
    const Player *player = tic.player;
    // Checked before the game state, so a player without a body is fatal during an intermission
    // too.
    KRI_ASSERT(player->map_object_);
    return game_state != kGameStateIntermission;
}

// Step 2: where the body was, for drawing between tics.
bool KeepPreviousPosition(PlayerThinkTic &tic)
{
    MapObject *body = Body(tic);
    body->interpolate = true;
    body->old_x = body->x;
    body->old_y = body->y;
    body->old_z = body->z;
    // Has to be saved before the movement step turns the body; afterwards the old and new angles
    // would be equal and the turn could not be drawn smoothly.
    body->old_angle = body->angle;
    // The record keeps no previous vertical angle: the renderer draws the look of the tic.
    tic.player->previous_view_z_ = tic.player->view_z_;
    return true;
}

// Step 3: removal forgets the attacker of every player, so a removed one is a broken link.
bool CheckAttacker(PlayerThinkTic &tic)
{
    const MapObject *attacker = tic.player->attacker_;
    if (attacker != nullptr && attacker->IsRemoved())
    {
        DumpMapObjects();
        ExitWithError("INTERNAL ERROR: player has a removed attacker. \n");
    }
    return true;
}

// Step 4.
bool ForgetOldPain(PlayerThinkTic &tic)
{
    // The count drops in step 21, after this test, so pain lasts one think longer: a count of 1
    // reaches 0 in this tic and the pain is cleared in the next.
    if (tic.player->damage_count_ <= 0)
        tic.player->damage_pain_ = 0;
    return true;
}

// Step 5.
bool ApplyNoClipCheat(PlayerThinkTic &tic)
{
    MapObject *body = Body(tic);
    // The flag is rebuilt from the cheat every tic, so a change made to it elsewhere does not
    // last. It must be settled before the movement, where the friction and the standing up read
    // it.
    if (tic.player->cheats_ & kPlayerCheatNoClip)
        body->flags |= kMapObjectFlagNoClip;
    else
        body->flags &= ~kMapObjectFlagNoClip;
    return true;
}

// Step 6.
bool StaggerAfterHit(PlayerThinkTic &tic)
{
    MapObject *body = Body(tic);
    if (!(body->flags & kMapObjectFlagJustAttacked))
        return true;
    TicCommand &command = tic.player->tic_command_;
    // The player's own turn and moves are overwritten before the movement step reads them.
    command.angle_turn = 0;
    command.forward_move = kStaggerForwardMove;
    command.side_move = 0;
    // Cleared here so that one hit staggers for one tic only.
    body->flags &= ~kMapObjectFlagJustAttacked;
    return true;
}

// Step 7.
bool RunDeathViewWhenDead(PlayerThinkTic &tic)
{
    if (tic.player->player_state_ != kPlayerStateDead)
        return true;
    RunDeathView(tic.player);
    // Ends the think: a dead player gets no movement, weapon, use or countdown steps.
    return false;
}

// Step 8.
bool LevelDisplayView(PlayerThinkTic &tic)
{
    if (IsDisplayPlayer(tic.player))
        view_roll = 0;
    return true;
}

// Steps 9 and 10: a body still reacting (after a teleport) does not move.
bool MoveUnlessReacting(PlayerThinkTic &tic)
{
    MapObject *body = Body(tic);
    // The tic that brings the count to 0 already moves: with 2 the player waits this tic and moves
    // in the next, with 1 the player moves at once.
    if (body->reactiontime != 0)
    {
        body->reactiontime--;
        if (body->reactiontime != 0)
            return true;
    }
    MovePlayer(tic.player);
    return true;
}

// Step 11.
bool SetViewHeight(PlayerThinkTic &tic)
{
    // Runs after the movement because crouching and standing up change the height and its view
    // change there. It also runs in tics where the body is still reacting.
    CalculateViewHeight(tic.player);
    return true;
}

// Step 12.
bool DecideWhetherActed(PlayerThinkTic &tic)
{
    // With erraticism off the right side is not evaluated, so the stopping of an idle body inside
    // PlayerActedThisTic does not happen either.
    tic.acted = erraticism.value_ == 0 || PlayerActedThisTic(tic.player);
    return true;
}

// Step 13.
bool ApplySectorEffects(PlayerThinkTic &tic)
{
    submerged_sound_effects = false;
    vacuum_sound_effects = false;
    Player *player = tic.player;
    const MapObject *body = Body(tic);
    sector_t *sector = body->subsector_->sector;
    // The player's own flags count besides the sector, so someone who steps from water into a
    // plain sector still gets the call while one of them is set.
    const bool affected = body->region_properties_->special != nullptr ||
                          sector->extrafloor_used > 0 || player->underwater_ ||
                          player->swimming_ || player->airless_;
    if (affected)
        ApplySectorSpecialsToPlayer(player, sector, tic.acted);
    return true;
}

// Step 14.
bool ChangeWeaponOnRequest(PlayerThinkTic &tic)
{
    Player *player = tic.player;
    if (!(player->tic_command_.buttons & kButtonChangeWeapon))
        return true;
    // The mask picks the bits holding the key and the shift moves them down to a plain number. Two
    // of the numbers mean next and previous; the rest are weapon keys.
    const int key = (player->tic_command_.buttons & kButtonWeaponMask) >> kButtonWeaponShift;
    if (key == kWeaponKeyNext)
        CycleWeapon(player, +1);
    else if (key == kWeaponKeyPrevious)
        CycleWeapon(player, -1);
    else
        SelectWeaponByKey(player, key);
    return true;
}

// Step 15: use fires once per press.
bool UseOnPress(PlayerThinkTic &tic)
{
    Player *player = tic.player;
    if (!(player->tic_command_.buttons & kButtonUse))
    {
        player->use_down_ = false;
        return true;
    }
    if (!player->use_down_)
    {
        // Holding the button acts in the first tic only; use_down_ blocks the following ones until
        // a tic without the button clears it.
        PerformUseAction(player);
        player->use_down_ = true;
    }
    return true;
}

// Step 16.
bool NoteActionButtons(PlayerThinkTic &tic)
{
    Player *player = tic.player;
    const uint16_t extended = player->tic_command_.extended_buttons;
    player->action_down_[0] = (extended & kExtendedButtonAction1) != 0;
    player->action_down_[1] = (extended & kExtendedButtonAction2) != 0;
    return true;
}

// Step 17: the three inventory buttons, as 0/1 numbers, for the HUD scripts.
bool ReportInventoryButtons(PlayerThinkTic &tic)
{
    const uint16_t extended = tic.player->tic_command_.extended_buttons;
    // Written in every tic, zeros included, so the scripts also see a button being let go.
    WriteHudScriptVector("player", "inventory_event_handler",
                         (extended & kExtendedButtonInventoryPrevious) ? 1 : 0,
                         (extended & kExtendedButtonInventoryUse) ? 1 : 0,
                         (extended & kExtendedButtonInventoryNext) ? 1 : 0);
    return true;
}

// Step 18.
bool CountDownWaits(PlayerThinkTic &tic)
{
    Player *player = tic.player;
    // Counted after the movement, so a jump's own tic already uses one up: a wait of 10 set now
    // ends the tic at 9, and the next jump can come 10 tics after this one.
    if (player->jump_wait_ > 0)
        player->jump_wait_--;
    if (player->splash_wait_ > 0)
        player->splash_wait_--;
    return true;
}

// Step 19.
bool AdvanceWeaponSprites(PlayerThinkTic &tic)
{
    MovePlayerSprites(tic.player);
    return true;
}

// Step 20.
bool CountDownPowers(PlayerThinkTic &tic)
{
    UpdatePowerups(tic.player);
    return true;
}

// Step 21.
bool CountDownFlashes(PlayerThinkTic &tic)
{
    Player *player = tic.player;
    if (player->damage_count_ > 0)
        player->damage_count_--;
    if (player->bonus_count_ > 0)
        player->bonus_count_--;
    if (player->grin_count_ > 0)
        player->grin_count_--;
    return true;
}

// Step 22.
bool CountRampageAndSettleKick(PlayerThinkTic &tic)
{
    Player *player = tic.player;
    // Counts tics in a row with either action button held; a single tic without both starts it
    // over. It relies on step 16 having refreshed action_down_.
    if (player->action_down_[0] || player->action_down_[1])
        player->rampage_tics_++;
    else
        player->rampage_tics_ = 0;
    // The kick fades by division rather than stopping at once: 8 becomes 5, then 3.125.
    player->kick_offset_ /= 1.6f;
    return true;
}

// Step 23: the console player's surroundings choose the reverb.
bool UpdateConsoleReverb(PlayerThinkTic &tic)
{
    // There is one reverb for the listener, so the other players must not set it.
    if (!IsConsolePlayer(tic.player))
        return true;
    const MapObject *body = Body(tic);
    const sector_t *sector = body->subsector_->sector;
    ReverbPlace place;
    place.x = body->x;
    place.y = body->y;
    place.sky_ceiling = sector->ceil.image == sky_flat_image;
    place.sector_preset = sector->reverb_preset;
    UpdateReverb(place);
    return true;
}

// In the order of the think; step 24 is the result the steps leave in the tic.
const PlayerThinkStep kPlayerThinkSteps[] = {
    {"CheckBodyAndIntermission", CheckBodyAndIntermission},
    {"KeepPreviousPosition", KeepPreviousPosition},
    {"CheckAttacker", CheckAttacker},
    {"ForgetOldPain", ForgetOldPain},
    {"ApplyNoClipCheat", ApplyNoClipCheat},
    {"StaggerAfterHit", StaggerAfterHit},
    {"RunDeathViewWhenDead", RunDeathViewWhenDead},
    {"LevelDisplayView", LevelDisplayView},
    {"MoveUnlessReacting", MoveUnlessReacting},
    {"CalculateViewHeight", SetViewHeight},
    {"DecideWhetherActed", DecideWhetherActed},
    {"ApplySectorEffects", ApplySectorEffects},
    {"ChangeWeaponOnRequest", ChangeWeaponOnRequest},
    {"UseOnPress", UseOnPress},
    {"NoteActionButtons", NoteActionButtons},
    {"ReportInventoryButtons", ReportInventoryButtons},
    {"CountDownWaits", CountDownWaits},
    {"AdvanceWeaponSprites", AdvanceWeaponSprites},
    {"UpdatePowerups", CountDownPowers},
    {"CountDownFlashes", CountDownFlashes},
    {"CountRampageAndSettleKick", CountRampageAndSettleKick},
    {"UpdateConsoleReverb", UpdateConsoleReverb},
};
}  // namespace

PlayerThinkStepList PlayerThinkSteps()
{
    // The count is taken from the table itself, so adding or removing a step needs no change here.
    return {kPlayerThinkSteps, sizeof(kPlayerThinkSteps) / sizeof(kPlayerThinkSteps[0])};
}

bool PlayerThink(Player *player)
{
    // acted starts as true, so a think cut short by an intermission or by death reports that the
    // player acted.
    PlayerThinkTic tic{player, true};
    const PlayerThinkStepList list = PlayerThinkSteps();
    for (size_t index = 0; index < list.count; index++)
    {
        if (!list.steps[index].run(tic))
            break;
    }
    return tic.acted;
}

// Besides answering, this halts an idle body, so calling it a second time or leaving it out
// changes the movement.
bool PlayerActedThisTic(Player *player)
{
    MapObject *body = player->map_object_;
    const MapObjectDefinition *info = body->info_;
    const TicCommand &command = player->tic_command_;
    const sector_t *sector = body->subsector_->sector;
    // A body standing on a floor that it sinks into may have a changing view height without any
    // input, so that change alone does not count as acting there.
    const bool sunk = sector->extrafloor_used == 0 && sector->heightsec == nullptr &&
                      sector->sink_depth > 0 && IsOnGround(body);
    // A height between the two means a crouch or a rise is still under way; counting it as acting
    // lets it run to its end.
    const bool standard_height = AlmostEquals(body->height, info->height_) ||
                                 AlmostEquals(body->height, info->crouch_height_);
    if (command.forward_move != 0 || command.side_move != 0 || player->swimming_ ||
        command.upward_move > 0 || (command.buttons & kActingButtons) != 0 || !standard_height ||
        (!IsNearlyZero(player->delta_view_height_) && !sunk))
        return true;
    // An idle player stops dead on the spot, but one who is rising or falling keeps the sideways
    // momentum of the jump or drop.
    if (body->mom[2] == 0)
        body->mom[0] = body->mom[1] = 0;
    return false;
}

bool SwitchToWeapon(Player *player, const WeaponDefinition *weapon)
{
    for (int slot = 0; slot < kMaximumWeapons; slot++)
    {
        const playerweapon_t &held = player->weapons_[slot];
        if (!held.owned || held.info != weapon)
            continue;
        // The weapon is already in hand, so nothing is requested, and a change to another weapon
        // that is already pending stays as it is.
        if (slot == player->ready_weapon_)
            return false;
        // This only records the request; ready_weapon_ is left alone here.
        player->pending_weapon_ = slot;
        return true;
    }
    return false;
}

void LocalTicCommandBuilder(Player *player, void *, TicCommand *command)
{
    BuildTicCommand(command);
    // Stamped after the build so that the slot number is what stays in the command.
    command->player_index = static_cast<int16_t>(player->player_number_);
}

void BindPlayerRoutines()
{
    BindPlayerThink(PlayerThink);
    // Automatic jumps onto higher floors come through this pointer, so they get the same wait,
    // jump state and sound as a jump the player asked for.
    game_rules_seams.player_jump = PerformPlayerJump;
}
