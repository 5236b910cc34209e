// The RTS actions on the level, sounds and script flow.

#include "morv/rts/rts_level_actions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ddf/flat.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/sky_image.h"
#include "morv/movie/movie_state.h"
#include "morv/render/colourmaps.h"
#include "morv/render/sky.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/player.h"
#include "morv/sound/music_switch.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/sector_height_change.h"
#include "morv/world/sound_effects.h"

namespace
{
// Carries out the script actions that change the level, its sounds and the script's own flow. Each
// action casts its parameter record without a check, so a state must pair an action with the
// record type that action expects. Sector actions first gather their targets by tag or index and
// then edit the live sector records; line actions scan the level's whole line array. Script flow
// is steered through fields of the live trigger: its state, wait, disabled flag and activation
// marks. The trigger also holds the sound origin that the play and kill actions share.
constexpr int kGotoMapTics = 5;
constexpr int kSectorMoveCrush = 10;
constexpr float kFogDensityStep = 0.01f;
constexpr float kFogDensityMaximum = 0.01f;
constexpr float kFogDensityMinimum = 0.0001f;
// Includes both bits of kLineFlagsBlocked, so unblocking a two-sided line undoes a block. The
// other four bits are cleared as well, and blocking does not put them back.
constexpr int kLineFlagsUnblocked = 0x00001 | 0x00002 | 0x01000 | 0x02000 | 0x20000 | 0x40000;
constexpr int kLineFlagsBlocked = 0x00001 | 0x00002;


// The sectors of a tag, in tag-chain order.
std::vector<sector_t *> SectorsWithTag(int tag)
{
    // Gathered into a list before the caller changes anything. The chain is followed without
    // rechecking each tag, so tag_next must link only sectors of one tag. An unknown tag gives an
    // empty list, and the action then does nothing.
    std::vector<sector_t *> list;
    for (sector_t *sector = FindSectorByTag(tag); sector != nullptr; sector = sector->tag_next)
        list.push_back(sector);
    return list;
}

// MOVE_SECTOR and friends: the sectors of the tag, else the one of the index.
std::vector<sector_t *> TargetSectors(int tag, int index, const char *missing)
{
    // Tag 0 means that the index is used. A tag that matches nothing passes quietly, while an
    // index out of range ends in an error, raised before the array is touched.
    if (tag != 0)
        return SectorsWithTag(tag);
    if (index < 0 || index >= total_level_sectors)
        ExitWithError(missing, index);
    return {&level_sectors[index]};
}

// Whether z is the floor marker, give or take four steps of the float's last place.
bool IsFloorMarker(float z)
{
    // The bit patterns of the infinities lie right next to those of the largest finite floats, so
    // the distance test below could take one for a near neighbour.
    if (!std::isfinite(z))
        return false;
    int32_t bits = 0, marker = 0;
    std::memcpy(&bits, &z, sizeof bits);
    std::memcpy(&marker, &kRtsFloorMarker, sizeof marker);
    // Neighbouring floats of one sign have consecutive bit patterns, so the difference counts
    // representable steps. It is taken in 64 bits because two int32 patterns of opposite sign can
    // differ by more than an int32 holds.
    return std::llabs(static_cast<int64_t>(bits) - marker) <= 4;
}

bool SectorHasLineTagged(const sector_t *sector, int tag)
{
    for (int i = 0; i < sector->line_count; i++)
        if (sector->lines[i]->tag == tag)
            return true;
    return false;
}

// Part 7 is the floor and any other part reaching here is the ceiling. A nonzero subtag narrows
// the change to sectors bordered by a line with that tag.
void ChangeSectorPlanes(const ChangeTextureParameters &change, Image *image)
{
    bool sky_assigned = false;
    for (sector_t *sector : SectorsWithTag(change.tag))
    {
        if (change.subtag != 0 && !SectorHasLineTagged(sector, change.subtag))
            continue;
        if (change.part == 7)
        {
            sector->floor.image = image;
            // Both depths are cleared before the flat is looked up, so a null image or one without
            // a flat definition does not keep the bob of the old floor.
            sector->bob_depth = 0;
            sector->sink_depth = 0;
            if (image != nullptr)
                if (const FlatDefinition *flat = flat_definitions.FindByName(image->name_.c_str()))
                    sector->bob_depth = flat->bob_depth_;
        }
        else
            sector->ceil.image = image;
        if (image != nullptr && image == sky_flat_image)
            sky_assigned = true;
    }
    // Done once after the loop, when every matching sector already has its new image.
    if (sky_assigned)
        AssignSkyCeilingHeights();
}

// Parts 0 to 2 are the front side and 3 to 5 the back: part 4 gives the back side and piece 1, its
// middle. Unlike in ChangeSectorPlanes, the subtag here is compared with the tag of the sector
// that the side faces. A null image is stored too.
void ChangeWallParts(const ChangeTextureParameters &change, Image *image)
{
    const bool back = change.part >= 3;
    const int piece = change.part % 3;  // upper, middle, lower
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t &line = level_lines[i];
        if (line.tag != change.tag)
            continue;
        side_t *side = line.side[back ? 1 : 0];
        // A one-sided line has no back side to change.
        if (side == nullptr)
            continue;
        if (change.subtag != 0 && (side->sector == nullptr || side->sector->tag != change.subtag))
            continue;
        surface_t &surface = piece == 0 ? side->top : piece == 1 ? side->middle : side->bottom;
        surface.image = image;
    }
}

// Fog walls are made by the renderer from the fog of their sector: dropping their image
// makes it build them again.
void DropFogWalls(sector_t *sector)
{
    for (int i = 0; i < sector->line_count; i++)
    {
        line_t *line = sector->lines[i];
        for (side_t *side : line->side)
            if (side != nullptr && side->middle.fogwall)
                side->middle.image = nullptr;
    }
}

// The sum is formed in 64 bits and then clamped: 2147483600 plus 100 gives 2147483647 rather than
// wrapping to a negative light level.
int32_t SaturatedSum(int64_t a, int64_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

template <typename Lines>
void ForEachLineTagged(int tag, Lines action)
{
    for (int i = 0; i < total_level_lines; i++)
        if (level_lines[i].tag == tag)
            action(level_lines[i]);
}
}  // namespace

void RtsActionExitLevel(rad_trigger_t *, RtsParameters *parameters)
{
    const ExitParameters &exit = *static_cast<ExitParameters *>(parameters);
    if (exit.is_secret)
        ExitLevelSecret(exit.exit_time);
    else
        ExitLevel(exit.exit_time);
}

void RtsActionGotoMap(rad_trigger_t *, RtsParameters *parameters)
{
    const GotoMapParameters &map = *static_cast<GotoMapParameters *>(parameters);
    if (map.is_hub)
        ExitToHub(map.map_name, map.tag);
    else
        ExitToLevel(map.map_name, kGotoMapTics, map.skip_all);
}

void RtsActionExitGame(rad_trigger_t *, RtsParameters *)
{
    DeferredEndGame();
}

void RtsActionSkill(rad_trigger_t *, RtsParameters *parameters)
{
    const SkillParameters &skill = *static_cast<SkillParameters *>(parameters);
    // Values outside the range are pulled to its nearest end, so 7 becomes 4.
    game_skill = std::clamp(skill.skill, 0, 4);
    level_game_flags.respawn_ = skill.respawn;
    level_game_flags.fast_monsters_ = skill.fast_monsters;
}

void RtsActionPlaySound(rad_trigger_t *trigger, RtsParameters *parameters)
{
    const PlaySoundParameters &sound = *static_cast<PlaySoundParameters *>(parameters);
    // The origin is kept in the trigger because RtsActionKillSound later passes this same array to
    // stop the sound. It is updated even when there is no sound to play.
    trigger->sound_origin[0] = sound.x;
    trigger->sound_origin[1] = sound.y;
    trigger->sound_origin[2] = sound.z;
    if (IsFloorMarker(sound.z))
    {
        const Subsector *subsector = FindSubsectorAtPoint(sound.x, sound.y);
        if (subsector != nullptr && subsector->sector != nullptr)
            trigger->sound_origin[2] = subsector->sector->f_h;
    }
    if (sound.sound == nullptr)
        return;
    // Kind 1 plays on the console player's own object instead of at the origin, and stays silent
    // when that player or object does not exist.
    if (sound.kind == 1)
    {
        const Player *player = console_player >= 0 ? players[console_player] : nullptr;
        if (player != nullptr && player->map_object_ != nullptr)
            StartSoundEffect(sound.sound, kCategoryLocalPlayer, player->map_object_, 0);
        return;
    }
    StartSoundEffect(sound.sound, kCategoryLevel, trigger->sound_origin, 0);
}

void RtsActionKillSound(rad_trigger_t *trigger, RtsParameters *)
{
    // Names the sound by the trigger's origin array, the one handed over when a level sound
    // starts. Sounds of kind 1 were started on the player's object instead.
    StopObjectSounds(trigger->sound_origin);
}

void RtsActionChangeMusic(rad_trigger_t *, RtsParameters *parameters)
{
    const ChangeMusicParameters &music = *static_cast<ChangeMusicParameters *>(parameters);
    ChangeMusic(music.playlist_number, music.looping);
}

void RtsActionPlayMovie(rad_trigger_t *, RtsParameters *parameters)
{
    const PlayMovieParameters &movie = *static_cast<PlayMovieParameters *>(parameters);
    // The script goes on with its next state; the level stands still while the movie plays.
    PlayMovie(movie.movie_name);
}

void RtsActionChangeTexture(rad_trigger_t *, RtsParameters *parameters)
{
    const ChangeTextureParameters &change = *static_cast<ChangeTextureParameters *>(parameters);
    // Parts 0 to 5 are walls, 6 is the sky and 7 upwards are sector planes; only the planes look
    // their image up as a flat.
    const int kind = change.part > 6 ? kImageKindFlat : kImageKindTexture;
    Image *image = ImageLookup(change.texture_name, kind);
    if (change.part == 6)
    {
        // An image that is not found leaves the present sky alone, whereas walls and planes take
        // the null image.
        if (image == nullptr)
            return;
        sky_image = image;
        // Must follow the assignment, since the sky box is refreshed for the new image.
        RefreshSkyBox();
        return;
    }
    if (change.part >= 7)
        ChangeSectorPlanes(change, image);
    else
        ChangeWallParts(change, image);
}

void RtsActionMoveSector(rad_trigger_t *, RtsParameters *parameters)
{
    const MoveSectorParameters &move = *static_cast<MoveSectorParameters *>(parameters);
    for (sector_t *sector :
         TargetSectors(move.tag, move.sector_index, "RTS SECTORV: no such sector %d.\n"))
    {
        const float current = move.is_ceiling ? sector->c_h : sector->f_h;
        // An absolute height becomes a distance, worked out per sector because each may start
        // elsewhere. For a floor at 64, an absolute 128 moves it by 64 and a relative 128 takes it
        // to 192.
        const float change = move.relative ? move.value : move.value - current;
        // A blocked sector is skipped by itself; the others with the tag still move.
        if (!PlaneMoveIsClear(sector, move.is_ceiling, change))
            continue;
        ShiftSectorPlane(sector, move.is_ceiling, change, kSectorMoveCrush, false);
        // Not smoothed between tics: the previous heights are the new one.
        if (move.is_ceiling)
            sector->o_c_h = sector->i_c_h = sector->c_h;
        else
            sector->o_f_h = sector->i_f_h = sector->f_h;
    }
}

// A relative value is added to each sector's own light, so -32 takes 160 to 128, while an absolute
// value replaces it. The value is rounded once, before the loop.
void RtsActionLightSector(rad_trigger_t *, RtsParameters *parameters)
{
    const LightSectorParameters &light = *static_cast<LightSectorParameters *>(parameters);
    const int32_t level = RtsRoundToInt(light.value);
    for (sector_t *sector :
         TargetSectors(light.tag, light.sector_index, "RTS SECTORL: no such sector %d.\n"))
        sector->props.lightlevel_i =
            light.relative ? SaturatedSum(sector->props.lightlevel_i, level) : level;
}

void RtsActionFogSector(rad_trigger_t *, RtsParameters *parameters)
{
    const FogSectorParameters &fog = *static_cast<FogSectorParameters *>(parameters);
    for (sector_t *sector : SectorsWithTag(fog.tag))
    {
        // Colour and density are handled separately, so either can be left as it is. A null colour
        // name removes the colour.
        if (!fog.leave_colour)
            sector->props.fog_color = fog.colour != nullptr ? ParseColourName(fog.colour, false)
                                                            : kPackedColourNone;
        if (!fog.leave_density)
        {
            const float d = fog.density * kFogDensityStep;
            if (!fog.relative)
                sector->props.fog_density = d;
            else
            {
                // A relative change is held to the limits: 0.009 plus 0.0025 stops at 0.01, and a
                // sum below 0.0001, negative ones included, becomes exactly 0.
                const float n = sector->props.fog_density + d;
                sector->props.fog_density =
                    n < kFogDensityMinimum ? 0.0f : std::min(n, kFogDensityMaximum);
            }
        }
        DropFogWalls(sector);
    }
}

void RtsActionEnableScript(rad_trigger_t *, RtsParameters *parameters)
{
    const EnableScriptParameters &enable = *static_cast<EnableScriptParameters *>(parameters);
    // The name wins over the tag number, and the number over the tag hash. A name sets one trigger
    // at most, and an unknown name changes nothing without falling through to the tags.
    if (enable.script_name != nullptr)
    {
        if (rad_trigger_t *other = RtsFindTriggerByName(enable.script_name))
            other->disabled = enable.new_disabled;
        return;
    }
    if (enable.tag_number != 0)
        RtsSetTaggedDisabled(enable.tag_number, enable.new_disabled, kRtsTagNumber);
    else
        RtsSetTaggedDisabled(enable.tag_hash, enable.new_disabled, kRtsTagNameHash);
}

void RtsActionActivateLinetype(rad_trigger_t *, RtsParameters *parameters)
{
    const ActivateLineTypeParameters &activate =
        *static_cast<ActivateLineTypeParameters *>(parameters);
    // Stays null when there is no console player, and is passed on that way.
    MapObject *activator = nullptr;
    if (console_player >= 0 && players[console_player] != nullptr)
        activator = players[console_player]->map_object_;
    ActivateLineTypeRemotely(activator, activate.line_type, activate.tag, 0, kTriggerAutomatic);
}

void RtsActionUnblockLines(rad_trigger_t *, RtsParameters *parameters)
{
    ForEachLineTagged(static_cast<LineBlockParameters *>(parameters)->tag,
                      [](line_t &line)
                      {
                          // Only lines with a side on both faces are opened; a one-sided line
                          // keeps its flags.
                          if (line.side[0] != nullptr && line.side[1] != nullptr)
                              line.flags &= ~kLineFlagsUnblocked;
                      });
}

void RtsActionBlockLines(rad_trigger_t *, RtsParameters *parameters)
{
    ForEachLineTagged(static_cast<LineBlockParameters *>(parameters)->tag,
                      [](line_t &line) { line.flags |= kLineFlagsBlocked; });
}

void RtsActionJump(rad_trigger_t *trigger, RtsParameters *parameters)
{
    JumpParameters &jump = *static_cast<JumpParameters *>(parameters);
    // A failed roll leaves the state alone, so the script carries on as if the jump were absent.
    if (!GameRandomChance(jump.random_chance))
        return;
    if (jump.target == nullptr)
    {
        // The state found is kept in the parameter record, so the label is searched for only once.
        // A missing label is therefore reported when the jump is first taken.
        jump.target = RtsFindStateByLabel(trigger->info, jump.label);
        if (jump.target == nullptr)
            ExitWithError("RTS: No such label `%s' for JUMP primitive.\n", jump.label);
    }
    // Each jump adds a tic of wait, so a script that loops through JUMP gathers a wait on every
    // pass.
    trigger->wait_tics++;
    trigger->state = jump.target;
}

void RtsActionSleep(rad_trigger_t *trigger, RtsParameters *)
{
    // The same flag that RtsActionEnableScript writes, so enabling the trigger reverses this. The
    // current state is not touched.
    trigger->disabled = true;
}

void RtsActionRetrigger(rad_trigger_t *trigger, RtsParameters *)
{
    // Clears only the activation marks; unlike a restart from JUMP_ON, it leaves the state and the
    // wait as they are.
    trigger->activated = false;
    trigger->acti_players = 0;
}
