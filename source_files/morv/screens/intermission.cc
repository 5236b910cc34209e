// The intermission's start, its per-tic step and its world map.

#include "morv/screens/intermission.h"

#include <algorithm>
#include <cstdio>

#include "ddf/command_table.h"
#include "ddf/game.h"
#include "ddf/level.h"
#include "ddf/style.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/program_seams.h"
#include "morv/core/screen_seams.h"
#include "morv/flow/game_flow.h"
#include "morv/images/image_lookup.h"
#include "morv/rules/ambient_sounds.h"
#include "morv/rules/player.h"
#include "morv/screens/finale.h"
#include "morv/screens/hud_style.h"
#include "morv/sound/music_switch.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/sound_effects.h"

// The frames and positions point into the game definition they were built from, so that definition
// must outlive the map. The frames' images are looked up again at each intermission, while the
// done marks stay until the map is rebuilt or cleared.
IntermissionMap intermission_map;
IntermissionImages intermission_images;

int32_t intermission_phase = kIntermissionPhaseStatistics;
int32_t intermission_mode = kIntermissionModeSingle;
int32_t intermission_tics = 0;
int32_t phase_countdown = 0;
bool accelerate_pressed = false;
bool pointer_visible = false;

// In all three step counters an odd step is a pause, an even step counts a value, and the last
// even step (10, or 4 for deathmatch) waits for a press. Step 0 matches no case, so a counter left
// at 0 would stand still.
int32_t single_stats_step = 0;
int32_t coop_stats_step = 0;
int32_t deathmatch_stats_step = 0;
// One pause counter serves all three modes, as only one mode's step counter moves during an
// intermission.
int32_t stats_pause = 0;
int32_t ranked_players[kIntermissionRankedPlayers];
int32_t shown_kills[kIntermissionRankedPlayers];
int32_t shown_items[kIntermissionRankedPlayers];
int32_t shown_secrets[kIntermissionRankedPlayers];
int32_t shown_frags[kIntermissionRankedPlayers];
int32_t shown_total_frags[kIntermissionRankedPlayers];
int32_t shown_time = -1;
int32_t shown_par = -1;
int32_t show_frag_columns = 0;
int32_t deathmatch_frags[kIntermissionRankedPlayers];
int32_t deathmatch_totals[kIntermissionRankedPlayers];

HudStyle *stats_style = nullptr;
HudStyle *net_stats_style = nullptr;

namespace
{
// The finished level's game definition; IntermissionBegin requires one.
const GameDefinition *FinishedGame()
{
    return intermission_stats.current_level->episode_;
}

// The intermission's sounds are the finished game definition's, played as interface sounds.
void PlayIntermissionSound(const SoundEffect *GameDefinition::*sound)
{
    StartSoundEffect(FinishedGame()->*sound);
}

// While a count runs, its sound plays on every fourth tic.
void PlayCountingSound()
{
    // The low two bits of the tic counter are zero on tics 4, 8, 12 and so on, so the pace follows
    // the intermission's age and not the start of the count.
    if ((intermission_tics & 3) == 0)
        PlayIntermissionSound(&GameDefinition::percent_sfx_);
}

HudStyle *MakeStyle(const char *name)
{
    // A style missing from the definitions falls back to the default one, so a game need not
    // define each of the intermission's styles.
    StyleDefinition *definition = style_definitions.FindByName(name);
    if (definition == nullptr)
        definition = style_definitions.default_style_;
    return hud_styles.Lookup(definition);
}

// A background that may be a flat (tiled) or else a graphic (drawn whole).
IntermissionBackground LookUpBackground(const std::string &name)
{
    IntermissionBackground background;
    if (name.empty())
        return background;
    // The flat lookup must be allowed to return null, because null is what sends the name on to
    // the graphic lookup. The second lookup has no such flag, so a name found in neither place
    // yields a placeholder. An empty name leaves the image null.
    background.image = ImageLookup(name.c_str(), kImageKindFlat, kLookupNullIfMissing);
    background.is_flat = background.image != nullptr;
    if (background.image == nullptr)
        background.image = ImageLookup(name.c_str(), kImageKindGraphic, 0);
    return background;
}

Image *LookUpGraphic(const std::string &name)
{
    return ImageLookup(name.c_str(), kImageKindGraphic, 0);
}

Image *LookUpOptionalGraphic(const char *name)
{
    return ImageLookup(name, kImageKindGraphic, kLookupNullIfMissing);
}

void IntermissionLoadData()
{
    const LevelDefinition *level = intermission_stats.current_level;
    const LevelDefinition *next = intermission_stats.next_level;
    const GameDefinition *game = FinishedGame();
    IntermissionImages &images = intermission_images;
    // Starting from an empty record keeps pictures of the previous level from showing through,
    // since the name, pointer and splat graphics below are assigned only when their definition
    // names one.
    images = IntermissionImages();
    images.leaving_background = LookUpBackground(level->leaving_background_);
    images.entering_background = LookUpBackground(level->entering_background_);
    images.main_background = LookUpBackground(game->background_);

    if (!level->name_graphic_.empty())
        images.finished_name = LookUpGraphic(level->name_graphic_);
    if (next != nullptr && !next->name_graphic_.empty())
        images.next_name = LookUpGraphic(next->name_graphic_);
    for (int i = 0; i < 2; i++)
    {
        if (!game->you_are_here_[i].empty())
            images.pointer[i] = LookUpGraphic(game->you_are_here_[i]);
    }
    if (!game->splat_graphic_.empty())
        images.splat = LookUpGraphic(game->splat_graphic_);

    images.percent = LookUpGraphic("WIPCNT");
    images.colon = LookUpGraphic("WICOLON");
    images.finished = LookUpGraphic("WIF");
    images.entering = LookUpGraphic("WIENTER");
    images.kills = LookUpOptionalGraphic("WIOSTK");
    images.items = LookUpOptionalGraphic("WIOSTI");
    images.secrets = LookUpOptionalGraphic("WISCRT2");
    images.time = LookUpOptionalGraphic("WITIME");
    images.par = LookUpOptionalGraphic("WIPAR");
    images.sucks = LookUpOptionalGraphic("WISUCKS");
    for (int digit = 0; digit < 10; digit++)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "WINUM%d", digit);
        images.digits[digit] = LookUpGraphic(name);
    }
    // Loaded now so that the screen does not wait for them later; not kept.
    for (const char *name :
         {"WIMINUS", "WIOSTS", "WIFRGS", "WIKILRS", "WIVCTMS", "WIMSTT", "STFST01", "STFDEAD0"})
        LookUpOptionalGraphic(name);

    // This needs BuildIntermissionMap to have run, as it fills the images into the frames built
    // there. It runs even when the map was kept from the last intermission.
    for (WorldMapAnimation &animation : intermission_map.animations)
    {
        for (WorldMapFrame &frame : animation.frames)
        {
            PrintDebug("IntermissionLoadData: '%s'\n", frame.definition->pic_.c_str());
            frame.image = LookUpGraphic(frame.definition->pic_);
        }
    }
}

// The game mode by the game settings.
int32_t ChooseIntermissionMode()
{
    // Deathmatch is tested first, so it wins whatever the number of players; a deathmatch with one
    // player still gets the deathmatch table.
    if (deathmatch > 0)
        return kIntermissionModeDeathmatch;
    if (total_players > 1)
        return kIntermissionModeCooperative;
    return kIntermissionModeSingle;
}

// The ten best player slots by the score, highest first; equal scores keep slot order, absent
// players rank as -1.
void RankPlayers(int32_t (*score)(int slot))
{
    int slots[kMaximumPlayers];
    for (int i = 0; i < kMaximumPlayers; i++)
        slots[i] = i;
    // The sort moves slot numbers, not players, and calls the score for each comparison, so the
    // score must not change while sorting. With scores 5, 9 and 9 in slots 0, 1 and 2, those slots
    // come out as 1, 2, 0.
    std::stable_sort(slots, slots + kMaximumPlayers,
                     [score](int a, int b) { return score(a) > score(b); });
    for (int rank = 0; rank < kIntermissionRankedPlayers; rank++)
        ranked_players[rank] = players[slots[rank]] != nullptr ? slots[rank] : -1;
}

// The ranked players of the table, in rank order, up to the first -1.
int RankedCount()
{
    int count = 0;
    while (count < kIntermissionRankedPlayers && ranked_players[count] >= 0)
        count++;
    return count;
}

const Player *RankedPlayer(int rank)
{
    // The rank must be below RankedCount(); beyond it the table holds -1, which is no valid index
    // into the players.
    return players[ranked_players[rank]];
}

int32_t KillsPercent(const Player *p)
{
    return StatisticsPercent(p->kill_count_, intermission_stats.kills_total);
}
int32_t ItemsPercent(const Player *p)
{
    return StatisticsPercent(p->item_count_, intermission_stats.items_total);
}
int32_t SecretsPercent(const Player *p)
{
    return StatisticsPercent(p->secret_count_, intermission_stats.secrets_total);
}

// The console player, or a record of zeroes when there is none.
const Player *SinglePlayer()
{
    static const Player kNobody;
    if (console_player >= 0 && players[console_player] != nullptr)
        return players[console_player];
    return &kNobody;
}

int32_t FinishTimeSeconds()
{
    // Level time is kept in tics, 35 to a second, and the division drops the rest: 1000 tics show
    // as 28 seconds.
    return SinglePlayer()->level_tics_ / 35;
}
int32_t ParTimeSeconds()
{
    return intermission_stats.par_time / 35;
}

void StartLeavingPhase()
{
    intermission_phase = kIntermissionPhaseLeaving;
    accelerate_pressed = false;
    phase_countdown = kIntermissionLeavingTics;
}

// After the last press of the statistics: the world map when there is one to show.
void LeaveStatistics()
{
    accelerate_pressed = false;
    // The map needs both positions to mark and a next level to point to. When either is missing,
    // for instance after the last level, the statistics go straight to the leaving phase.
    if (!intermission_map.positions.empty() && intermission_stats.next_level != nullptr)
        BeginNextLocationPhase();
    else
        StartLeavingPhase();
}

// A pause step: the step moves on once the pause has run out.
void PauseStep(int32_t *step)
{
    // The counter must be above zero on entry, as only the fall to exactly zero ends the pause. It
    // is refilled at once, so the next pause step starts with its full 35 tics without any setup
    // by the count in between.
    if (--stats_pause == 0)
    {
        (*step)++;
        stats_pause = kIntermissionStatsPause;
    }
}

// One tic of a single-player count toward its final value; true once it is there.
bool CountUp(int32_t *shown, int32_t final_value, int32_t step)
{
    *shown += step;
    // The value is clamped in the same tic that reaches or passes the goal. From -1 in steps of 2
    // toward 5 it shows 1, 3, 5 and returns true on the third tic; toward 0 it would reach 1, so
    // it is set to 0 and is done at once.
    if (*shown < final_value)
        return false;
    *shown = final_value;
    return true;
}

// ---- single player ----------------------------------------------------------------------

void SetSingleFinalValues()
{
    const Player *p = SinglePlayer();
    shown_kills[0] = KillsPercent(p);
    shown_items[0] = ItemsPercent(p);
    shown_secrets[0] = SecretsPercent(p);
    shown_time = FinishTimeSeconds();
    shown_par = ParTimeSeconds();
}

void CountSingleTime()
{
    const int32_t finish = FinishTimeSeconds();
    // Finish time and par rise together by 3 seconds a tic, and the step ends only when both have
    // arrived; the earlier one waits at its final value. Starting from -1 with a par of 30 and a
    // finish of 100, par stops on tic 11 and the step ends on tic 34.
    shown_time = std::min(shown_time + 3, finish);
    shown_par += 3;
    if (shown_par >= ParTimeSeconds())
    {
        shown_par = ParTimeSeconds();
        if (shown_time >= finish)
        {
            PlayIntermissionSound(&GameDefinition::done_sfx_);
            single_stats_step = 9;
        }
    }
}

void TickSingleStatistics()
{
    constexpr int kFinalStep = 10;
    // A press during the count jumps to the final values and the last step; a press on the last
    // step leaves. If the count has already run to its end, one press is enough. Clearing the flag
    // first makes each press count once.
    if (accelerate_pressed)
    {
        accelerate_pressed = false;
        if (single_stats_step == kFinalStep)
        {
            PlayIntermissionSound(&GameDefinition::next_map_sfx_);
            LeaveStatistics();
            return;
        }
        SetSingleFinalValues();
        PlayIntermissionSound(&GameDefinition::done_sfx_);
        single_stats_step = kFinalStep;
        return;
    }
    const Player *p = SinglePlayer();
    int32_t *const counts[] = {shown_kills, shown_items, shown_secrets};
    // The goals are worked out afresh each tic from the player's record, so no copy of them has to
    // be kept in step with it.
    const int32_t finals[] = {KillsPercent(p), ItemsPercent(p), SecretsPercent(p)};
    switch (single_stats_step)
    {
        case 1:
        case 3:
        case 5:
        case 7:
        case 9:
            PauseStep(&single_stats_step);
            break;
        case 2:
        case 4:
        case 6:
        {
            PlayCountingSound();
            // Steps 2, 4 and 6 map to rows 0, 1 and 2, which are kills, items and secrets in both
            // arrays. The two arrays must keep the same order.
            const int row = (single_stats_step - 2) / 2;
            if (CountUp(counts[row], finals[row], 2))
            {
                PlayIntermissionSound(&GameDefinition::done_sfx_);
                single_stats_step++;
            }
            break;
        }
        case 8:
            PlayCountingSound();
            CountSingleTime();
            break;
        default:
            break;
    }
}

// ---- cooperative ------------------------------------------------------------------------

void SetCooperativeFinalValues()
{
    for (int rank = 0; rank < RankedCount(); rank++)
    {
        const Player *p = RankedPlayer(rank);
        shown_kills[rank] = KillsPercent(p);
        shown_items[rank] = ItemsPercent(p);
        shown_secrets[rank] = SecretsPercent(p);
        // The frag arrays stay at zero when the table has no frag columns, matching the normal
        // count, which then skips the frag step.
        if (show_frag_columns != 0)
        {
            shown_frags[rank] = p->frags_;
            shown_total_frags[rank] = p->total_frags_;
        }
    }
}

// One tic of a percentage column of the table; true when no value rose.
bool CountCooperativeColumn(int32_t *shown, int32_t (*percent)(const Player *))
{
    bool rose = false;
    for (int rank = 0; rank < RankedCount(); rank++)
    {
        const int32_t final_value = percent(RankedPlayer(rank));
        // The last move onto the final value does not count as a rise, so the column ends on the
        // tic in which its slowest player arrives. A goal of 5 goes 0, 2, 4, 5, and the third tic
        // returns true if nobody else still rises.
        if (shown[rank] + 2 < final_value)
        {
            shown[rank] += 2;
            rose = true;
        }
        else
        {
            shown[rank] = final_value;
        }
    }
    return !rose;
}

// One tic of a frag count toward each ranked player's value; true when nothing rose.
bool CountFrags(int32_t *frags, int32_t *totals)
{
    bool rose = false;
    for (int rank = 0; rank < RankedCount(); rank++)
    {
        const Player *p = RankedPlayer(rank);
        // Frags go up by one a tic, and reaching the goal still counts as a rise. With 3 as the
        // highest goal, three tics raise the value and the fourth returns true. Both columns
        // advance in the same tic.
        if (frags[rank] < p->frags_)
        {
            frags[rank]++;
            rose = true;
        }
        if (totals[rank] < p->total_frags_)
        {
            totals[rank]++;
            rose = true;
        }
    }
    return !rose;
}

void TickCooperativeStatistics()
{
    constexpr int kFinalStep = 10;
    if (accelerate_pressed)
    {
        accelerate_pressed = false;
        if (coop_stats_step == kFinalStep)
        {
            PlayIntermissionSound(&GameDefinition::next_map_sfx_);
            LeaveStatistics();
            return;
        }
        SetCooperativeFinalValues();
        PlayIntermissionSound(&GameDefinition::done_sfx_);
        coop_stats_step = kFinalStep;
        return;
    }
    switch (coop_stats_step)
    {
        case 1:
        case 3:
        case 5:
        case 7:
        case 9:
            PauseStep(&coop_stats_step);
            break;
        case 2:
            PlayCountingSound();
            if (CountCooperativeColumn(shown_kills, KillsPercent))
            {
                PlayIntermissionSound(&GameDefinition::done_sfx_);
                coop_stats_step = 3;
            }
            break;
        case 4:
            PlayCountingSound();
            if (CountCooperativeColumn(shown_items, ItemsPercent))
            {
                PlayIntermissionSound(&GameDefinition::done_sfx_);
                coop_stats_step = 5;
            }
            break;
        case 6:
            PlayCountingSound();
            if (CountCooperativeColumn(shown_secrets, SecretsPercent))
            {
                PlayIntermissionSound(&GameDefinition::done_sfx_);
                // Without frag columns the pause and the count of steps 7 and 8 are passed over,
                // and the table goes directly to its closing pause.
                coop_stats_step = show_frag_columns != 0 ? 7 : 9;
            }
            break;
        case 8:
            PlayCountingSound();
            if (CountFrags(shown_frags, shown_total_frags))
            {
                PlayIntermissionSound(&GameDefinition::frag_sfx_);
                coop_stats_step = 9;
            }
            break;
        default:
            break;
    }
}

// ---- deathmatch -------------------------------------------------------------------------

void TickDeathmatchStatistics()
{
    // There is just one count here, so the sequence is pause, count, pause, and then step 4, which
    // waits for the press that leaves.
    constexpr int kFinalStep = 4;
    if (accelerate_pressed)
    {
        accelerate_pressed = false;
        if (deathmatch_stats_step == kFinalStep)
        {
            PlayIntermissionSound(&GameDefinition::accel_sfx_);
            LeaveStatistics();
            return;
        }
        // The deathmatch table has its own arrays, so a skipped count writes those and not the
        // shown_ values of the cooperative table.
        for (int rank = 0; rank < RankedCount(); rank++)
        {
            deathmatch_frags[rank] = RankedPlayer(rank)->frags_;
            deathmatch_totals[rank] = RankedPlayer(rank)->total_frags_;
        }
        PlayIntermissionSound(&GameDefinition::done_sfx_);
        deathmatch_stats_step = kFinalStep;
        return;
    }
    switch (deathmatch_stats_step)
    {
        case 1:
        case 3:
            PauseStep(&deathmatch_stats_step);
            break;
        case 2:
            PlayCountingSound();
            if (CountFrags(deathmatch_frags, deathmatch_totals))
            {
                PlayIntermissionSound(&GameDefinition::done_sfx_);
                deathmatch_stats_step = 3;
            }
            break;
        default:
            break;
    }
}

// ---- the per-tic steps ------------------------------------------------------------------

void AdvanceAnimations()
{
    for (WorldMapAnimation &animation : intermission_map.animations)
    {
        if (animation.tics_left < 0)
            continue;
        if (animation.tics_left == 0)
        {
            // IntermissionBeginRoutine starts each animation at frame -1 with 0 tics left, so the
            // first call gives frame 0. The modulo relies on the frame list not being empty.
            animation.frame = (animation.frame + 1) % static_cast<int>(animation.frames.size());
            animation.tics_left = animation.frames[animation.frame].definition->tics_;
        }
        // The tic that switches the frame already counts as one of its own. A frame of 5 tics is
        // left with 4 here, and the next frame comes on the fifth call after this one.
        animation.tics_left--;  // a frame of 0 tics stops the animation on it
    }
}

void TickNextLocation()
{
    // The countdown falls even on the tic of a press, and either one ends the phase. The pointer
    // is updated only while the phase goes on, so it keeps its last state into the leaving phase.
    if (--phase_countdown == 0 || accelerate_pressed)
        StartLeavingPhase();
    else
        pointer_visible = (phase_countdown % 32) < 20;
}

void TickLeaving()
{
    // Presses are ignored in this phase. Comparing with exactly zero starts the finale once, on
    // the tenth tic.
    if (--phase_countdown != 0)
        return;
    TriggerScreenWipe();
    // The camera points to a map object of the finished level, so it is dropped before the finale
    // leads on to whatever follows.
    intermission_camera = nullptr;
    FinaleBegin(EndFinaleOfExit(intermission_stats.current_level), ActionAfterEndFinale());
}

void TickStatistics()
{
    switch (intermission_mode)
    {
        case kIntermissionModeDeathmatch:
            TickDeathmatchStatistics();
            break;
        case kIntermissionModeCooperative:
            TickCooperativeStatistics();
            break;
        default:
            TickSingleStatistics();
            break;
    }
}

// The first live map object of the camera's thing, or null.
MapObject *FindIntermissionCamera(const std::string &thing_name)
{
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->IsRemoved() || mo->info_ == nullptr)
            continue;
        // The loose comparison lets the camera's name in the game definition differ in form from
        // the thing's own name. With several such things in the level, the first in the object
        // list is taken.
        if (DDFLooseCompare(mo->info_->name_.c_str(), thing_name.c_str()) == 0)
            return mo;
    }
    return nullptr;
}

void SetUpCamera()
{
    // The camera is reset before the search, so a game definition that names none does not keep an
    // earlier one.
    intermission_camera = nullptr;
    const GameDefinition *game = FinishedGame();
    if (!game->background_camera_.empty())
        intermission_camera = FindIntermissionCamera(game->background_camera_);
    // This covers both a definition without a camera and a named camera thing that is not in the
    // level. The level is then not on view, so its sounds stop too.
    if (intermission_camera == nullptr)
    {
        SilenceAllChannels();
        DestroyAllAmbientEntries();
        return;
    }
    // The players are not seen in the camera's view; the level's sounds go on.
    for (Player *p : players)
    {
        if (p != nullptr && p->map_object_ != nullptr)
        {
            p->map_object_->visibility = 0;
            p->map_object_->vis_target = 0;
        }
    }
}
}  // namespace

int32_t StatisticsPercent(int count, int total)
{
    // A total below 1 is taken as 1 to avoid dividing by zero. The result is cut, not rounded, and
    // is not capped: 3 of 8 gives 37, and 12 of 10 gives 120.
    return count * 100 / (total < 1 ? 1 : total);
}

int32_t CooperativeScore(int slot)
{
    const Player *p = players[slot];
    if (p == nullptr)
        return kIntermissionAbsentScore;
    // Full kills are worth 400 points, full secrets 200 and full items 100, and each frag costs
    // 25, in the level and again in the total. Half of everything with 2 frags and 2 total frags
    // scores 200 + 50 + 100 - 100 = 250. Each term is cut to a whole number by itself.
    return p->kill_count_ * 400 / std::max(intermission_stats.kills_total, 1) +
           p->item_count_ * 100 / std::max(intermission_stats.items_total, 1) +
           p->secret_count_ * 200 / std::max(intermission_stats.secrets_total, 1) -
           25 * (p->frags_ + p->total_frags_);
}

int32_t DeathmatchScore(int slot)
{
    const Player *p = players[slot];
    if (p == nullptr)
        return kIntermissionAbsentScore;
    // The running total weighs twice as much as this level's frags: 3 frags with a total of 4
    // score 11.
    return p->frags_ + 2 * p->total_frags_;
}

void BuildIntermissionMap(const GameDefinition *game)
{
    // Returning early for the same game definition is what carries the done marks from one level
    // to the next. Animations are not rewound here; the caller does that.
    if (intermission_map.game == game)
        return;
    IntermissionClear();
    int number = 0;
    for (const IntermissionAnimation &definition : game->animations_)
    {
        // The number counts skipped animations as well, so the warning gives the animation's place
        // in the definition, starting at 1.
        number++;
        // A sequence without frames could never step to a frame: it is left out.
        if (definition.frames_.empty())
        {
            PrintWarning("Intermission: animation %d of game '%s' has no frames; skipped\n", number,
                         game->name_.c_str());
            continue;
        }
        WorldMapAnimation animation;
        animation.definition = &definition;
        for (const IntermissionFrame &frame : definition.frames_)
            animation.frames.push_back({&frame, nullptr});
        intermission_map.animations.push_back(animation);
    }
    for (const IntermissionMapPosition &position : game->map_positions_)
        intermission_map.positions.push_back({&position, false});
    // IntermissionClear has reset this to null, so it is set after the lists are filled; the early
    // return above depends on it.
    intermission_map.game = game;
}

void SetUpIntermissionStatistics()
{
    intermission_mode = ChooseIntermissionMode();
    for (int rank = 0; rank < kIntermissionRankedPlayers; rank++)
    {
        // RankedCount stops at the first -1, so an empty table must be all -1 and not zeroes,
        // which would name player slot 0.
        ranked_players[rank] = -1;
        shown_kills[rank] = shown_items[rank] = shown_secrets[rank] = 0;
        shown_frags[rank] = shown_total_frags[rank] = 0;
        deathmatch_frags[rank] = deathmatch_totals[rank] = 0;
    }
    show_frag_columns = 0;
    switch (intermission_mode)
    {
        case kIntermissionModeSingle:
            single_stats_step = 1;
            // Single-player values start at -1, which tells a row that has not begun from one that
            // counted to 0. The cooperative rows start at 0.
            shown_kills[0] = shown_items[0] = shown_secrets[0] = -1;
            shown_time = shown_par = -1;
            break;
        case kIntermissionModeCooperative:
            coop_stats_step = 1;
            // The ranking has to come before the frag sum, because RankedCount and RankedPlayer
            // read the table it fills. Only players who made the table add to the sum.
            RankPlayers(CooperativeScore);
            for (int rank = 0; rank < RankedCount(); rank++)
                show_frag_columns += RankedPlayer(rank)->frags_ + RankedPlayer(rank)->total_frags_;
            break;
        default:
            deathmatch_stats_step = 1;
            RankPlayers(DeathmatchScore);
            break;
    }
    intermission_phase = kIntermissionPhaseStatistics;
    accelerate_pressed = false;
    // The pause is filled here because step 1 of each mode is a pause, and PauseStep refills it
    // only after a pause has ended.
    stats_pause = kIntermissionStatsPause;
}

namespace
{
void IntermissionBeginRoutine()
{
    KRI_ASSERT(intermission_stats.current_level);
    accelerate_pressed = false;
    intermission_tics = 0;
    phase_countdown = 0;
    const LevelDefinition *level = intermission_stats.current_level;
    intermission_stats.level_name = level->name_;
    intermission_stats.par_time = level->par_time_;
    // A level without monsters, items or secrets has a total of 0. Raised to 1, it shows 0
    // percent, and later divisions by these totals are well defined.
    for (int32_t *total : {&intermission_stats.kills_total, &intermission_stats.items_total,
                           &intermission_stats.secrets_total})
        *total = std::max(*total, 1);

    KRI_ASSERT(level->episode_);
    BuildIntermissionMap(level->episode_);
    // The map may be kept from the previous intermission with its animations midway or stopped, so
    // they are rewound each time. The positions are left alone for the sake of their marks.
    for (WorldMapAnimation &animation : intermission_map.animations)
    {
        animation.tics_left = 0;
        animation.frame = -1;
    }
    // The two styles are looked up at the first intermission and kept for later ones, unlike the
    // images, which depend on the level.
    if (stats_style == nullptr)
        stats_style = MakeStyle("STATS");
    if (net_stats_style == nullptr)
        net_stats_style = MakeStyle("NET STATS");
    // The order matters: the images go into the map's frames, so the map must exist by now, and
    // the ranking divides by the totals raised above.
    IntermissionLoadData();
    SetUpIntermissionStatistics();
    SetUpCamera();
}
}  // namespace

bool CheckForAccelerate()
{
    // The scan does not stop at the first press, since the held flags of all present players must
    // be brought up to date. Otherwise a second player's press in the same tic would count as a
    // new one on the next.
    bool pressed = false;
    for (Player *p : players)
    {
        if (p == nullptr)
            continue;
        const uint8_t buttons = p->tic_command_.buttons;
        struct Button
        {
            int bit;
            bool *held;
        };
        // The player's own attack and use flags serve as the memory of what is held, so a button
        // whose flag is already set on entering the intermission must be released before it
        // counts.
        const Button scanned[] = {{kButtonAttack, &p->attack_down_[0]},
                                  {kButtonUse, &p->use_down_}};
        for (const Button &button : scanned)
        {
            if ((buttons & button.bit) == 0)
            {
                *button.held = false;
            }
            else if (!*button.held)
            {
                *button.held = true;
                pressed = true;
            }
        }
    }
    return pressed;
}

namespace
{
void IntermissionTickRoutine()
{
    KRI_ASSERT(game_state == kGameStateIntermission);
    intermission_tics++;
    // The music starts on the first tic and not in IntermissionBeginRoutine, which sets the
    // counter to 0.
    if (intermission_tics == 1)
        ChangeMusic(FinishedGame()->intermission_music_, true);
    // The flag is only ever set here and is cleared by the step that acts on it, so a press lasts
    // until a phase takes it up.
    if (CheckForAccelerate())
        accelerate_pressed = true;
    // Animations advance in every phase, the statistics included, so the world map may already be
    // midway through its frames when it appears.
    AdvanceAnimations();
    switch (intermission_phase)
    {
        case kIntermissionPhaseNextLocation:
            TickNextLocation();
            break;
        case kIntermissionPhaseLeaving:
            TickLeaving();
            break;
        default:
            TickStatistics();
            break;
    }
}
}  // namespace

void BeginNextLocationPhase()
{
    // The press that ended the statistics must not also skip the map, so the flag is cleared
    // before the phase starts.
    accelerate_pressed = false;
    intermission_phase = kIntermissionPhaseNextLocation;
    for (WorldMapPosition &position : intermission_map.positions)
    {
        // The level just finished is matched by the name stored at the start of the intermission.
        // Marks are only added here, never removed, and a level without a place on the map changes
        // nothing.
        if (position.definition->name_ == intermission_stats.level_name)
            position.done = true;
    }
    phase_countdown = kIntermissionNextLocationTics;
}

void IntermissionClear()
{
    intermission_map.animations.clear();
    intermission_map.positions.clear();
    // The null definition makes the next BuildIntermissionMap build the map anew, even for the
    // same game definition, with all marks unset.
    intermission_map.game = nullptr;
}

void BindIntermissionSeams()
{
    // The two routines have no other way in from outside, so this must run before the game flow
    // starts an intermission.
    screen_seams.intermission_begin = IntermissionBeginRoutine;
    screen_seams.intermission_tick = IntermissionTickRoutine;
}
