// The finale shown before or after a level: up to five stages, each only when the definition
// has something for it, always in this order: a text screen, a movie, pictures, the bunny
// scroller and the cast call. FinaleBegin starts one with the game action to run once no
// stage is left; a finale with nothing to show sets that action at once and leaves the game
// state alone. While the game state is the finale, the game ticker calls FinaleTicker, the
// display FinaleDrawer (finale_draw.h) and the game's input handler offers events to
// FinaleInput. The bunny scroller, the cast call and a picture that waits for ever never end
// by themselves: the finale then stays until the player uses the menus.
//
// There is one finale at a time; the state below is shared with the drawing only. The styles
// "INTERLEVEL TEXT" and "CAST_SCREEN" are made on the first FinaleBegin. Main thread only.

#pragma once

#include <cstdint>

#include "morv/core/screen_seams.h"

class FinaleDefinition;
class HudStyle;
class Image;
class MapObjectDefinition;
class AttackDefinition;
struct InputEvent;
struct SoundEffect;
struct State;

enum FinaleStage : int
{
    kFinaleStageText = 0,
    kFinaleStageMovie = 1,
    kFinaleStagePicture = 2,
    kFinaleStageBunny = 3,
    kFinaleStageCast = 4,
    kFinaleStageDone = 5,
};

constexpr int32_t kFinaleWaitForever = 0x7FFFFFFF;  // GRAPHIC_WAIT "maxt"
constexpr int kFinaleInputDelay = 35;               // tics of a stage in which keys are not used
constexpr int kBunnySkipTic = 1100;
constexpr int kFirstCastOrder = 2;

extern const FinaleDefinition *current_finale;
extern int finale_stage;         // FinaleStage
extern int finale_next_action;   // GameAction
extern int finale_count;         // tics since the stage started
extern bool skip_finale;         // the player asked to skip
extern const char *finale_text;  // the text stage's text (the language table's)
extern int picture_number;
extern Image *finale_background;
extern uint32_t finale_text_colour;
extern HudStyle *interlevel_text_style;
extern HudStyle *cast_screen_style;
extern int bunny_end_stage;

extern const MapObjectDefinition *cast_order;
extern const char *cast_title;
extern const State *cast_state;
extern int cast_tics;
extern bool cast_death;
extern int cast_frames;
extern bool cast_on_melee;
extern bool cast_attacking;

// The first stage at or after `stage` that the finale has, or kFinaleStageDone.
int HasFinale(const FinaleDefinition *finale, int stage);
// Binds FinaleBegin, FinaleTicker and FinaleInput (screen_seams.h); FinaleInput is true when
// the event was used (a key press after the first 35 tics of a stage).
void BindFinaleSeams();
void DoStartFinale();
// The cast member of that cast order (or the next higher, wrapping to the lowest). When no
// thing has a cast order there is no member: false, and nothing changes.
bool BeginCastMember(int cast_number);
// The sound a range attack makes when a cast member uses it; null for none.
const SoundEffect *CastRangeAttackSound(const AttackDefinition *attack);
