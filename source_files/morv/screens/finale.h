// The finale shown before or after a level (text, movie, pictures, bunny scroller, cast
// call). FinaleBegin starts one with the game action to run once it ends; a finale with
// nothing to show sets that action at once and leaves the game state alone. The stages
// themselves, their ticker, drawer and input join with the finale screens; until then a
// finale with something to show only enters the finale state. Main thread only.

#pragma once

class FinaleDefinition;

enum FinaleStage : int
{
    kFinaleStageText = 0,
    kFinaleStageMovie = 1,
    kFinaleStagePicture = 2,
    kFinaleStageBunny = 3,
    kFinaleStageCast = 4,
    kFinaleStageDone = 5,
};

extern const FinaleDefinition *current_finale;
extern int finale_stage;        // FinaleStage
extern int finale_next_action;  // GameAction

// The first stage at or after `stage` that the finale has, or kFinaleStageDone.
int HasFinale(const FinaleDefinition *finale, int stage);
void FinaleBegin(const FinaleDefinition *finale, int next_action);
