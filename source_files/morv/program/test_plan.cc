// The test autopilot: reading a plan, running its steps, dumping the game.

#include "morv/program/test_plan.h"

#include <cctype>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "ddf/game.h"
#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/playlist.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/checksum.h"
#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/console.h"
#include "morv/core/controllers.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_backend_interface.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/hud_message_queue.h"
#include "morv/core/input.h"
#include "morv/core/random.h"
#include "morv/core/screen_flags.h"
#include "morv/core/screen_seams.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/data/renderer_seams.h"
#include "morv/flow/automap_state.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/savegame_mover_tables.h"
#include "morv/flow/savegame_references.h"
#include "morv/flow/savegame_trigger_tables.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/palette.h"
#include "morv/level/rts_records.h"
#include "morv/level/rts_seams.h"
#include "morv/movie/movie_state.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/player.h"
#include "morv/rules/player_weapons.h"
#include "morv/rules/sector_lights.h"
#include "morv/rules/simulation_checksum.h"
#include "morv/rules/sliding_doors.h"
#include "morv/rules/switches.h"
#include "morv/screens/finale.h"
#include "morv/screens/intermission.h"
#include "morv/sound/music_switch.h"
#include "morv/world/blockmap.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/slider_move.h"

namespace
{
// Reads a text plan of test steps and plays it back inside the running game, one call of
// RunTestPlanPass a pass. LoadTestPlan checks each line with the reader of its kind, so the
// runners convert words without checking them again. A runner returns true to let the next step
// run in the same pass and false to end the pass; tics_left and frames_left then hold the plan
// back. Two small queries tell the caller whether to draw a frame and whether to hold the tics.
// WriteGameDump prints the game's state as text with checksums, so that runs can be compared.
constexpr int kPlanExitTics = 5;

// One read step: its kind and its words after the step name.
struct PlanStep
{
    // Index into kPlanSteps; FindStepKind supplies it and LoadTestPlan refuses a negative one.
    int kind = 0;
    std::vector<std::string> words;
    int number = 0;  // the line number
    bool only_in_level = false;  // "inlevel": skipped unless a level is being played
};

std::string plan_path;
std::vector<PlanStep> plan_steps;
size_t next_step = 0;
// Counts passes, not tics: RunTestPlanPass lowers it by one each time, and the plan goes on in the
// pass that brings it to 0.
int tics_left = 0;
int frames_left = 0;  // frames drawn without a tic
int draw_every = 1;   // "drawevery": one frame drawn in this many tics
// The value -1 equals no level time, so the first tic that qualifies after a reset is drawn.
int last_drawn_level_time = -1;
int passes_without_level = 0;
bool draw_next_pass = false;  // a screenshot waits for the next frame
// The code of a key whose release is still owed after "key press"; -1 when none is, since valid
// codes start at 0.
int pending_key_up = -1;
FILE *timing_file = nullptr;
std::chrono::steady_clock::time_point last_pass_time;
bool has_last_pass_time = false;

// A word counts only when strtoll uses all of it, so "12x" and the empty word fail. A number too
// large for the type saturates, and an upper limit in the calling reader then refuses it.
bool ReadNumber(const std::string &word, long long *value)
{
    char *end = nullptr;
    *value = std::strtoll(word.c_str(), &end, 10);
    return !word.empty() && *end == 0;
}

// The isfinite test refuses "inf" and "nan", which strtod reads without complaint, and numbers
// that overflow to infinity.
bool ReadDecimal(const std::string &word, double *value)
{
    char *end = nullptr;
    *value = std::strtod(word.c_str(), &end);
    return !word.empty() && *end == 0 && std::isfinite(*value);
}

// Puts one space between words, whatever blanks the plan line had, because the line was split
// before it got here. With first at or past the end the result is empty.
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

// Runners that need players or map objects call this before touching them. It ends the program
// with the plan's line, whereas the "inlevel" prefix skips the step quietly.
void RequireLevel(const PlanStep &step, const char *what)
{
    if (game_state != kGameStateLevel || current_map == nullptr)
        ExitWithError("%s:%d: %s step outside a level\n", plan_path.c_str(), step.number, what);
}

// ---- The steps: a reader checks the words, a runner carries them out ----------------

bool ReadSeed(const std::vector<std::string> &w)
{
    long long value = 0;
    return w.size() == 1 && ReadNumber(w[0], &value) && value >= 0;
}
bool RunSeed(const PlanStep &step)
{
    test_plan_seed = std::strtoull(step.words[0].c_str(), nullptr, 10);
    // A new game that is already waiting carries a seed of its own, so that one is replaced as
    // well.
    if (defer_params != nullptr)
        defer_params->random_seed_ = test_plan_seed;
    return true;
}

bool ReadTics(const std::vector<std::string> &w)
{
    long long value = 0;
    // The upper limit keeps the number within int, which RunTics relies on when it converts with
    // atoi.
    return w.size() == 1 && ReadNumber(w[0], &value) && value >= 0 && value <= 100000000;
}
bool RunTics(const PlanStep &step)
{
    tics_left = std::atoi(step.words[0].c_str());
    // With 0 the next step runs at once. With 3 this pass ends, the next two only count down to 2
    // and 1, and the third reaches 0 and goes on with the plan.
    return tics_left == 0;
}

bool ReadKey(const std::vector<std::string> &w)
{
    if (w.size() < 2 || (w[0] != "down" && w[0] != "up" && w[0] != "press"))
        return false;
    // The name is everything after the first word, so key names with spaces work. An unknown name
    // is refused while the plan is read, not in the middle of a run.
    return KeyNameToCode(JoinWords(w, 1).c_str()) >= 0;
}
bool RunKey(const PlanStep &step)
{
    const int code = KeyNameToCode(JoinWords(step.words, 1).c_str());
    const std::string &how = step.words[0];
    PostKey(how == "up" ? kInputEventKeyUp : kInputEventKeyDown, code);
    if (how == "press")
    {
        // Ending the pass lets the game see the key held. The next pass posts the release first,
        // and as tics_left falls from 1 to 0 there, it also goes on with the following step.
        pending_key_up = code;
        tics_left = 1;
        return false;
    }
    return true;
}

// Accepts "normal", "secret", "map NAME", "map NAME skip" and "hub NAME TAG", where TAG must be a
// number. Whether the named level exists is not checked here.
bool ReadExit(const std::vector<std::string> &w)
{
    long long tag = 0;
    if (w.empty())
        return false;
    if (w.size() == 1)
        return w[0] == "normal" || w[0] == "secret";
    if (w[0] == "map")
        return w.size() == 2 || (w.size() == 3 && w[2] == "skip");
    return w[0] == "hub" && w.size() == 3 && ReadNumber(w[2], &tag);
}
bool RunExit(const PlanStep &step)
{
    RequireLevel(step, "exit");
    // ReadExit lets a third word through for "map" only when it is "skip", so the runner can test
    // the word count alone.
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

bool ReadDump(const std::vector<std::string> &w)
{
    return w.size() == 1;
}
// The dump is written at once, so what an earlier step merely deferred shows up only if the pass
// ended in between.
bool RunDump(const PlanStep &step)
{
    if (!WriteGameDump(step.words[0]))
        ExitWithError("%s:%d: cannot write the dump %s\n", plan_path.c_str(), step.number,
                      step.words[0].c_str());
    return true;
}

bool ReadNoWords(const std::vector<std::string> &w)
{
    return w.empty();
}
bool RunQuit(const PlanStep &)
{
    // Sets the bit and no more: the main loop leaves when it next tests it. Returning false keeps
    // the steps behind this one from running in the meantime.
    app_state |= kApplicationQuit;
    return false;
}

// message TEXT and important TEXT: a HUD message and the important message, as the
// console's message types 1 and 2 give them.
bool ReadMessage(const std::vector<std::string> &w)
{
    return !w.empty();
}
bool RunMessage(const PlanStep &step)
{
    AddHudMessage(JoinWords(step.words, 0));
    return true;
}
bool RunImportantMessage(const PlanStep &step)
{
    SetImportantMessage(JoinWords(step.words, 0));
    return true;
}

// player health N | armour TYPE N | ammo TYPE NUM MAX | key N | weapon NAME | cheat BITS |
// inventory N COUNT | counts KILLS ITEMS SECRETS: changes the console player's record
// (test-only).
struct PlayerChange
{
    const char *what;
    size_t numbers;  // the numbers after the word (weapon: a name instead)
};
const PlayerChange kPlayerChanges[] = {
    {"health", 1}, {"armour", 2}, {"ammo", 3},      {"key", 1},
    {"weapon", 0}, {"cheat", 1},  {"inventory", 2}, {"counts", 3},
};

bool ReadPlayer(const std::vector<std::string> &w)
{
    if (w.empty())
        return false;
    for (const PlayerChange &change : kPlayerChanges)
    {
        if (w[0] != change.what)
            continue;
        // Zero marks the weapon row, whose single word is a name. The name is looked up only when
        // the step runs.
        if (change.numbers == 0)
            return w.size() == 2;
        if (w.size() != change.numbers + 1)
            return false;
        long long value = 0;
        // This general limit keeps atoi within range; the type numbers get their tighter check
        // from check_range in RunPlayer.
        for (size_t i = 1; i < w.size(); i++)
            if (!ReadNumber(w[i], &value) || value < 0 || value > 1000000)
                return false;
        return true;
    }
    return false;
}
bool RunPlayer(const PlanStep &step)
{
    RequireLevel(step, "player");
    Player *player = players[console_player];
    const std::vector<std::string> &w = step.words;
    auto number = [&w](size_t i) { return std::atoi(w[i].c_str()); };
    // Plans count types from 1 and the arrays from 0, so "ammo 1 50 200" changes ammo_[0]. A
    // number outside 1 to most ends the program before it can be used as an index.
    auto check_range = [&](int value, int most)
    {
        if (value < 1 || value > most)
            ExitWithError("%s:%d: player %s out of range\n", plan_path.c_str(), step.number,
                          w[0].c_str());
        return value - 1;
    };
    if (w[0] == "health")
    {
        // The player and its body each hold the health, so both are written; a player without a
        // body has only the first.
        player->health_ = static_cast<float>(number(1));
        if (player->map_object_ != nullptr)
            player->map_object_->health = player->health_;
    }
    else if (w[0] == "armour")
    {
        player->armours_[check_range(number(1), kTotalArmourTypes)] = static_cast<float>(number(2));
        // The total is kept apart from the single armour values, so it has to be refreshed after a
        // direct write to one of them.
        UpdateTotalArmour(player);
    }
    else if (w[0] == "ammo")
    {
        playerammo_t &ammo = player->ammo_[check_range(number(1), kTotalAmmunitionTypes)];
        // Both numbers are stored as given; the amount is not held down to the maximum.
        ammo.num = number(2);
        ammo.max = number(3);
    }
    else if (w[0] == "key")
        player->cards_ |= 1 << check_range(number(1), 16);
    else if (w[0] == "cheat")
        player->cheats_ |= number(1);
    else if (w[0] == "inventory")
        player->inventory_[check_range(number(1), kTotalInventoryTypes)].num = number(2);
    else if (w[0] == "counts")
    {
        player->kill_count_ = number(1);
        player->item_count_ = number(2);
        player->secret_count_ = number(3);
    }
    else
    {
        const WeaponDefinition *weapon = ddf_weapons.FindByName(w[1].c_str());
        if (weapon == nullptr)
            ExitWithError("%s:%d: no weapon %s\n", plan_path.c_str(), step.number, w[1].c_str());
        // The set of owned weapons changes here, so the record of available ones is brought up to
        // date right after.
        AddWeapon(player, weapon, nullptr);
        UpdateAvailableWeapons(player);
    }
    return true;
}

// The words are X Y ANGLE, X Y Z ANGLE or X Y Z ANGLE PITCH. The count alone tells them apart, so
// a pitch cannot be given without a Z.
bool ReadCamera(const std::vector<std::string> &w)
{
    double value = 0;
    if (w.size() < 3 || w.size() > 5)
        return false;
    for (const std::string &word : w)
    {
        if (!ReadDecimal(word, &value))
            return false;
    }
    return true;
}
// Degrees to a BAM angle, any number of turns.
BAMAngle DegreesToBAM(double degrees)
{
    // Subtracting the floor leaves a fraction of a turn for negative angles too: 90 gives 0.25 and
    // 0x40000000, -90 gives 0.75 and 0xC0000000. The mask turns 2^32, reached when a tiny negative
    // angle rounds up to a whole turn, into 0.
    const double turns = degrees / 360.0 - std::floor(degrees / 360.0);
    return static_cast<BAMAngle>(static_cast<uint64_t>(turns * 4294967296.0) & 0xFFFFFFFFu);
}
bool RunCamera(const PlanStep &step)
{
    RequireLevel(step, "camera");
    // The body moved is that of the display player, which need not be the console player. A
    // negative display_player is caught before it can index the array.
    const Player *const player = display_player >= 0 ? players[display_player] : nullptr;
    MapObject *const body = player != nullptr ? player->map_object_ : nullptr;
    if (body == nullptr)
        ExitWithError("%s:%d: camera step without a display player\n", plan_path.c_str(),
                      step.number);
    const std::vector<std::string> &w = step.words;
    const float x = std::strtof(w[0].c_str(), nullptr);
    const float y = std::strtof(w[1].c_str(), nullptr);
    const bool has_z = w.size() >= 4;
    const double angle = std::strtod(w[has_z ? 3 : 2].c_str(), nullptr);
    const double pitch = w.size() == 5 ? std::strtod(w[4].c_str(), nullptr) : 0;
    const sector_t *const sector = FindSubsectorAtPoint(x, y)->sector;
    // Z is the eye: the body stands view_z_ below it.
    const float eye = has_z ? std::strtof(w[2].c_str(), nullptr) : sector->f_h + player->view_z_;
    // With Z 100 and a view_z_ of 40 the body is placed at 60. Without Z the eye is view_z_ above
    // the sector's floor, so the body lands on the floor itself.
    RepositionThing(body, x, y, eye - player->view_z_);
    // Both heights come from the sector alone; extrafloors at this point are not taken into
    // account.
    body->floorz = sector->f_h;
    body->ceilingz = sector->c_h;
    body->angle = DegreesToBAM(angle);
    body->vertangle = DegreesToBAM(pitch);
    // Old and new values are made equal, so anything that blends between them shows no glide from
    // the former place.
    body->old_x = body->x;
    body->old_y = body->y;
    body->old_z = body->z;
    body->old_angle = body->angle;
    return true;
}

bool ReadDamage(const std::vector<std::string> &w)
{
    long long value = 0;
    return w.size() == 2 && ReadNumber(w[1], &value) && value >= 1 && value <= 1000000;
}
// An unknown thing name is fatal, but a known kind with nothing alive in the level simply does no
// damage.
bool RunDamage(const PlanStep &step)
{
    RequireLevel(step, "damage");
    const MapObjectDefinition *const kind = mapobject_definitions.FindByName(step.words[0].c_str(), true);
    if (kind == nullptr)
        ExitWithError("%s:%d: no thing %s\n", plan_path.c_str(), step.number, step.words[0].c_str());
    // Gathered first: a death may add objects (drops) to the list while it is walked.
    std::vector<MapObject *> targets;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        // Definitions are compared by pointer, so only things of exactly this kind are taken, and
        // those already dead or removed are left out.
        if (!mo->IsRemoved() && mo->health > 0 && mo->info_ == kind)
            targets.push_back(mo);
    }
    const float amount = static_cast<float>(std::atoi(step.words[1].c_str()));
    for (MapObject *mo : targets)
        DamageMapObject(mo, nullptr, nullptr, amount, nullptr, false);
    return true;
}

bool ReadFrames(const std::vector<std::string> &w)
{
    long long value = 0;
    // Shared by "frames" and "drawevery"; for the latter the lower limit of 1 matters, as
    // draw_every is used as a divisor.
    return w.size() == 1 && ReadNumber(w[0], &value) && value >= 1 && value <= 100000000;
}
bool RunFrames(const PlanStep &step)
{
    frames_left = std::atoi(step.words[0].c_str());
    return false;
}

bool RunDrawEvery(const PlanStep &step)
{
    draw_every = std::atoi(step.words[0].c_str());
    // Both counters start afresh, so a level time drawn under the former setting does not count as
    // drawn, and outside a level the next pass asked about is drawn.
    last_drawn_level_time = -1;
    passes_without_level = 0;
    return true;
}

bool ReadOneWord(const std::vector<std::string> &w)
{
    return w.size() == 1;
}
bool RunScreenshot(const PlanStep &step)
{
    // Overrides "drawevery" for one pass; without it the frame could be skipped and the callback
    // left waiting for a later one.
    draw_next_pass = true;
    // The path and the plan position are copied into strings that the callback captures by value,
    // since it runs when the frame is finished and this function has returned.
    const std::string path = step.words[0];
    const std::string where = plan_path + ":" + std::to_string(step.number);
    render_backend->OnFrameFinished(
        [path, where]()
        {
            if (!WriteScreenshotFile(path))
                ExitWithError("%s: cannot write the screenshot %s\n", where.c_str(), path.c_str());
        });
    return false;  // the frame of this pass is the one captured
}

bool RunTiming(const PlanStep &step)
{
    // A later timing step closes the former file and goes on in a new one; the same path twice
    // starts that file again from empty.
    if (timing_file != nullptr)
        std::fclose(timing_file);
    timing_file = std::fopen(step.words[0].c_str(), "w");
    if (timing_file == nullptr)
        ExitWithError("%s:%d: cannot write the timing file %s\n", plan_path.c_str(), step.number,
                      step.words[0].c_str());
    // Makes the next pass only note the time, so the first line written does not include the time
    // before the file was opened.
    has_last_pass_time = false;
    return true;
}

bool ReadClearColour(const std::vector<std::string> &w)
{
    if (w.size() != 1 || w[0].size() != 6)
        return false;
    for (const char c : w[0])
    {
        // The cast is needed because isxdigit is undefined for a negative char, which a byte above
        // 127 can be.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}
bool RunClearColour(const PlanStep &step)
{
    // The six digits move up by one byte and the lowest byte is filled: "ff8000" becomes
    // 0xFF8000FF.
    frame_clear_colour = (std::strtoul(step.words[0].c_str(), nullptr, 16) << 8) | 0xFF;
    return true;
}

// One line a frame: the time since the previous frame in microseconds.
void RecordFrameTime()
{
    if (timing_file == nullptr)
        return;
    // A steady clock is not moved by changes to the system time, so no difference between two
    // passes comes out negative.
    const auto now = std::chrono::steady_clock::now();
    if (has_last_pass_time)
    {
        const long long micro =
            std::chrono::duration_cast<std::chrono::microseconds>(now - last_pass_time).count();
        std::fprintf(timing_file, "%lld\n", micro);
    }
    last_pass_time = now;
    has_last_pass_time = true;
}

bool ReadConsole(const std::vector<std::string> &w)
{
    return !w.empty();
}
bool RunConsole(const PlanStep &step)
{
    // The words were split at blanks and joined again, so several blanks in a row reach the
    // console as one.
    RunConsoleLine(JoinWords(step.words, 0).c_str());
    return true;
}

// save SLOT "DESCRIPTION" and load SLOT: the deferred save and load, carried out by the
// game actions of this pass before the next step runs.
bool ReadSave(const std::vector<std::string> &w)
{
    long long slot = 0;
    // The slot must be a number and at least one word has to follow; the slot's range is not
    // checked here.
    return w.size() >= 2 && ReadNumber(w[0], &slot);
}
bool RunSave(const PlanStep &step)
{
    std::string description = JoinWords(step.words, 1);
    // Splitting the line left the quotes on the outer words. They go only as a pair, and the size
    // test keeps a lone quote mark from counting as both.
    if (description.size() >= 2 && description.front() == '"' && description.back() == '"')
        description = description.substr(1, description.size() - 2);
    DeferredSaveGame(std::atoi(step.words[0].c_str()), description.c_str());
    // As a load of this save keys them (savegame_game.cc).
    KeyNonGameRandom(GetGameRandomIndex());
    return false;
}
// Keys the non-game random numbers just as a save step does, but writes no save, so a run without
// the save can be brought into line with one that has it.
bool RunRekey(const PlanStep &)
{
    KeyNonGameRandom(GetGameRandomIndex());
    return true;
}
bool ReadLoad(const std::vector<std::string> &w)
{
    long long slot = 0;
    return w.size() == 1 && ReadNumber(w[0], &slot);
}
bool RunLoad(const PlanStep &step)
{
    DeferredLoadGame(std::atoi(step.words[0].c_str()));
    return false;
}

struct PlanStepKind
{
    const char *name;
    // Runs while the plan is loaded. It has to refuse whatever the runner beside it could not
    // convert or index, because the runner does not look again.
    bool (*read)(const std::vector<std::string> &words);
    bool (*run)(const PlanStep &step);  // false: the pass ends after this step
};

// Later steps join this table, one name each.
const PlanStepKind kPlanSteps[] = {
    {"seed", ReadSeed, RunSeed},
    {"tics", ReadTics, RunTics},
    {"key", ReadKey, RunKey},
    {"exit", ReadExit, RunExit},
    {"dump", ReadDump, RunDump},
    {"quit", ReadNoWords, RunQuit},
    {"message", ReadMessage, RunMessage},
    {"important", ReadMessage, RunImportantMessage},
    {"player", ReadPlayer, RunPlayer},
    {"camera", ReadCamera, RunCamera},
    {"damage", ReadDamage, RunDamage},
    {"frames", ReadFrames, RunFrames},
    {"drawevery", ReadFrames, RunDrawEvery},
    {"screenshot", ReadOneWord, RunScreenshot},
    {"timing", ReadOneWord, RunTiming},
    {"clearcolour", ReadClearColour, RunClearColour},
    {"console", ReadConsole, RunConsole},
    {"save", ReadSave, RunSave},
    {"load", ReadLoad, RunLoad},
    {"rekey", ReadNoWords, RunRekey},
};

// Names are compared exactly, including case. An empty name matches nothing, which is how
// "inlevel" with no step behind it ends up as an error.
int FindStepKind(const std::string &name)
{
    for (int kind = 0; kind < static_cast<int>(sizeof(kPlanSteps) / sizeof(kPlanSteps[0])); kind++)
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
    // The subtraction gives an index only for a state that lies inside ddf_states, so a pointer
    // from elsewhere must not be passed in.
    const int index = static_cast<int>(state - ddf_states.data());
    for (int first = index; first > 0; first--)
    {
        // The nearest label at or before the state names it, with the distance behind: state 105
        // after a label at 103 prints as that label and "+2". With no label down to index 1 the
        // result is "#105".
        if (!ddf_states[first].label.empty())
            return ddf_states[first].label + "+" + std::to_string(index - first);
    }
    return "#" + std::to_string(index);
}

void DumpObjects(FILE *out)
{
    Adler32Sum sum;
    int index = 0;
    // The printed number is the place in the list at this moment, so an object added or removed
    // further ahead shifts the numbers behind it.
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_, index++)
    {
        std::fprintf(out,
                     "mobj %d %s pos %.3f %.3f %.3f angle %u state %s health %.3f "
                     "flags %08x %08x %08x\n",
                     index, mo->info_ != nullptr ? mo->info_->name_.c_str() : "none", mo->x, mo->y,
                     mo->z, mo->angle, StateLabel(mo->state_).c_str(), mo->health, mo->flags,
                     mo->extendedflags, mo->hyperflags);
        // Fed from the object itself and not from the line above, whose numbers are rounded to
        // three decimals.
        FeedMapObjectChecksum(sum, mo);
    }
    std::fprintf(out, "objects checksum %08x\n", sum.value);
}

// A bot's task and its leader's slot (-1 for none).
void DumpBot(FILE *out, const Player &p)
{
    // The cast has no check behind it, so the caller must know that the player is a bot;
    // DumpPlayers tests the bot flag first.
    const BotPlayer *bot = static_cast<const BotPlayer *>(p.build_data_);
    const MapObject *leader = p.map_object_ != nullptr ? p.map_object_->supportobj : nullptr;
    const int leader_slot =
        leader != nullptr && leader->player_ != nullptr ? leader->player_->player_number_ : -1;
    std::fprintf(out, "bot %d task %d leader %d\n", p.player_number_,
                 bot != nullptr ? bot->task_ : -1, leader_slot);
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
            // Types with neither rounds nor a maximum are left out. The index counts from 0, one
            // less than the number a "player ammo" step uses.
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
        // The cheat bits (god mode 2, no clipping 1) for the cheat code checks.
        std::fprintf(out, "player_cheats %d %d\n", p->player_number_, p->cheats_);
        std::fprintf(out, "player_scores %d frags %d totalfrags %d kills %d items %d flags %d name %s\n",
                     p->player_number_, p->frags_, p->total_frags_, p->kill_count_, p->item_count_,
                     p->player_flags_, p->player_name_);
        if (p->player_flags_ & kPlayerFlagBot)
            DumpBot(out, *p);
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
        // The heights go in unrounded, so a change too small for three decimals alters the
        // checksum while the printed line stays the same.
        sum.FeedFloat(sector.f_h);
        sum.FeedFloat(sector.c_h);
        sum.FeedInt(static_cast<uint32_t>(sector.props.lightlevel_i));
        sum.FeedInt(static_cast<uint32_t>(sector.props.type));
    }
    std::fprintf(out, "sectors checksum %08x\n", sum.value);
}
// A group of dump lines closed by the checksum of their text.
class DumpGroup
{
public:
    // Only the pointers are kept, so the file must stay open and the name must live until the
    // group ends; the callers pass string literals.
    DumpGroup(FILE *out, const char *name) : out_(out), name_(name) {}
    // Writing the checksum here is why each group sits in braces of its own: the closing brace
    // puts this line ahead of the next group's first one.
    ~DumpGroup() { std::fprintf(out_, "%s checksum %08x\n", name_, sum_.value); }
    // The format counts as argument 2 because the hidden object pointer of a member function is
    // argument 1.
    void Line(const char *format, ...) KRI_PRINTF_FORMAT(2, 3)
    {
        char text[1024];
        va_list arguments;
        va_start(arguments, format);
        // Text beyond 1023 characters is cut. The file and the checksum both get the cut text, so
        // they still agree with each other.
        std::vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
        std::fprintf(out_, "%s\n", text);
        sum_.FeedCString(text);
    }

private:
    FILE *out_;
    const char *name_;
    Adler32Sum sum_;
};

// A savegame reference stands in for the pointer, whose value could differ between two runs that
// are otherwise alike.
std::string ImageText(const Image *image)
{
    return image != nullptr ? SV_ImageReference(image) : "none";
}

std::string SurfaceText(const surface_t &surface)
{
    char text[256];
    // Holds at most 255 characters; a very long image reference would push the numbers out at the
    // end.
    std::snprintf(text, sizeof(text), "%s off %.3f %.3f scroll %.3f %.3f",
                  ImageText(surface.image).c_str(), surface.offset[0], surface.offset[1],
                  surface.scroll[0], surface.scroll[1]);
    return text;
}

// Spares the dump lines a null test: a line without a type prints 0.
int TypeNumber(const LineType *type)
{
    return type != nullptr ? type->number_ : 0;
}

void DumpLevelRecords(FILE *out)
{
    {
        DumpGroup group(out, "lines");
        for (int i = 0; i < total_level_lines; i++)
        {
            // The slider pointer is reduced to 0 or 1 here; the values of the movement itself are
            // in the "sliders" group of DumpSpecials.
            const line_t &line = level_lines[i];
            group.Line("line %d flags %08x tag %d count %d special %d door %d slider %d", i,
                       line.flags, line.tag, line.count, TypeNumber(line.special),
                       TypeNumber(line.slide_door), line.slider_move != nullptr ? 1 : 0);
        }
    }
    {
        DumpGroup group(out, "sides");
        for (int i = 0; i < total_level_sides; i++)
        {
            const side_t &side = level_sides[i];
            group.Line("side %d top %s mid %s bottom %s", i, SurfaceText(side.top).c_str(),
                       SurfaceText(side.middle).c_str(), SurfaceText(side.bottom).c_str());
        }
    }
    {
        DumpGroup group(out, "extrafloors");
        for (int i = 0; i < total_level_extrafloors; i++)
        {
            // A missing sector or line prints as -1, which cannot be mistaken for an index.
            const extrafloor_t &ef = level_extrafloors[i];
            group.Line("extrafloor %d sector %d top %.3f bottom %.3f line %d", i,
                       ef.sector != nullptr ? SV_SectorIndex(ef.sector) : -1, ef.top_h,
                       ef.bottom_h, ef.ef_line != nullptr ? SV_LineIndex(ef.ef_line) : -1);
        }
    }
}

// Each list is printed in its own order, and the checksum depends on that order. Two runs with the
// same movers in a different sequence therefore give different checksums.
void DumpSpecials(FILE *out)
{
    {
        DumpGroup group(out, "movers");
        for (const plane_move_t *mover : ActivePlanes())
            group.Line("mover %s sector %d %s dest %.3f speed %.3f direction %d waited %d",
                       SV_MoverTypeReference(mover->type).c_str(), SV_SectorIndex(mover->sector),
                       mover->is_ceiling ? "ceiling" : "floor", mover->destheight, mover->speed,
                       mover->direction, mover->waited);
    }
    {
        // The last value tells whether the line points back at this very slider: 0 means that
        // there is no line, or that its slider_move is null or another slider.
        DumpGroup group(out, "sliders");
        for (const slider_move_t *slider : ActiveSliders())
            group.Line("slider %s line %d opening %.3f direction %d waited %d linked %d",
                       SV_SliderReference(slider->info).c_str(),
                       slider->line != nullptr ? SV_LineIndex(slider->line) : -1, slider->opening,
                       slider->direction, slider->waited,
                       slider->line != nullptr && slider->line->slider_move == slider ? 1 : 0);
    }
    {
        DumpGroup group(out, "lights");
        for (const light_t &light : active_lights)
            group.Line("light %s sector %d count %d min %d max %d direction %d",
                       SV_LightTypeReference(light.type).c_str(),
                       light.sector != nullptr ? SV_SectorIndex(light.sector) : -1, light.count,
                       light.minlight, light.maxlight, light.direction);
    }
    {
        DumpGroup group(out, "buttons");
        for (const button_t *button : ButtonList())
            group.Line("button line %d where %d image %s timer %d",
                       button->line != nullptr ? SV_LineIndex(button->line) : -1, button->where,
                       ImageText(button->bimage).c_str(), button->btimer);
    }
    {
        DumpGroup group(out, "itemqueue");
        for (const iteminque_t *entry = item_respawn_queue; entry != nullptr; entry = entry->next)
        {
            const spawnpoint_t &point = entry->spawnpoint;
            group.Line("item %s at %.3f %.3f %.3f tid %d tag %d time %d",
                       point.info != nullptr ? point.info->name_.c_str() : "none", point.x,
                       point.y, point.z, point.tid, point.tag, entry->time);
        }
    }
}

// The scripts with their savegame references, then the live triggers in list order with
// the fields a savegame keeps.
void DumpTriggerScripts(FILE *out)
{
    Adler32Sum sum;
    for (const RadScript *script = rts_scripts; script != nullptr; script = script->next)
    {
        // A script without a map name is listed as "unread" and no savegame reference is asked
        // for.
        const std::string reference =
            script->map_name != nullptr ? SV_ScriptReference(script) : "unread";
        std::fprintf(out, "rts script %s\n", reference.c_str());
        sum.FeedCString(reference.c_str());
    }
    int index = 0;
    for (const rad_trigger_t *t = active_triggers; t != nullptr; t = t->next, index++)
    {
        const int state = SV_TriggerStatePosition(t);
        const std::string reference = SV_ScriptReference(t->info);
        std::fprintf(out,
                     "rts trigger %d %s disabled %d activated %d players %d repeats %d delay %d "
                     "state %d wait %d tip %d menu_style %s menu_result %d wud %d/%d\n",
                     index, reference.c_str(), t->disabled, t->activated, t->acti_players,
                     t->repeats_left, t->repeat_delay, state, t->wait_tics, t->tip_slot,
                     t->menu_style_name != nullptr ? t->menu_style_name : "none", t->menu_result,
                     t->wud_tag, t->wud_count);
        // The checksum covers the reference and the numbers; the index and the menu style appear
        // only in the printed line.
        sum.FeedCString(reference.c_str());
        for (const int32_t value : {int32_t{t->disabled}, int32_t{t->activated}, t->acti_players,
                                    t->repeats_left, t->repeat_delay, int32_t{state}, t->wait_tics,
                                    t->tip_slot, t->menu_result, t->wud_tag, t->wud_count})
            sum.FeedInt(static_cast<uint32_t>(value));
    }
    for (const drawtip_t &slot : tip_slots)
    {
        // Slots with a negative delay are left out of the text and the checksum alike.
        if (slot.delay < 0)
            continue;
        std::fprintf(out,
                     "rts tip %d delay %d text %s graphic %d x %.3f y %.3f left %d trans %.4f "
                     "fade %d/%.4f color %08x scale %.3f\n",
                     slot.p.slot_num, slot.delay, slot.tip_text != nullptr ? slot.tip_text : "-",
                     slot.tip_graphic != nullptr ? 1 : 0, slot.p.x_pos, slot.p.y_pos,
                     slot.p.left_just, slot.p.translucency, slot.fade_time, slot.fade_target,
                     slot.color, slot.scale);
        // Only the slot number and the delay count here, so a change in a tip's text, place or
        // colour shows in the line above but not in the checksum.
        sum.FeedInt(static_cast<uint32_t>(slot.p.slot_num));
        sum.FeedInt(static_cast<uint32_t>(slot.delay));
    }
    // The menu's lines come before the checksum line but are not part of it, so they have to be
    // compared as text.
    std::fprintf(out, "rts menu %d title %s options %d current %d\n", rts_menu_active ? 1 : 0,
                 TriggerMenuTitle() != nullptr ? TriggerMenuTitle() : "-", TriggerMenuOptionCount(),
                 TriggerMenuCurrent());
    for (int i = 0; i < TriggerMenuOptionCount(); i++)
        std::fprintf(out, "rts menu option %d [%s]\n", i, TriggerMenuOption(i));
    std::fprintf(out, "rts checksum %08x\n", sum.value);
}
// The intermission's phase, steps and shown values, the world map's marks, and the finale's
// stage with the cast member.
void DumpIntermissionAndFinale(FILE *out)
{
    std::fprintf(out,
                 "intermission_state phase %d mode %d tics %d countdown %d pointer %d "
                 "single_step %d coop_step %d deathmatch_step %d pause %d camera %d\n",
                 intermission_phase, intermission_mode, intermission_tics, phase_countdown,
                 pointer_visible ? 1 : 0, single_stats_step, coop_stats_step, deathmatch_stats_step,
                 stats_pause, intermission_camera != nullptr ? 1 : 0);
    std::fprintf(
        out, "intermission_shown kills %d items %d secrets %d time %d par %d frag_columns %d\n",
        shown_kills[0], shown_items[0], shown_secrets[0], shown_time, shown_par, show_frag_columns);
    std::fprintf(
        out, "intermission_totals kills %d items %d secrets %d par %d level %s\n",
        intermission_stats.kills_total, intermission_stats.items_total,
        intermission_stats.secrets_total, intermission_stats.par_time,
        intermission_stats.level_name.empty() ? "-" : intermission_stats.level_name.c_str());
    // The shown values and deathmatch rows are read by rank, not by player number; ranked_players
    // tells which player holds the rank. The player lines below carry the records' own counts.
    for (int rank = 0; rank < kIntermissionRankedPlayers; rank++)
        std::fprintf(out,
                     "intermission_rank %d player %d kills %d items %d secrets %d frags %d "
                     "total_frags %d deathmatch_frags %d deathmatch_totals %d\n",
                     rank, ranked_players[rank], shown_kills[rank], shown_items[rank],
                     shown_secrets[rank], shown_frags[rank], shown_total_frags[rank],
                     deathmatch_frags[rank], deathmatch_totals[rank]);
    for (const Player *p : players)
    {
        if (p != nullptr)
            std::fprintf(out,
                         "intermission_player %d kills %d items %d secrets %d frags %d "
                         "total_frags %d tics %d\n",
                         p->player_number_, p->kill_count_, p->item_count_, p->secret_count_,
                         p->frags_, p->total_frags_, p->level_tics_);
    }
    for (const WorldMapPosition &position : intermission_map.positions)
        std::fprintf(out, "intermission_position %s done %d\n", position.definition->name_.c_str(),
                     position.done ? 1 : 0);
    std::fprintf(out,
                 "finale_state stage %d count %d skip %d picture %d bunny_end %d next_action %d\n",
                 finale_stage, finale_count, skip_finale ? 1 : 0, picture_number, bunny_end_stage,
                 finale_next_action);
    std::fprintf(
        out,
        "finale_cast member %s state %d state_tics %d tics %d frames %d death %d attacking %d "
        "melee %d\n",
        cast_order != nullptr ? cast_order->name_.c_str() : "-",
        cast_state != nullptr ? static_cast<int>(cast_state - ddf_states.data()) : 0,
        cast_state != nullptr ? cast_state->tics : 0, cast_tics, cast_frames, cast_death ? 1 : 0,
        cast_attacking ? 1 : 0, cast_on_melee ? 1 : 0);
    // The text stage's text, line feeds written as \n.
    std::string text = finale_text != nullptr ? finale_text : "";
    // Keeps the text on one dump line. The search goes on two characters further because each
    // replacement is two long, the backslash and the "n".
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\\n");
    std::fprintf(out, "finale_text %s\n", text.c_str());
}

// The playlist entry the music player plays and the music it names.
void DumpMusic(FILE *out)
{
    const int entry = CurrentMusicEntry();
    // An entry number that no playlist entry has is still printed, with "-" for the music.
    const PlaylistEntry *playing = ddf_playlists.FindByNumber(entry);
    std::fprintf(out, "music entry %d info %s\n", entry,
                 playing != nullptr ? playing->info_.c_str() : "-");
}
}  // namespace

// Overwrites an existing file and writes the parts in a fixed order, so two dumps can be compared
// line by line. Missing maps are printed as "none", which allows a dump outside a level.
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
    std::fprintf(out, "no_monsters %d\nitem_respawn %d\nteam_damage %d\n",
                 level_game_flags.no_monsters_ ? 1 : 0, level_game_flags.item_respawn_ ? 1 : 0,
                 level_game_flags.team_damage_ ? 1 : 0);
    std::fprintf(out, "deathmatch %d\ntotal_players %d\n", deathmatch, total_players);
    std::fprintf(out, "level_time %d\nexit_time %d\n", level_time, exit_time);
    std::fprintf(out, "random_index %llu\n", static_cast<unsigned long long>(GetGameRandomIndex()));
    std::fprintf(out, "console_player %d\ndisplay_player %d\n", console_player, display_player);
    std::fprintf(out, "palette_effect %d\nmusic %d\n", current_palette_effect, CurrentMusicEntry());
    const MovieQuad quad = CurrentMovieQuad();
    std::fprintf(out,
                 "movie playing %d time %.3f sound %d skip %.3f quad %.0f %.0f %.0f %.0f "
                 "console %d menu %d\n",
                 playing_movie ? 1 : 0, MovieTime(), MovieHasSound() ? 1 : 0, MovieSkipHoldTime(),
                 quad.x1, quad.y1, quad.x2, quad.y2, console_visible ? 1 : 0, menu_active ? 1 : 0);
    std::fprintf(out, "frame units %d walls %d planes %d things %d\n",
                 frame_statistics.draw_render_units, frame_statistics.draw_walls,
                 frame_statistics.draw_planes, frame_statistics.draw_things);
    std::fprintf(out, "view window %d %d %d %d widen %.5f slopes %.5f %.5f eye %.3f %.3f %.3f\n",
                 view_state.view_window_.x, view_state.view_window_.y,
                 view_state.view_window_.width, view_state.view_window_.height, view_state.widen_,
                 view_state.x_slope_, view_state.y_slope_, view_state.x_, view_state.y_,
                 view_state.z_);
    std::fprintf(out,
                 "automap active %d follow %d grid %d cheat %d zoom %.4f centre %.3f %.3f "
                 "hud %.4f %.4f\n",
                 automap_active ? 1 : 0, automap.follow ? 1 : 0, automap.grid, automap.cheat_level,
                 automap.zoom, automap.centre_x, automap.centre_y, hud_draw_state.x_left_,
                 hud_draw_state.x_right_);
    DumpIntermissionAndFinale(out);
    DumpMusic(out);
    std::fprintf(out, "important_message %s\n", important_message.text.c_str());
    for (const HudMessage &message : hud_messages)
        std::fprintf(out, "hud_message %s\n", message.text.c_str());
    // The larger parts from here on close with checksums of their own; when two runs differ, these
    // show in which part to look.
    DumpObjects(out);
    DumpPlayers(out);
    DumpSectors(out);
    DumpLevelRecords(out);
    DumpSpecials(out);
    DumpTriggerScripts(out);
    std::fprintf(out, "simulation checksum %08x\n", ComputeSimulationChecksum());
    // Output may still be buffered, so a full disk can show up only when the file is closed; that
    // too counts as a failure.
    return std::fclose(out) == 0;
}

// Reads and checks the whole plan before any step runs, so a misspelt step near the end stops the
// program at once and not after a long run.
void LoadTestPlan(const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        ExitWithError("Cannot read the test plan %s\n", path.c_str());
    plan_path = path;
    // Drops what an earlier plan may have left, so that none of its countdowns or owed key
    // releases carry over into this one.
    plan_steps.clear();
    next_step = 0;
    tics_left = 0;
    frames_left = 0;
    draw_every = 1;
    draw_next_pass = false;
    pending_key_up = -1;
    std::string line;
    for (int number = 1; std::getline(file, line); number++)
    {
        // A '#' begins a comment anywhere in the line, even inside quotes, so no word of a step
        // can contain one. Without it find returns npos and substr keeps the whole line.
        const std::string text = line.substr(0, line.find('#'));
        std::istringstream words(text);
        std::string name;
        // Blank lines and pure comments make no step but still count, so error messages name the
        // line as an editor shows it.
        if (!(words >> name))
            continue;
        PlanStep step;
        step.number = number;
        if (name == "inlevel")
        {
            step.only_in_level = true;
            // Cleared because a read that finds no further word would leave "inlevel" standing in
            // name.
            name.clear();
            words >> name;
        }
        for (std::string word; words >> word;)
            step.words.push_back(word);
        step.kind = FindStepKind(name);
        // The kind is tested first, as -1 would index in front of the table.
        if (step.kind < 0 || !kPlanSteps[step.kind].read(step.words))
            ExitWithError("%s:%d: cannot read the step '%s'\n", path.c_str(), number, line.c_str());
        plan_steps.push_back(step);
    }
    // Reached only when each line was accepted, since a bad one ends the program; until then
    // RunTestPlanPass does nothing.
    test_plan_active = true;
    test_plan_seed = 0;
}

void StartTestPlanFromArguments()
{
    const std::string path = GetArgumentValue("testplan");
    if (path.empty())
        return;
    LoadTestPlan(path);
    // The countdown of a "tics" step goes by passes, so a pass has to stand for one tic.
    single_tics = true;
}

void RunTestPlanPass()
{
    if (!test_plan_active)
        return;
    RecordFrameTime();
    // Goes ahead of the steps, so that a second press of the same key starts from a released key.
    if (pending_key_up >= 0)
    {
        PostKey(kInputEventKeyUp, pending_key_up);
        pending_key_up = -1;
    }
    if (tics_left > 0 && --tics_left > 0)
        return;
    // At most one of the two countdowns is running: each is set by a step that ends the pass, and
    // no further step starts before it has run out.
    if (frames_left > 0 && --frames_left > 0)
        return;
    while (next_step < plan_steps.size())
    {
        // The position moves on before the step runs, so a step that ends the pass is not repeated
        // in the next one.
        const PlanStep &step = plan_steps[next_step++];
        const PlanStepKind &kind = kPlanSteps[step.kind];
        // Tested when the step's turn comes, so a level entered or left by earlier steps is taken
        // into account.
        if (step.only_in_level && (game_state != kGameStateLevel || current_map == nullptr))
            continue;
        if (!kind.run(step))
            return;
    }
    app_state |= kApplicationQuit;  // the plan has ended
}

// Answering changes state: it clears draw_next_pass, notes the level time or counts the pass. It
// should therefore be asked once for each frame, as a second call can give another answer.
bool ShouldTestPlanDrawFrame()
{
    if (!test_plan_active || draw_every <= 1 || frames_left > 0 || draw_next_pass)
    {
        draw_next_pass = false;
        return true;
    }
    // In a level the frames follow the level's time, so that a run resumed from a save
    // draws (and dumps the statistics of) the same frames as one that never stopped.
    if (game_state == kGameStateLevel)
    {
        // With draw_every at 35 the level times 0, 35 and 70 are drawn. Comparing with the last
        // drawn time keeps a standing clock from drawing the same tic again.
        if (level_time == last_drawn_level_time || level_time % draw_every != 0)
            return false;
        last_drawn_level_time = level_time;
        return true;
    }
    // Outside a level passes are counted instead: with draw_every at 3 the passes 0, 3 and 6 are
    // drawn.
    return passes_without_level++ % draw_every == 0;
}

// True from the "frames" step until its count reaches 0: "frames 3" holds the tics in its own pass
// and in the next two, and the pass after those goes on with the plan.
bool IsTestPlanHoldingTics()
{
    return test_plan_active && frames_left > 0;
}

