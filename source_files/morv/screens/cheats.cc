#include "morv/screens/cheats.h"

#include "ddf/language.h"
#include "ddf/level.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/system.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/game_settings.h"
#include "morv/flow/level_exits.h"
#include "morv/flow/test_plan.h"
#include "morv/rules/player.h"

void ChangeLevelByName(const char *name)
{
    if (name == nullptr || name[0] == 0)
        return;
    NewGameParameters params;
    params.skill_ = game_skill;
    params.deathmatch_ = deathmatch;
    params.map_ = FindMap(name);
    if (params.map_ == nullptr)
    {
        ConsoleMessage(2, "%s", ddf_languages.GetText("ImpossibleChange"));
        return;
    }
    KRI_ASSERT(MapExists(params.map_));
    KRI_ASSERT(params.map_->episode_);
    // The autopilot keeps its runs repeatable; otherwise the seed is the clock's.
    params.random_seed_ = ChooseNewGameSeed(static_cast<int64_t>(GetClockSeed()));
    params.SetLocalPlayerAndBots(total_bots);
    params.level_skip_ = true;
    DeferredNewGame(params);
    ConsoleMessage(2, "%s", ddf_languages.GetText("LevelChange"));
}
