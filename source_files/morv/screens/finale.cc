// Starting a finale.

#include "morv/screens/finale.h"

#include "ddf/level.h"
#include "kri/message.h"
#include "morv/flow/game_flow.h"
#include "morv/screens/automap.h"

const FinaleDefinition *current_finale = nullptr;
int finale_stage = kFinaleStageDone;
int finale_next_action = kGameActionNothing;

int HasFinale(const FinaleDefinition *finale, int stage)
{
    if (stage == kFinaleStageDone)
        return kFinaleStageDone;
    if (stage > kFinaleStageDone)
        ExitWithError("Bad parameter passed to HasFinale().\n");
    const bool present[kFinaleStageDone] = {!finale->text_.empty(), !finale->movie_.empty(),
                                            !finale->pictures_.empty(), finale->bunny_,
                                            finale->cast_};
    for (int s = stage < 0 ? 0 : stage; s < kFinaleStageDone; s++)
    {
        if (present[s])
            return s;
    }
    return kFinaleStageDone;
}

void FinaleBegin(const FinaleDefinition *finale, int next_action)
{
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
    // The background, the text colour and the styles are set up here, and the first stage
    // started (DoStartFinale), with the finale screens.
    game_state = kGameStateFinale;
}
