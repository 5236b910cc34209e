// The RTS command table, the trigger properties, WAIT and LABEL.

#include "morv/rts/rts_commands.h"

#include <cstdlib>
#include <cstring>

#include "ddf/benefits_and_conditions.h"
#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "ddf/value_parsers.h"
#include "morv/rts/rts_action_commands.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_triggers.h"

// Defines the language of trigger scripts as a table that pairs each command word with the block
// it belongs in, its word limits and its handler, which RtsFindCommand searches. The property
// handlers here write straight into the current script and push checks and path nodes onto its
// lists. WAIT and LABEL instead leave values in rts_pending_tics and rts_pending_label for a state
// appended later, so the order of lines matters. This map goes from a tag's hash back to the word
// as written, which lets an error name the tag.
std::unordered_map<uint32_t, std::string> rts_tag_names;

namespace
{
// Dereferences the current script without a test, so it may be used only while a trigger block is
// open. The trigger-area rows of the table are the ones that lead here.
RadScript &Script()
{
    return *rts_current_script;
}

bool HasWord(const RtsWords &words, size_t index)
{
    return words.size() > index;
}

// ---- Script identity ----------------------------------------------------------------------

void ReadName(const RtsWords &words)
{
    // A non-null name means the property was already given, so a second NAME is refused and the
    // first copy is not lost.
    if (Script().script_name != nullptr)
        ScriptError("Script already has a name: '%s'\n", Script().script_name);
    Script().script_name = strdup(words[1].c_str());
}

void ReadTag(const RtsWords &words)
{
    RadScript &script = Script();
    // A script has a number or a hash, not both, and 0 in both fields means it is untagged. Either
    // one being set makes a further TAG an error.
    if (script.tag_number != 0)
        ScriptError("Script already has a tag: '%d'\n", static_cast<int>(script.tag_number));
    if (script.tag_hash != 0)
    {
        const auto known = rts_tag_names.find(static_cast<uint32_t>(script.tag_hash));
        ScriptError("Script already has a tag: '%s'\n",
                    known != rts_tag_names.end() ? known->second.c_str() : "");
    }
    const std::string &word = words[1];
    // Digits alone make a number, so TAG 12 sets tag_number to 12, while TAG DOOR or TAG +12 is
    // hashed. RtsReadEnableScript splits its word by the same rule, and the two must agree for
    // tags to match.
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos)
    {
        script.tag_number = RtsReadInteger(word);
        return;
    }
    const uint32_t hash = RtsTagNameHash(word.c_str());
    script.tag_hash = hash;
    // emplace keeps the existing entry, so when a hash comes up again the first spelling stays.
    rts_tag_names.emplace(hash, word);
}

// ---- When the script may exist ------------------------------------------------------------

void ReadWhenAppear(const RtsWords &words)
{
    DDFReadWhenAppear(words[1].c_str(), &Script().appear);
}

void ReadWhenPlayerNum(const RtsWords &words)
{
    const int32_t low = RtsReadInteger(words[1]);
    // A single number is a minimum with 16 as the top: 2 means 2 to 16. A lone 17 is therefore
    // refused, because the default top lies below it.
    const int32_t high = HasWord(words, 2) ? RtsReadInteger(words[2]) : 16;
    if (low < 0 || high < low)
        ScriptError("%s: Illegal range: %d..%d\n", words[0].c_str(), low, high);
    Script().min_players = low;
    Script().max_players = high;
}

// Lets the table accept NET_MODE and TAGGED_PLAYER_SPECIFIC, words that then have no effect on the
// script.
void IgnoreWords(const RtsWords &) {}

// ---- How the script fires -----------------------------------------------------------------

template <bool RadScript::*kFlag>
void SetFlag(const RtsWords &)
{
    // The member pointer is a template argument, so each flag gets a function of its own with the
    // signature the table needs. Giving a flag twice changes nothing.
    Script().*kFlag = true;
}

void ReadTaggedRepeatable(const RtsWords &words)
{
    RadScript &script = Script();
    // A negative count means the property has not been given yet, so a count of 0 already blocks a
    // second use.
    if (script.repeat_count >= 0)
        ScriptError("%s: can only be used once.\n", words[0].c_str());
    script.repeat_count = HasWord(words, 1) ? RtsReadInteger(words[1]) : 0;
    if (HasWord(words, 2))
    {
        // Zeroed first because a time that does not read leaves the value untouched.
        // TAGGED_REPEATABLE 5 never comes here and gets a count of 5 with a delay of 1.
        script.repeat_delay = 0;
        RtsReadTime(words[2], &script.repeat_delay);
    }
    else
    {
        script.repeat_delay = 1;
    }
}

void ReadOnDeath(const RtsWords &words)
{
    DeathCheck *check = new DeathCheck;
    const char first = words[1].empty() ? 0 : words[1][0];
    if (first == '+' || first == '-' || (first >= '0' && first <= '9'))
    {
        // Linked first so that a fatal reading leaves nothing unowned.
        check->next = Script().death_checks;
        // Checks are pushed on the front, so the list runs in the reverse order of the lines.
        Script().death_checks = check;
        check->thing_type = RtsReadInteger(words[1]);
    }
    else
    {
        check->thing_name = strdup(words[1].c_str());
        check->next = Script().death_checks;
        Script().death_checks = check;
    }
    // The check is linked by now in both branches, so a fatal threshold does not orphan it.
    // Without a third word the threshold is 0.
    check->threshold = HasWord(words, 2) ? RtsReadInteger(words[2]) : 0;
}

void ReadOnHeight(const RtsWords &words)
{
    const float low = RtsReadNumber(words[1]);
    const float high = RtsReadNumber(words[2]);
    // Equal ends are allowed and describe a single height. The numbers are all read before the
    // check is allocated, so an error leaves nothing behind.
    if (low > high)
        ScriptError("%s: bad height range %1.1f..%1.1f\n", words[0].c_str(), low, high);
    // -1 records that the line named no sector.
    const int32_t sector = HasWord(words, 3) ? RtsReadInteger(words[3]) : -1;
    HeightCheck *check = new HeightCheck;
    check->low = low;
    check->high = high;
    check->sector_index = sector;
    check->is_ceiling = DDFLooseCompare(words[0].c_str(), "ONCEILINGHEIGHT") == 0;
    check->next = Script().height_checks;
    Script().height_checks = check;
}

void ReadOnCondition(const RtsWords &words)
{
    ConditionCheck *check = new ConditionCheck;
    if (!DDFReadCondition(words[1].c_str(), check))
    {
        // A condition that does not read is dropped before it is linked, and the script keeps
        // those it already has.
        delete check;
        return;
    }
    check->next = Script().condition_checks;
    Script().condition_checks = check;
}

// ---- Paths --------------------------------------------------------------------------------

void ReadTaggedPath(const RtsWords &words)
{
    PathNode *node = new PathNode;
    node->script_name = strdup(words[1].c_str());
    node->next = Script().path_nodes;
    Script().path_nodes = node;
    // Kept in step with the list, whose newest node comes first; code that adds or removes a node
    // has to change both.
    Script().path_count++;
}

void ReadPathEvent(const RtsWords &words)
{
    RadScript &script = Script();
    // The label doubles as the sign that the property was used, which also stops its text from
    // being overwritten.
    if (script.path_event_label != nullptr)
        ScriptError("%s: Can only be used once per trigger.\n", words[0].c_str());
    RtsReadLabel(words[1], words[0].c_str(), &script.path_event_label, &script.path_event_offset);
}

// ---- Shaping the states -------------------------------------------------------------------

void ReadWait(const RtsWords &words)
{
    // A time that does not read leaves the count at 0, which is refused below.
    int32_t tics = 0;
    RtsReadTime(words[1], &tics);
    if (tics < 1)
        ScriptError("%s: Invalid time: %d\n", words[0].c_str(), tics);
    // Successive waits add up, so 35 tics and then 70 leave 105 pending. The sum is made in 64
    // bits and held at the largest 32-bit value, since an overflow could turn a long wait
    // negative.
    const int64_t total = static_cast<int64_t>(rts_pending_tics) + tics;
    rts_pending_tics = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

void ReadLabel(const RtsWords &words)
{
    // A pending label has not been given to a state yet, so two labels in a row are refused.
    if (rts_pending_label != nullptr)
        ScriptError("State already has a label: '%s'\n", rts_pending_label);
    // A wait written above the label gets an empty state of its own. Otherwise it would fall to
    // the labelled state, and a jump to the label would wait again.
    if (rts_pending_tics > 0)
        RtsAppendState(RtsActionNothing, nullptr);
    rts_pending_label = strdup(words[1].c_str());
}

// Short names for the block kinds, to keep the table rows readable.
constexpr int32_t kAny = kRtsAnyBlock;
constexpr int32_t kOuter = kRtsOuterArea;
constexpr int32_t kTrigger = kRtsTriggerArea;
}  // namespace

// Both limits count the command word itself, so 1, 1 means no parameters. Handlers index their
// required words without a test, so lowering a minimum can make them read past the end. The extra
// row with a null name ends the search, and must stay last.
const RtsCommand rts_commands[kRtsCommandCount + 1] = {
    {kAny, "#DEFINE", 3, 3, RtsDefine},
    {kOuter, "#VERSION", 2, 2, RtsVersion},
    {kOuter, "#CLEARALL", 1, 1, RtsClearAll},
    {kOuter, "#CLEAR_MAP", 2, 2, RtsClearMap},
    {kAny, "START_MAP", 2, 2, RtsStartMap},
    {kAny, "RADIUS_TRIGGER", 4, 6, RtsRadiusTrigger},
    {kAny, "RECT_TRIGGER", 5, 7, RtsRectTrigger},
    {kAny, "SECTOR_TRIGGER_TAG", 2, 4, RtsSectorTrigger},
    {kAny, "SECTOR_TRIGGER_INDEX", 2, 4, RtsSectorTrigger},
    {kAny, "END_SECTOR_TRIGGER", 1, 1, RtsEndTrigger},
    {kAny, "END_RADIUS_TRIGGER", 1, 1, RtsEndTrigger},
    {kAny, "END_MAP", 1, 1, RtsEndMap},
    {kTrigger, "NAME", 2, 2, ReadName},
    {kTrigger, "TAG", 2, 2, ReadTag},
    {kTrigger, "WHEN_APPEAR", 2, 2, ReadWhenAppear},
    {kTrigger, "WHEN_PLAYER_NUM", 2, 3, ReadWhenPlayerNum},
    {kTrigger, "NET_MODE", 2, 3, IgnoreWords},
    {kTrigger, "TAGGED_REPEATABLE", 1, 3, ReadTaggedRepeatable},
    {kTrigger, "TAGGED_USE", 1, 1, SetFlag<&RadScript::tagged_use>},
    {kTrigger, "TAGGED_INDEPENDENT", 1, 1, SetFlag<&RadScript::tagged_independent>},
    {kTrigger, "TAGGED_IMMEDIATE", 1, 1, SetFlag<&RadScript::tagged_immediate>},
    {kTrigger, "TAGGED_PLAYER_SPECIFIC", 1, 1, IgnoreWords},
    {kTrigger, "TAGGED_DISABLED", 1, 1, SetFlag<&RadScript::tagged_disabled>},
    {kTrigger, "TAGGED_PATH", 2, 2, ReadTaggedPath},
    {kTrigger, "PATH_EVENT", 2, 2, ReadPathEvent},
    {kTrigger, "ONDEATH", 2, 3, ReadOnDeath},
    {kTrigger, "ONHEIGHT", 3, 4, ReadOnHeight},
    {kTrigger, "ONCEILINGHEIGHT", 3, 4, ReadOnHeight},
    {kTrigger, "ONCONDITION", 2, 2, ReadOnCondition},
    {kTrigger, "TIP", 2, 5, RtsReadTip},
    {kTrigger, "TIP_LDF", 2, 5, RtsReadTip},
    {kTrigger, "TIP_GRAPHIC", 2, 5, RtsReadTip},
    {kTrigger, "TIP_SLOT", 2, 2, RtsReadTipSlot},
    {kTrigger, "TIP_SET_POS", 3, 4, RtsReadTipPosition},
    {kTrigger, "TIP_SET_COLOUR", 2, 3, RtsReadTipColour},
    {kTrigger, "TIP_SET_TRANS", 2, 3, RtsReadTipTranslucency},
    {kTrigger, "TIP_SET_ALIGN", 2, 2, RtsReadTipAlignment},
    {kTrigger, "EXITLEVEL", 1, 2, RtsReadExitLevel},
    {kTrigger, "SECRETEXIT", 1, 2, RtsReadExitLevel},
    {kTrigger, "SPAWNTHING", 2, 22, RtsReadSpawnThing},
    {kTrigger, "SPAWNTHING_AMBUSH", 2, 22, RtsReadSpawnThing},
    {kTrigger, "SPAWNTHING_FLASH", 2, 22, RtsReadSpawnThing},
    {kTrigger, "PLAYSOUND", 2, 5, RtsReadPlaySound},
    {kTrigger, "PLAYSOUND_BOSSMAN", 2, 5, RtsReadPlaySound},
    {kTrigger, "KILLSOUND", 1, 1, RtsReadKillSound},
    {kTrigger, "HEALPLAYER", 2, 3, RtsReadHealPlayer},
    {kTrigger, "GIVEARMOUR", 3, 4, RtsReadGiveArmour},
    {kTrigger, "DAMAGEPLAYER", 2, 2, RtsReadDamagePlayer},
    {kTrigger, "GIVE_BENEFIT", 2, 2, RtsReadBenefit},
    {kTrigger, "LOSE_BENEFIT", 2, 2, RtsReadBenefit},
    {kTrigger, "DAMAGE_MONSTERS", 3, 3, RtsReadDamageMonsters},
    {kTrigger, "THING_EVENT", 3, 4, RtsReadThingEvent},
    {kTrigger, "SKILL", 4, 4, RtsReadSkill},
    {kTrigger, "GOTOMAP", 2, 3, RtsReadGotoMap},
    {kTrigger, "HUB_EXIT", 3, 3, RtsReadHubExit},
    {kTrigger, "MOVE_SECTOR", 4, 5, RtsReadMoveSector},
    {kTrigger, "LIGHT_SECTOR", 3, 4, RtsReadLightSector},
    {kTrigger, "FOG_SECTOR", 4, 5, RtsReadFogSector},
    {kTrigger, "ENABLE_SCRIPT", 2, 2, RtsReadEnableScript},
    {kTrigger, "DISABLE_SCRIPT", 2, 2, RtsReadEnableScript},
    {kTrigger, "ENABLE_TAGGED", 2, 2, RtsReadEnableScript},
    {kTrigger, "DISABLE_TAGGED", 2, 2, RtsReadEnableScript},
    {kTrigger, "ACTIVATE_LINETYPE", 3, 3, RtsReadActivateLineType},
    {kTrigger, "UNBLOCK_LINES", 2, 2, RtsReadUnblockLines},
    {kTrigger, "BLOCK_LINES", 2, 2, RtsReadBlockLines},
    {kTrigger, "WAIT", 2, 2, ReadWait},
    {kTrigger, "JUMP", 2, 3, RtsReadJump},
    {kTrigger, "LABEL", 2, 2, ReadLabel},
    {kTrigger, "SLEEP", 1, 1, RtsReadSleep},
    {kTrigger, "EXITGAME", 1, 1, RtsReadExitGame},
    {kTrigger, "RETRIGGER", 1, 1, RtsReadRetrigger},
    {kTrigger, "CHANGE_TEX", 3, 5, RtsReadChangeTexture},
    {kTrigger, "CHANGE_MUSIC", 2, 2, RtsReadChangeMusic},
    {kTrigger, "PLAY_MOVIE", 2, 2, RtsReadPlayMovie},
    {kTrigger, "SHOW_MENU", 2, 99, RtsReadShowMenu},
    {kTrigger, "SHOW_MENU_LDF", 2, 99, RtsReadShowMenu},
    {kTrigger, "MENU_STYLE", 2, 2, RtsReadMenuStyle},
    {kTrigger, "JUMP_ON", 3, 99, RtsReadJumpOn},
    {kTrigger, "WAIT_UNTIL_DEAD", 2, 11, RtsReadWaitUntilDead},
    {kTrigger, "SWITCH_WEAPON", 2, 2, RtsReadSwitchWeapon},
    {kTrigger, "TELEPORT_TO_START", 1, 1, RtsReadTeleportToStart},
    {kTrigger, "REPLACE_WEAPON", 3, 3, RtsReadReplaceWeapon},
    {kTrigger, "WEAPON_EVENT", 3, 3, RtsReadWeaponEvent},
    {kTrigger, "REPLACE_THING", 3, 3, RtsReadReplaceThing},
    {kTrigger, "SECTORV", 4, 4, RtsReadMoveSector},
    {kTrigger, "SECTORL", 3, 3, RtsReadLightSector},
    {kAny, nullptr, 0, 0, nullptr},
};

// Walks the rows in order and gives the first loose match, or null for an unknown word. Its
// callers have to test for null before using the handler.
const RtsCommand *RtsFindCommand(const char *word)
{
    for (const RtsCommand *command = rts_commands; command->name != nullptr; command++)
    {
        if (DDFLooseCompare(command->name, word) == 0)
            return command;
    }
    return nullptr;
}

// Triggers go first, while the scripts are still present, then the scripts, the reader's state and
// the defines. The tag names go with the scripts they described; ReadTag fills the map again as
// new scripts are read.
void RtsClearEverything()
{
    RtsDeleteTriggers();
    RtsClearAllScripts();
    RtsResetReader();
    DDFClearDefines();
    rts_tag_names.clear();
}
