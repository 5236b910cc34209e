// The intermission: the screen between a finished level and what follows it. It counts up the
// level's statistics (single player, cooperative or deathmatch, by the game settings), then,
// when the episode has a world map, marks the finished level on it with a blinking pointer on
// the next one, and finally starts the finished level's END finale, which leads on to the
// next level.
//
// The game flow sets the intermission game state, stores the finished and the next level in
// intermission_stats and calls IntermissionBegin; the game ticker then calls IntermissionTick
// each tic and the display IntermissionDraw (intermission_draw.h) each frame. There is no
// input handler: the players' attack and use buttons are the presses. The world map's marks
// last across the intermissions of one game definition; IntermissionClear drops them before
// a new game. The state below is shared with the drawing only. Main thread only.

#pragma once

#include <cstdint>
#include <vector>

#include "morv/core/screen_flags.h"
#include "morv/core/screen_seams.h"
#include "morv/world/intermission_stats.h"

class GameDefinition;
class HudStyle;
class Image;
struct IntermissionAnimation;
struct IntermissionFrame;
struct IntermissionMapPosition;
struct MapObject;

enum IntermissionPhase : int32_t
{
    kIntermissionPhaseLeaving = -1,      // 10 tics, then the END finale
    kIntermissionPhaseStatistics = 0,    // the numbers count up
    kIntermissionPhaseNextLocation = 1,  // the world map with the pointer, at most 140 tics
};

enum IntermissionMode : int32_t
{
    kIntermissionModeSingle = 0,
    kIntermissionModeCooperative = 1,
    kIntermissionModeDeathmatch = 2,
};

constexpr int kIntermissionRankedPlayers = 10;
constexpr int kIntermissionStatsPause = 35;  // tics of a pause step
constexpr int kIntermissionNextLocationTics = 140;
constexpr int kIntermissionLeavingTics = 10;
constexpr int kIntermissionAbsentScore = -999;

// One picture of a world-map animation with its image (null until loaded).
struct WorldMapFrame
{
    const IntermissionFrame *definition = nullptr;
    Image *image = nullptr;
};

// One running animation of the world map.
struct WorldMapAnimation
{
    const IntermissionAnimation *definition = nullptr;
    std::vector<WorldMapFrame> frames;  // never empty: frameless animations are skipped
    int32_t tics_left = 0;              // until the next frame; negative: stopped
    int32_t frame = -1;                 // the frame shown; -1 none yet
};

// One level's place on the world map.
struct WorldMapPosition
{
    const IntermissionMapPosition *definition = nullptr;
    bool done = false;  // the level has been finished in this game
};

// The world map built for one game definition.
struct IntermissionMap
{
    std::vector<WorldMapAnimation> animations;
    std::vector<WorldMapPosition> positions;
    const GameDefinition *game = nullptr;
};

// A background with how it is drawn: a flat is tiled, a graphic drawn whole.
struct IntermissionBackground
{
    Image *image = nullptr;
    bool is_flat = false;
};

// The pictures IntermissionBegin looks up. The optional labels are null when missing; the
// others are placeholders then.
struct IntermissionImages
{
    IntermissionBackground main_background;
    IntermissionBackground leaving_background;
    IntermissionBackground entering_background;
    Image *finished_name = nullptr;
    Image *next_name = nullptr;
    Image *splat = nullptr;
    Image *pointer[2] = {};
    Image *percent = nullptr;   // WIPCNT
    Image *colon = nullptr;     // WICOLON
    Image *finished = nullptr;  // WIF
    Image *entering = nullptr;  // WIENTER
    Image *kills = nullptr;     // WIOSTK, optional
    Image *items = nullptr;     // WIOSTI, optional
    Image *secrets = nullptr;   // WISCRT2, optional
    Image *time = nullptr;      // WITIME, optional
    Image *par = nullptr;       // WIPAR, optional
    Image *sucks = nullptr;     // WISUCKS, optional
    Image *digits[10] = {};     // WINUM0..9
};

extern IntermissionMap intermission_map;
extern IntermissionImages intermission_images;

extern int32_t intermission_phase;  // IntermissionPhase
extern int32_t intermission_mode;   // IntermissionMode, chosen by IntermissionBegin
extern int32_t intermission_tics;   // since IntermissionBegin
extern int32_t phase_countdown;     // tics left in the next-location and leaving phases
extern bool accelerate_pressed;
extern bool pointer_visible;

extern int32_t single_stats_step;
extern int32_t coop_stats_step;
extern int32_t deathmatch_stats_step;
extern int32_t stats_pause;
extern int32_t ranked_players[kIntermissionRankedPlayers];  // player slots; -1 after the last
extern int32_t shown_kills[kIntermissionRankedPlayers];     // single player: element 0
extern int32_t shown_items[kIntermissionRankedPlayers];
extern int32_t shown_secrets[kIntermissionRankedPlayers];
extern int32_t shown_frags[kIntermissionRankedPlayers];
extern int32_t shown_total_frags[kIntermissionRankedPlayers];
extern int32_t shown_time;         // seconds; -1 not yet shown
extern int32_t shown_par;          // seconds; -1 not yet shown
extern int32_t show_frag_columns;  // non-zero: the cooperative table shows frags
extern int32_t deathmatch_frags[kIntermissionRankedPlayers];
extern int32_t deathmatch_totals[kIntermissionRankedPlayers];

extern HudStyle *stats_style;           // "STATS"
extern HudStyle *net_stats_style;       // "NET STATS"

// Binds IntermissionBegin (the intermission of intermission_stats' levels; the game state is
// already the intermission) and IntermissionTick (screen_seams.h).
void BindIntermissionSeams();
void BeginNextLocationPhase();
// Drops the world map (the finished-level marks) so that a new game starts unmarked.
void IntermissionClear();
// One tic's scan of the present players' attack and use buttons: true when one was pressed
// (a button held since before is no press until released).
bool CheckForAccelerate();

// Steps of IntermissionBegin, callable on their own by tests.
// The world map of the game definition, rebuilt when it is another one; an ANIM sequence
// without frames is skipped with a warning.
void BuildIntermissionMap(const GameDefinition *game);
// The game mode, the statistics steps, the ranking and the shown values; phase statistics.
void SetUpIntermissionStatistics();
// The rank score of a player slot in cooperative (or deathmatch) play; absent: -999.
int32_t CooperativeScore(int slot);
int32_t DeathmatchScore(int slot);
// A player's percentage of a total that is at least 1.
int32_t StatisticsPercent(int count, int total);
