// The test autopilot: reading a plan, running its steps, dumping the game.

#include "morv/core/console.h"
#include "morv/flow/test_plan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "ddf/level.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/checksum.h"
#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/controllers.h"
#include "morv/core/input.h"
#include "morv/core/random.h"
#include "morv/core/settings.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/level_exits.h"
#include "morv/level/level_records.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/rules/simulation_checksum.h"
#include "morv/world/map_object.h"

// Plays a scripted test from a text file, one step per line. LoadTestPlan checks every line with
// the reader from kPlanSteps and stores the words; RunTestPlanPass then calls the matching
// runners, pass after pass, until a runner returns false or the plan runs out. The position in the
// plan, the remaining wait and a key still to be released are kept in file-level variables between
// passes. Because the words were checked on loading, the runners convert them without testing
// again. WriteGameDump, used by the dump step, writes the game state as text with checksums.
bool test_plan_active = false;
// Stays 0 until a seed step runs, so a plan without one still starts its games from a fixed seed.
uint64_t test_plan_seed = 0;

namespace
{
constexpr int kPlanExitTics = 5;

// One read step: its kind and its words after the step name.
struct PlanStep
{
    // Index into kPlanSteps, valid for every stored step because LoadTestPlan stops on an unknown
    // name.
    int kind = 0;
    std::vector<std::string> words;
    int number = 0;  // the line number
};

// Kept after loading so that a runner can name the plan in its error messages.
std::string plan_path;
std::vector<PlanStep> plan_steps;
size_t next_step = 0;
// Passes still to wait. It is set by the tics step and by a key press, and counted down at the
// start of RunTestPlanPass.
int tics_left = 0;
// Code of the key to release in the next pass, or -1 for none; ReadKey accepts only codes from 0
// up, so the two cannot be confused.
int pending_key_up = -1;

// Accepts a word only if the number reaches its very end: "12" passes, "12a" does not. The empty
// word needs its own test, as strtoll stops right at its terminator.
bool ReadNumber(const std::string &word, long long *value)
{
    char *end = nullptr;
    *value = std::strtoll(word.c_str(), &end, 10);
    return !word.empty() && *end == 0;
}

// Rebuilds a text that was split at white space, from word `first` on. Several blanks in the plan
// therefore come back as a single space.
std::string JoinWords(const std::vector<std::string> &words, size_t first)
{
    std::string text;
    for (size_t i = first; i < words.size(); i++)
        text += (i > first ? " " : "") + words[i];
    return text;
}

void PostKey(int type, int code)
{
    PostInputEvent({type, code, 0});
}

// The level exits need a running level, so a plan that asks for one too early stops with its line
// number.
void RequireLevel(const PlanStep &step)
{
    if (game_state != kGameStateLevel || current_map == nullptr)
        ExitWithError("%s:%d: exit step outside a level\n", plan_path.c_str(), step.number);
}

// ---- The steps: a reader checks the words, a runner carries them out ----------------

bool ReadSeed(const std::vector<std::string> &w)
{
    long long value = 0;
    return w.size() == 1 && ReadNumber(w[0], &value) && value >= 0;
}
// A new game may already be waiting in defer_params with a seed chosen earlier, so that one is
// replaced as well. Later games get the value through ChooseNewGameSeed.
bool RunSeed(const PlanStep &step)
{
    test_plan_seed = std::strtoull(step.words[0].c_str(), nullptr, 10);
    if (defer_params != nullptr)
        defer_params->random_seed_ = test_plan_seed;
    return true;
}

bool ReadTics(const std::vector<std::string> &w)
{
    long long value = 0;
    // The upper bound keeps the value within int, which RunTics relies on when it uses atoi.
    return w.size() == 1 && ReadNumber(w[0], &value) && value >= 0 && value <= 100000000;
}
bool RunTics(const PlanStep &step)
{
    tics_left = std::atoi(step.words[0].c_str());
    // "tics 0" returns true and the next step runs in the same pass; any other count ends the
    // pass.
    return tics_left == 0;
}

// The key name may have several words, so everything after the first word is joined. Looking it up
// here makes a misspelt name fail on loading and not in the middle of a run.
bool ReadKey(const std::vector<std::string> &w)
{
    if (w.size() < 2 || (w[0] != "down" && w[0] != "up" && w[0] != "press"))
        return false;
    return KeyNameToCode(JoinWords(w, 1).c_str()) >= 0;
}
bool RunKey(const PlanStep &step)
{
    const int code = KeyNameToCode(JoinWords(step.words, 1).c_str());
    const std::string &how = step.words[0];
    PostKey(how == "up" ? kInputEventKeyUp : kInputEventKeyDown, code);
    // A press is spread over two passes, key down now and key up at the start of the next one, so
    // the game gets a pass in which the key is held. With tics_left at 1, the following step runs
    // right after the release.
    if (how == "press")
    {
        pending_key_up = code;
        tics_left = 1;
        return false;
    }
    return true;
}

bool ReadExit(const std::vector<std::string> &w)
{
    long long tag = 0;
    if (w.size() == 1)
        return w[0] == "normal" || w[0] == "secret";
    if (w[0] == "map")
        return w.size() == 2 || (w.size() == 3 && w[2] == "skip");
    return w[0] == "hub" && w.size() == 3 && ReadNumber(w[2], &tag);
}
// The last branch needs no test of its own: words that passed ReadExit and are none of the first
// three forms are "hub", a map name and a numeric tag. For "map", a third word can only be "skip",
// so the word count serves as the flag.
bool RunExit(const PlanStep &step)
{
    RequireLevel(step);
    const std::vector<std::string> &w = step.words;
    if (w[0] == "normal")
        ExitLevel(kPlanExitTics);
    else if (w[0] == "secret")
        ExitLevelSecret(kPlanExitTics);
    else if (w[0] == "map")
        ExitToLevel(w[1].c_str(), kPlanExitTics, w.size() == 3);
    else
        ExitToHub(w[1].c_str(), std::atoi(w[2].c_str()));
    return true;
}

// The path is a single word, so it cannot contain blanks.
bool ReadDump(const std::vector<std::string> &w)
{
    return w.size() == 1;
}
bool RunDump(const PlanStep &step)
{
    if (!WriteGameDump(step.words[0]))
        ExitWithError("%s:%d: cannot write the dump %s\n", plan_path.c_str(), step.number,
                      step.words[0].c_str());
    return true;
}

bool ReadQuit(const std::vector<std::string> &w)
{
    return w.empty();
}
// Returning false ends the pass, so no step after quit runs in the same pass.
bool RunQuit(const PlanStep &)
{
    app_state |= kApplicationQuit;
    return false;
}

bool ReadConsole(const std::vector<std::string> &w)
{
    return !w.empty();
}
// The joined line never contains '#', because LoadTestPlan cuts each line there.
bool RunConsole(const PlanStep &step)
{
    RunConsoleLine(JoinWords(step.words, 0).c_str());
    return true;
}

// The position of an entry in the table below is the kind stored in PlanStep, so reader, runner
// and name have to stay together in one entry.
struct PlanStepKind
{
    const char *name;
    bool (*read)(const std::vector<std::string> &words);
    bool (*run)(const PlanStep &step);  // false: the pass ends after this step
};

// Later steps join this table, one name each.
const PlanStepKind kPlanSteps[] = {
    {"seed", ReadSeed, RunSeed}, {"tics", ReadTics, RunTics}, {"key", ReadKey, RunKey},
    {"exit", ReadExit, RunExit}, {"dump", ReadDump, RunDump}, {"quit", ReadQuit, RunQuit},
    {"console", ReadConsole, RunConsole},
};

int FindStepKind(const std::string &name)
{
    for (int kind = 0; kind < static_cast<int>(sizeof(kPlanSteps) / sizeof(kPlanSteps[0]));
         kind++)
    {
        if (name == kPlanSteps[kind].name)
            return kind;
    }
    return -1;
}

// ---- The dump ----------------------------------------------------------------------

std::string StateLabel(const State *state)
{
    if (state == nullptr)
        return "none";
    // The subtraction gives an index only if the state lies inside ddf_states.
    const int index = static_cast<int>(state - ddf_states.data());
    // Walks back to the nearest labelled state. If state 12 has no label and state 10 is labelled
    // SPAWN, the result is "SPAWN+2"; without any label on the way it is "#12". State 0 is not
    // looked at.
    for (int first = index; first > 0; first--)
    {
        if (!ddf_states[first].label.empty())
            return ddf_states[first].label + "+" + std::to_string(index - first);
    }
    return "#" + std::to_string(index);
}

// The number printed is the object's place in the list, not a lasting identity, so one extra
// object shifts the numbers of those after it.
void DumpObjects(FILE *out)
{
    Adler32Sum sum;
    int index = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_, index++)
    {
        std::fprintf(out, "mobj %d %s pos %.3f %.3f %.3f angle %u state %s health %.3f "
                          "flags %08x %08x %08x\n",
                     index, mo->info_ != nullptr ? mo->info_->name_.c_str() : "none", mo->x, mo->y,
                     mo->z, mo->angle, StateLabel(mo->state_).c_str(), mo->health, mo->flags,
                     mo->extendedflags, mo->hyperflags);
        FeedMapObjectChecksum(sum, mo);
    }
    std::fprintf(out, "objects checksum %08x\n", sum.value);
}

void DumpPlayers(FILE *out)
{
    Adler32Sum sum;
    for (const Player *p : players)
    {
        if (p == nullptr)
            continue;
        std::fprintf(out, "player %d state %d health %.3f armour %.3f ammo", p->player_number_,
                     p->player_state_, p->health_, p->total_armour_);
        for (int i = 0; i < kTotalAmmunitionTypes; i++)
        {
            // Ammunition types with neither stock nor capacity are left out to keep the line
            // short.
            if (p->ammo_[i].num != 0 || p->ammo_[i].max != 0)
                std::fprintf(out, " %d:%d/%d", i, p->ammo_[i].num, p->ammo_[i].max);
        }
        std::fprintf(out, " weapons");
        for (const playerweapon_t &weapon : p->weapons_)
        {
            if (weapon.owned && weapon.info != nullptr)
                std::fprintf(out, " %s", weapon.info->name_.c_str());
        }
        const MapObject *const body = p->map_object_;
        if (body != nullptr)
            std::fprintf(out, " pos %.3f %.3f %.3f\n", body->x, body->y, body->z);
        else
            std::fprintf(out, " pos none\n");
        FeedPlayerChecksum(sum, *p);
    }
    std::fprintf(out, "players checksum %08x\n", sum.value);
}

void DumpSectors(FILE *out)
{
    Adler32Sum sum;
    for (int i = 0; i < total_level_sectors; i++)
    {
        const sector_t &sector = level_sectors[i];
        std::fprintf(out, "sector %d floor %.3f ceiling %.3f light %d special %d\n", i, sector.f_h,
                     sector.c_h, sector.props.lightlevel_i, sector.props.type);
        // The sector checksum takes the same four values as the printed line, in the same order.
        sum.FeedFloat(sector.f_h);
        sum.FeedFloat(sector.c_h);
        sum.FeedInt(static_cast<uint32_t>(sector.props.lightlevel_i));
        sum.FeedInt(static_cast<uint32_t>(sector.props.type));
    }
    std::fprintf(out, "sectors checksum %08x\n", sum.value);
}
}  // namespace

// Returns false when the file cannot be opened or when closing it fails. The close matters because
// buffered text may only reach the disk at that point.
bool WriteGameDump(const std::string &path)
{
    FILE *const out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    std::fprintf(out, "game_state %d\ngame_action %d\n", game_state, game_action);
    std::fprintf(out, "current_map %s\nskill %d\n",
                 current_map != nullptr ? current_map->name_.c_str() : "none", game_skill);
    std::fprintf(out, "next_map %s\n", next_map != nullptr ? next_map->name_.c_str() : "none");
    std::fprintf(out, "fast_monsters %d\nrespawn %d\n", level_game_flags.fast_monsters_ ? 1 : 0,
                 level_game_flags.respawn_ ? 1 : 0);
    std::fprintf(out, "level_time %d\nexit_time %d\n", level_time, exit_time);
    std::fprintf(out, "random_index %llu\n",
                 static_cast<unsigned long long>(GetGameRandomIndex()));
    std::fprintf(out, "console_player %d\ndisplay_player %d\n", console_player, display_player);
    DumpObjects(out);
    DumpPlayers(out);
    DumpSectors(out);
    std::fprintf(out, "simulation checksum %08x\n", ComputeSimulationChecksum());
    return std::fclose(out) == 0;
}

// Replaces any earlier plan and resets the run state, so a second plan starts at its first step
// with no wait or held key left over.
void LoadTestPlan(const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        ExitWithError("Cannot read the test plan %s\n", path.c_str());
    plan_path = path;
    plan_steps.clear();
    next_step = 0;
    tics_left = 0;
    pending_key_up = -1;
    std::string line;
    for (int number = 1; std::getline(file, line); number++)
    {
        // Without a '#', find returns npos and substr keeps the whole line. A line that is blank
        // or only a comment is skipped below but still counted, so messages give true line
        // numbers.
        const std::string text = line.substr(0, line.find('#'));
        std::istringstream words(text);
        std::string name;
        if (!(words >> name))
            continue;
        PlanStep step;
        step.number = number;
        for (std::string word; words >> word;)
            step.words.push_back(word);
        step.kind = FindStepKind(name);
        // The test for -1 has to come first, since the kind is used as an index right after it.
        if (step.kind < 0 || !kPlanSteps[step.kind].read(step.words))
            ExitWithError("%s:%d: cannot read the step '%s'\n", path.c_str(), number,
                          line.c_str());
        plan_steps.push_back(step);
    }
    test_plan_active = true;
    test_plan_seed = 0;
}

void StartTestPlanFromArguments()
{
    const std::string path = GetArgumentValue("testplan");
    if (path.empty())
        return;
    LoadTestPlan(path);
    // Set only when a plan was named on the command line; an ordinary start leaves it untouched.
    single_tics = true;
}

// The order matters: first the pending key release, then the wait, then new steps. A press thus
// ends one pass later, even though its own wait also runs out in that pass.
void RunTestPlanPass()
{
    if (!test_plan_active)
        return;
    if (pending_key_up >= 0)
    {
        PostKey(kInputEventKeyUp, pending_key_up);
        pending_key_up = -1;
    }
    // After "tics 3" the next two passes count down to 2 and 1 and return; the third reaches 0 and
    // goes on with the next step.
    if (tics_left > 0 && --tics_left > 0)
        return;
    while (next_step < plan_steps.size())
    {
        // The index moves on before the runner is called, so a step that ends the pass is not run
        // again in the next one.
        const PlanStep &step = plan_steps[next_step++];
        const PlanStepKind &kind = kPlanSteps[step.kind];
        if (!kind.run(step))
            return;
    }
    app_state |= kApplicationQuit;  // the plan has ended
}

// Under a plan the clock is ignored, so repeated runs begin with the same seed.
uint64_t ChooseNewGameSeed(int64_t clock_seed)
{
    return test_plan_active ? test_plan_seed : static_cast<uint64_t>(clock_seed);
}
