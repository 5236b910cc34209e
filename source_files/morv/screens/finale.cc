// The finale's start, its stages and its ticker, the cast call's state machine and the keys.

#include "morv/movie/movie_state.h"
#include "morv/screens/finale.h"

#include <cstring>

#include "ddf/attack.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/states.h"
#include "ddf/style.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/input.h"
#include "morv/core/program_seams.h"
#include "morv/core/random.h"
#include "morv/core/screen_seams.h"
#include "morv/flow/game_flow.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_lookup.h"
#include "morv/render/colourmaps.h"
#include "morv/rules/player.h"
#include "morv/screens/automap.h"
#include "morv/screens/hud_style.h"
#include "morv/sound/music_switch.h"
#include "morv/world/sound_effects.h"

// FinaleBeginRoutine sets this only once it has found a stage to show, and before the game state
// becomes the finale, so the tickers and the drawing use it without a null check.
const FinaleDefinition *current_finale = nullptr;
int finale_stage = kFinaleStageDone;
int finale_next_action = kGameActionNothing;
int finale_count = 0;
bool skip_finale = false;
const char *finale_text = "";
int picture_number = 0;
Image *finale_background = nullptr;
uint32_t finale_text_colour = kHudTextColourNone;
HudStyle *interlevel_text_style = nullptr;
HudStyle *cast_screen_style = nullptr;
int bunny_end_stage = 0;

const MapObjectDefinition *cast_order = nullptr;
const char *cast_title = "";
const State *cast_state = nullptr;
int cast_tics = 0;
bool cast_death = false;
// Counts state changes of the cast member, not tics. It starts again from 0 for a new member, at a
// death and at the end of an attack.
int cast_frames = 0;
// Tells which kind of attack the member made last: true for melee, false for missile.
// StartCastAttack flips it, and CastStateSound reads it to choose the sound of a combo attack.
bool cast_on_melee = false;
bool cast_attacking = false;

namespace
{
constexpr int kCastAttackFrame = 24;
constexpr int kCastAttackEndFrame = 48;
constexpr int kCastDeathFrames = 29;
constexpr int kCastTicsForEver = 15;  // tics of a cast state whose own tics are negative

// The bunny scroller and the cast call play the current map's game music, when it has a game.
void PlaySpecialMusic()
{
    // Without a map, or a game for it, the music already playing simply goes on.
    if (current_map != nullptr && current_map->episode_ != nullptr)
        ChangeMusic(current_map->episode_->special_music_, true);
}

HudStyle *MakeStyle(const char *name)
{
    // A style that the definitions do not have falls back to the default style.
    StyleDefinition *definition = style_definitions.FindByName(name);
    if (definition == nullptr)
        definition = style_definitions.default_style_;
    return hud_styles.Lookup(definition);
}

const State *StateAt(int number)
{
    return &ddf_states[number];
}

// The state becomes the cast member's, with its tics (15 for a state that lasts for ever).
void EnterCastState(int number)
{
    // TickCastStage lowers the count before testing it, so a state of 0 tics lasts one tic, just
    // like a state of 1.
    cast_state = StateAt(number);
    cast_tics = cast_state->tics < 0 ? kCastTicsForEver : cast_state->tics;
}

// A finished stage hands over to the next one the finale has, or ends the finale.
void MoveOnToStage(int stage)
{
    // The game state leaves the finale here even when there is no action to run; only the screen
    // wipe depends on the action.
    if (stage == kFinaleStageDone)
    {
        if (finale_next_action != kGameActionNothing)
        {
            TriggerScreenWipe();
            game_action = finale_next_action;
        }
        game_state = kGameStateNothing;
        return;
    }
    // The stage must be set before DoStartFinale, which switches on it. That call can come back
    // here for a movie or an empty cast call, but the stage number only rises, so the nesting
    // ends.
    TriggerScreenWipe();
    finale_stage = stage;
    DoStartFinale();
}

void TickTextStage()
{
    // The tic at which the last character appears. A text of 100 characters at speed 3 is complete
    // at tic 300, and with a wait of 250 the stage ends by itself at tic 551.
    const int whole = static_cast<int>(std::strlen(finale_text) * current_finale->text_speed_);
    if (skip_finale)
    {
        // The first key press only completes the text: the count jumps to the tic of the last
        // character and the request is used up. It takes another press to leave the stage.
        if (finale_count < whole)
        {
            finale_count = whole;
            skip_finale = false;
            return;
        }
    }
    else if (finale_count <= whole + current_finale->text_wait_)
    {
        return;
    }
    MoveOnToStage(HasFinale(current_finale, kFinaleStageMovie));
    // Cleared after the move, so that the press that ended the text does not also skip the first
    // picture or kill the first cast member.
    skip_finale = false;
}

void TickPictureStage()
{
    // A picture_wait_ of kFinaleWaitForever keeps the count from ever passing it in practice, so
    // such a picture stays.
    if (!skip_finale && finale_count <= current_finale->picture_wait_)
        return;
    skip_finale = false;
    picture_number++;
    // Each picture gets its own full wait, and with it a new delay before keys are used.
    finale_count = 0;
    if (picture_number >= static_cast<int>(current_finale->pictures_.size()))
        MoveOnToStage(HasFinale(current_finale, kFinaleStageBunny));
}

void TickBunnyStage()
{
    // The jump lands 30 tics before the first end picture, which DrawBunnyEndPicture shows from
    // tic 1130. A press after the jump target must not move the count back, hence the test.
    if (skip_finale && finale_count < kBunnySkipTic)
    {
        finale_count = kBunnySkipTic;
        skip_finale = false;
    }
}

// The sound of the cast state being left, chosen by its action; null for none. The random
// draw of the active sound is taken whenever the table says so, sound or not.
const SoundEffect *CastStateSound(const State *state)
{
    const MapObjectDefinition *thing = cast_order;
    const AttackDefinition *close = thing->close_attack_;
    const AttackDefinition *range = thing->range_attack_;
    switch (state->action)
    {
        case kThingActionCloseAttemptSound:
            return close != nullptr ? close->init_sound_ : nullptr;
        case kThingActionCloseAttack:
            return close != nullptr ? close->sound_ : nullptr;
        case kThingActionRangeAttemptSound:
            return range != nullptr ? range->init_sound_ : nullptr;
        case kThingActionRangeAttack:
            return range != nullptr ? CastRangeAttackSound(range) : nullptr;
        case kThingActionComboAttack:
            // A combo attack sounds like the attack StartCastAttack chose. A member without a
            // close attack uses the range sound even when the melee turn is on.
            if (cast_on_melee && close != nullptr)
                return close->sound_;
            return range != nullptr ? CastRangeAttackSound(range) : nullptr;
        default:
            // The order of the tests matters: no random number is drawn for a dying member or one
            // without an active sound. A byte of 0 or 1 passes, about 2 in 256.
            if (thing->active_sound_ != nullptr && !cast_death && NonGameRandomByte() <= 1)
                return thing->active_sound_;
            if (state->action == kThingActionWalkSoundChase)
                return thing->walk_sound_;
            return nullptr;
    }
}

// At the 24th state change the living member attacks, melee and missile in turn.
void StartCastAttack()
{
    // A new member starts with the flag false, so melee is tried first. With both attack states
    // the member alternates; with only one, the fallback sets the flag back to match the attack
    // really made, and that same attack is used each time.
    const bool was_melee = cast_on_melee;
    cast_on_melee = !cast_on_melee;
    int state = 0;
    if (was_melee)
    {
        state = cast_order->missile_state_;
        if (state == 0)
        {
            cast_on_melee = true;
            state = cast_order->melee_state_;
        }
    }
    else
    {
        state = cast_order->melee_state_;
        if (state == 0)
        {
            cast_on_melee = false;
            state = cast_order->missile_state_;
        }
    }
    // A member with neither attack state just keeps walking, and since cast_frames is not reset it
    // does not try again.
    if (state == 0)
        return;
    cast_attacking = true;
    EnterCastState(state);
    StartSoundEffect(cast_order->start_combat_sound_);
}

void KillCastMember()
{
    cast_death = true;
    // Values 0 to 31 choose the overkill death, about one in eight, if the member has one.
    // Otherwise the plain death state is required.
    if (cast_order->overkill_state_ != 0 && NonGameRandomByte() <= 31)
    {
        cast_state = StateAt(cast_order->overkill_state_);
    }
    else
    {
        KRI_ASSERT(cast_order->death_state_);
        cast_state = StateAt(cast_order->death_state_);
    }
    cast_tics = cast_state->tics;  // as it is: a death that lasts for ever included
    // From here the count measures the death, which TickCastStage cuts off after kCastDeathFrames
    // state changes.
    cast_frames = 0;
    cast_attacking = false;
    StartSoundEffect(cast_order->death_sound_);
}

void TickCastStage()
{
    // A key press kills the living member. While it is already dying the press is used up without
    // effect, so the death is not started again.
    if (skip_finale)
    {
        if (!cast_death)
            KillCastMember();
        skip_finale = false;
        return;
    }
    if (--cast_tics > 0)
        return;
    // The member is finished when its state has no end or no successor, or when a death has run
    // too long. The last test ends deaths whose states loop.
    if (cast_state->tics == -1 || cast_state->next == 0 ||
        (cast_death && cast_frames > kCastDeathFrames))
    {
        // The result needs no check: the member on show has a cast order itself, so the search
        // that wraps round finds at least that one again.
        BeginCastMember(cast_order->cast_order_ + 1);
        StartSoundEffect(cast_order->sight_sound_);
        return;
    }
    // This has to come before the change of state, because the sound belongs to the state being
    // left.
    StartSoundEffect(CastStateSound(cast_state));

    int next = cast_state->next;
    // A jump state takes its jump for values 0 to 63, about one time in four, and otherwise goes
    // on to the next state.
    if (cast_state->action == kThingActionJump && cast_state->jump > 0 && NonGameRandomByte() <= 63)
        next = cast_state->jump;
    if (next != 0)
        EnterCastState(next);

    cast_frames++;
    if (cast_frames == kCastAttackFrame && !cast_death)
        StartCastAttack();
    // An attack ends when its states lead back to the chase state, or at count 48, which is 24
    // changes after it began. Resetting the count makes the next attack start 24 changes later.
    if (cast_attacking &&
        (cast_frames == kCastAttackEndFrame || cast_state == StateAt(cast_order->chase_state_)))
    {
        cast_attacking = false;
        cast_frames = 0;
        if (cast_order->chase_state_ != 0)
            EnterCastState(cast_order->chase_state_);
    }
}

// No held fire or use button is taken for a new press in the stage that starts.
void ClearPlayerButtons()
{
    for (Player *p : players)
    {
        if (p != nullptr)
            p->tic_command_.buttons = 0;
    }
}
}  // namespace

int HasFinale(const FinaleDefinition *finale, int stage)
{
    KRI_ASSERT(finale);
    if (stage == kFinaleStageDone)
        return kFinaleStageDone;
    if (stage > kFinaleStageDone)
        ExitWithError("Bad parameter passed to HasFinale().\n");
    // The entries must stand in the order of FinaleStage, because the loop below uses the stage
    // number as the index.
    const bool present[kFinaleStageDone] = {!finale->text_.empty(), !finale->movie_.empty(),
                                            !finale->pictures_.empty(), finale->bunny_,
                                            finale->cast_};
    // A negative stage searches from the text stage. A finale with only pictures and a cast call
    // gives 2 for stage 0 and 4 for stage 3.
    for (int s = stage < 0 ? 0 : stage; s < kFinaleStageDone; s++)
    {
        if (present[s])
            return s;
    }
    return kFinaleStageDone;
}

namespace
{
void FinaleBeginRoutine(const FinaleDefinition *finale, int next_action)
{
    KRI_ASSERT(finale);
    // Stored before the stages start, since MoveOnToStage may already need it inside the
    // DoStartFinale call below, for example when the only stage is a movie.
    finale_next_action = next_action;
    automap_active = false;
    const int stage = HasFinale(finale, kFinaleStageText);
    if (stage == kFinaleStageDone)
    {
        if (next_action != kGameActionNothing)
            game_action = next_action;
        return;
    }
    current_finale = finale;
    finale_stage = stage;
    finale_background = nullptr;
    // The flat wins when both are given. DrawTextBackground repeats this choice to know whether to
    // tile the image.
    if (!finale->text_flat_.empty())
        finale_background = ImageLookup(finale->text_flat_.c_str(), kImageKindFlat, 0);
    else if (!finale->text_graphic_.empty())
        finale_background = ImageLookup(finale->text_graphic_.c_str(), kImageKindGraphic, 0);
    finale_text_colour = GetColourmapColour(finale->text_colourmap_);
    // Both styles are kept for later finales, so the lookup by name is done once.
    if (interlevel_text_style == nullptr)
        interlevel_text_style = MakeStyle("INTERLEVEL TEXT");
    if (cast_screen_style == nullptr)
        cast_screen_style = MakeStyle("CAST_SCREEN");
    // Must come before DoStartFinale: a finale that is over at once sets the game state to nothing
    // there, and that must not be overwritten.
    game_state = kGameStateFinale;
    DoStartFinale();
}
}  // namespace

void DoStartFinale()
{
    finale_count = 0;
    switch (finale_stage)
    {
        case kFinaleStageText:
            finale_text = ddf_languages.GetText(current_finale->text_.c_str());
            ChangeMusic(current_finale->music_, true);
            break;
        case kFinaleStageMovie:
            // The next stage is set up at once and waits, as the game does, until the movie
            // has ended (or at once when it could not start).
            PlayMovie(current_finale->movie_);
            MoveOnToStage(HasFinale(current_finale, kFinaleStagePicture));
            // Returns without clearing the buttons, because the stage started by the nested call
            // has done that itself. The ticker therefore never meets the movie stage.
            return;
        case kFinaleStagePicture:
            picture_number = 0;
            break;
        case kFinaleStageBunny:
            PlaySpecialMusic();
            break;
        case kFinaleStageCast:
            // Without a single cast member there is no cast to show: the stage is over.
            if (!BeginCastMember(kFirstCastOrder))
            {
                PrintWarning("Finale: no thing has a cast order; the cast call is skipped\n");
                MoveOnToStage(kFinaleStageDone);
                return;
            }
            PlaySpecialMusic();
            break;
        default:
            ExitWithError("DoStartFinale: bad stage #%d\n", finale_stage);
    }
    ClearPlayerButtons();
}

namespace
{
void FinaleTickerRoutine()
{
    KRI_ASSERT(game_state == kGameStateFinale);
    // Counted before the stage runs, so a stage's first tic sees 1.
    finale_count++;
    switch (finale_stage)
    {
        case kFinaleStageText:
            TickTextStage();
            break;
        case kFinaleStagePicture:
            TickPictureStage();
            break;
        case kFinaleStageBunny:
            TickBunnyStage();
            break;
        case kFinaleStageCast:
            TickCastStage();
            break;
        default:
            ExitWithError("FinaleTicker: bad finale_stage #%d\n", finale_stage);
    }
}

bool FinaleInputRoutine(const InputEvent &event)
{
    KRI_ASSERT(game_state == kGameStateFinale);
    if (event.type != kInputEventKeyDown)
        return false;
    if (finale_count <= kFinaleInputDelay)
        return false;
    // Leaving the key unused lets the caller offer it elsewhere.
    if (finale_stage == kFinaleStagePicture && current_finale->picture_wait_ == kFinaleWaitForever)
        return false;
    skip_finale = true;
    return true;
}
}  // namespace

bool BeginCastMember(int cast_number)
{
    const MapObjectDefinition *member = mapobject_definitions.FindCastMember(cast_number);
    if (member == nullptr)
        return false;
    cast_order = member;
    // Without a title of its own the member is shown under its definition's name.
    cast_title = !member->cast_title_.empty() ? ddf_languages.GetText(member->cast_title_.c_str())
                                              : member->name_.c_str();
    cast_attacking = false;
    cast_frames = 0;
    cast_on_melee = false;
    cast_death = false;
    // A cast member must have a chase state: it is the state it walks in, and the one it returns
    // to after each attack.
    KRI_ASSERT(cast_order->chase_state_);
    EnterCastState(cast_order->chase_state_);
    return true;
}

const SoundEffect *CastRangeAttackSound(const AttackDefinition *attack)
{
    KRI_ASSERT(attack);
    // The sound comes from wherever the style keeps it: the attack itself, the range attack of the
    // thing it spawns, or by default the sight sound of the thing in atk_mobj_. A missing link on
    // the way gives null.
    switch (attack->attack_style_)
    {
        case kAttackStyleShot:
            return attack->sound_;
        case kAttackStyleSkullFly:
        case kAttackStyleTracker:
            return attack->init_sound_;
        case kAttackStyleSpawner:
        {
            const MapObjectDefinition *spawned = attack->spawned_obj_;
            if (spawned == nullptr || spawned->range_attack_ == nullptr)
                return nullptr;
            return spawned->range_attack_->init_sound_;
        }
        default:
            return attack->atk_mobj_ != nullptr ? attack->atk_mobj_->sight_sound_ : nullptr;
    }
}

void BindFinaleSeams()
{
    screen_seams.finale_begin = FinaleBeginRoutine;
    screen_seams.finale_ticker = FinaleTickerRoutine;
    screen_seams.finale_input = FinaleInputRoutine;
}
