// Label groups, their expansion over the state graph, and the DDF state lines.

#include "dehacked/deh_state_groups.h"

#include <map>
#include <vector>

#include "dehacked/deh_output.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_sprites.h"
#include "dehacked/deh_things.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Sorts the states reachable from an entry's seed states into lettered groups and writes each
// group as a DDF state list. Seeds claim their states first, then repeated passes over the
// ownership map pull in successors and jump targets. Redirects are phrased from that map, so
// expansion must be finished before any group is written. Flags and attack slots build up while
// the lines go out, so the order in which groups are written decides which attack takes a slot and
// which is named in the line itself. All of it is shared state for a single entry at a time.
uint32_t action_flags = 0;
std::string attack_slots[3];
bool force_bright = false;
CurrentWeapon current_weap;

namespace
{
// Back reference from a state to its place in a group, so that a redirect can be phrased without
// searching the lists.
struct Ownership
{
    char letter;
    int position;  // 1-based, in the letter's group
};

// Each list is in order of arrival, not by number, and starts with the seed. A state seeded under
// two letters stands in both lists but has a single owner.
std::map<char, std::vector<int32_t>> label_groups;
std::map<int32_t, Ownership> state_owners;  // visited in increasing state number

constexpr int32_t kFireCGunFirstState = 52;
// A chain of next states may loop, so the walk in ChainHasWeaponFlash needs a bound.
constexpr int32_t kFlashChainLimit = 30;
constexpr int32_t kTurnUnitsPerDegree = 11930465;
constexpr int32_t kBrainDieTics = 44;

struct GroupName
{
    char letter;
    const char *name;
};

// Letters differ by case: 'D' is DEATH but 'd' is DOWN. A letter without a row here ends the
// program in GroupToName.
const GroupName kGroupNames[] = {
    {'S', "IDLE"},  {'E', "CHASE"},    {'L', "MELEE"},   {'M', "MISSILE"},   {'P', "PAIN"},
    {'D', "DEATH"}, {'X', "OVERKILL"}, {'R', "RESPAWN"}, {'H', "RESURRECT"}, {'u', "UP"},
    {'d', "DOWN"},  {'r', "READY"},    {'a', "ATTACK"},  {'f', "FLASH"},
};

bool IsWeaponGroup(char letter)
{
    return letter >= 'a' && letter <= 'z';
}

// Special actions have no "W:" prefix to mark them, so their kind comes from their place in the
// action enumeration. A new special weapon action has to lie between kA_RefireTo and
// kA_WeaponAlert, or be named here, to count as one.
bool IsWeaponAction(int32_t action)
{
    return action == kA_FireCGun || (action >= kA_RefireTo && action <= kA_WeaponAlert);
}

// The position is the size after the push, which makes it 1-based. An earlier owner would be
// overwritten, so ExpandPass checks that the state has none before calling.
void AddToGroup(char letter, int32_t state)
{
    std::vector<int32_t> &group = label_groups[letter];
    group.push_back(state);
    state_owners[state] = Ownership{letter, static_cast<int>(group.size())};
}

// The state a jumping action of s names, 0 for none.
int32_t JumpTarget(const DehackedState &state, int32_t number)
{
    switch (state.action)
    {
        // These actions hold their target in the first argument. Without an argument slot there is
        // nothing to read, and 0 ends the search.
        case kA_RandomJump:
        case kA_WeaponJump:
        case kA_RefireTo:
        case kA_CheckAmmo:
        case kA_JumpIfHealthBelow:
        case kA_JumpIfTargetInSight:
        case kA_JumpIfTargetCloser:
        case kA_JumpIfTracerInSight:
        case kA_JumpIfTracerCloser:
        case kA_JumpIfFlagsSet:
            return state.argument_slot > 0 ? GetStateArgument(state, 0) : 0;
        // The flash state is offset by the distance from the first chaingun state: with
        // flash_state 60, state 53 leads to 61. FormatSpecialAction uses the same sum, so the
        // state it redirects to has been collected here.
        case kA_FireCGun:
            // A thing has no weapon flash to follow.
            return current_weap.active ? current_weap.flash_state + (number - kFireCGunFirstState)
                                       : 0;
        default:
            return 0;
    }
}

// One pass over the owned states in increasing number; true when it added a state.
template <typename NextOf>
bool ExpandPass(NextOf next_of)
{
    bool added = false;
    // Inserting into a std::map leaves the iterator valid, and an added state with a higher number
    // is still visited in this pass. From seed 10, the chain 10, 11, 12 is collected at once; from
    // seed 12, the chain 12, 11, 10 gains one state per pass.
    for (auto it = state_owners.begin(); it != state_owners.end(); ++it)
    {
        const int32_t target = next_of(it->first, it->second.letter);
        // An owned state keeps its owner, so the first group to reach it wins and others get to it
        // by redirect. Values below 1 mean no target.
        if (target >= 1 && state_owners.find(target) == state_owners.end())
        {
            AddToGroup(it->second.letter, target);
            added = true;
        }
    }
    return added;
}

int32_t NextPassTarget(int32_t number, char letter)
{
    const DehackedState &state = *LookupState(number);
    // A state with negative tics never moves on, so its next state is normally not followed. A
    // death group that holds just its seed is the exception: its next state still joins as
    // position 2. After that the group has two states and the exception no longer applies.
    const bool lone_death = (letter == 'D' || letter == 'X') && label_groups[letter].size() == 1;
    return (state.tics >= 0 || lone_death) ? state.next : 0;
}

int32_t JumpPassTarget(int32_t number, char)
{
    return JumpTarget(*LookupState(number), number);
}

// Args1 - 1 of a thing-naming action: its marked DDF name, or "" (with a warning) when the
// argument names no thing.
std::string SpawnedThingName(const DehackedState &state, int32_t number, const char *code_pointer)
{
    // Args1 counts things from 1, so 5 gives type 4. Both a missing slot and an Args1 of 0 give
    // -1, which the range check rejects.
    const int32_t type = state.argument_slot > 0 ? GetStateArgument(state, 0) - 1 : -1;
    if (type < 0 || type > kLastThingNumber)
    {
        PrintDebug("Dehacked: Warning - Frame %d: %s names no thing (Args1 = %d).\n", number,
                   code_pointer, type + 1);
        return std::string();
    }
    MarkThing(type);
    return GetThingName(type);
}

// The thing name as an attack's projectile (deh_atk_NAME) or as a spawned object (NAME).
std::string ProjectileName(const std::string &name, bool as_attack)
{
    // A leading '*' is dropped and may be replaced by the prefix: "*FOO" gives "deh_atk_FOO" as an
    // attack and "FOO" as an object. Names without the star, and the empty name, pass through
    // unchanged.
    if (name.empty() || name[0] != '*')
        return name;
    return (as_attack ? "deh_atk_" : "") + name.substr(1);
}

int32_t JumpPercent(int32_t value)
{
    // Converts a chance in 256ths to a percentage: 128 gives 50 and 255 gives 99. The product is
    // taken in 64 bits because a large argument times 100 would overflow 32.
    const int64_t percent = static_cast<int64_t>(value) * 100;
    if (percent < -255)
        return 0;
    // 25855 is the last product that still divides down to 100, as 25856 / 256 is 101. Together
    // with the lower bound this keeps the result within 0 to 100.
    if (percent > 25855)
        return 100;
    return static_cast<int32_t>(percent / 256);
}

std::string SoundNameOf(int32_t number)
{
    // Numbers up to 0 and a sound called "NULL" both come back empty, so callers have one case for
    // no sound.
    if (number <= 0)
        return std::string();
    const std::string name = GetSoundReferenceName(number);
    return CompareTextNoCase(name, "NULL") == 0 ? std::string() : name;
}

// The slot an attack prefix names: R range, C close, anything else spare.
int SlotOfAttack(const char *attack)
{
    if (attack[0] == 'R')
        return kRangeAttackSlot;
    if (attack[0] == 'C')
        return kCloseAttackSlot;
    return kSpareAttackSlot;
}

const char *AttackName(const char *attack)
{
    return attack + 2;  // after "R:", "C:" or "S:"
}

// Only tests and records nothing, so that AddStateAttack can ask about two slots before it fills
// either.
bool SlotTakes(int slot, const char *name)
{
    return attack_slots[slot].empty() || CompareTextNoCase(attack_slots[slot], name) == 0;
}

// Writes the comment and, unless the text is BRAINSPIT, returns true to let the caller
// change the text.
bool BeginSpecialising(const std::string &text)
{
    // This comment comes out above the state's own line, because WriteStateLine calls
    // AddStateAttack before it prints.
    WAD_Printf("    // Specialising %s\n", text.c_str());
    if (CompareTextNoCase(text, "BRAINSPIT") == 0)
    {
        PrintDebug("Dehacked: Warning - Multiple range attacks used with kA_BrainSpit.\n");
        return false;
    }
    return true;
}

void RecordOrSpecialise(int slot, const char *name, std::string &text)
{
    // The first attack takes the slot and leaves the text alone, as does the same name again in
    // any case. A different name is appended: with another attack in the slot, RANGE_ATTACK
    // becomes RANGE_ATTACK(name).
    if (attack_slots[slot].empty())
        attack_slots[slot] = name;
    else if (CompareTextNoCase(attack_slots[slot], name) != 0 && BeginSpecialising(text))
        text += FormatText("(%s)", name);
}

const char *SlotActionName(int slot)
{
    // Indexed by AttackSlot, so the order must follow that enumeration.
    static const char *const kNames[] = {"RANGE_ATTACK", "CLOSE_ATTACK", "SPARE_ATTACK"};
    return kNames[slot];
}
}  // namespace

const char *GroupToName(char letter)
{
    if (letter == 0)
        ExitWithError("Dehacked: Error - GroupToName: assertion failed: group != 0\n");
    for (const GroupName &group : kGroupNames)
    {
        if (group.letter == letter)
            return group.name;
    }
    // No value is returned after this call, so the function relies on ExitWithError not coming
    // back.
    ExitWithError("Dehacked: Error - GroupToName: BAD GROUP '%c'\n", letter);
}

// Leaves force_bright and current_weap as they are; those belong to the writers that set them.
void ResetLabelGroups()
{
    label_groups.clear();
    state_owners.clear();
    action_flags = 0;
    for (std::string &slot : attack_slots)
        slot.clear();
}

bool SeedLabelGroup(char letter, int32_t state)
{
    // State 0 stands for no state, so the label gets no group and is not written.
    if (state == 0)
        return false;
    label_groups[letter] = std::vector<int32_t>{state};
    // Overwrites an earlier seed's claim. If 'E' and then 'S' are seeded with state 100, both
    // lists hold it but 'S' owns it. Its successors then join 'S', and the CHASE list is that one
    // state with a redirect into the IDLE group.
    state_owners[state] = Ownership{letter, 1};
    return true;
}

void ExpandLabelGroups()
{
    for (;;)
    {
        // Both passes run in every round, and each result is stored first so that neither call can
        // be skipped. Going first, successors claim a state ahead of jumps found in the same
        // round. The loop ends because a state is added only while it has no owner.
        const bool next_added = ExpandPass(NextPassTarget);
        const bool jump_added = ExpandPass(JumpPassTarget);
        if (!next_added && !jump_added)
            return;
    }
}

std::string GetStateRedirect(int32_t state)
{
    const auto found = state_owners.find(state);
    if (found == state_owners.end())
    {
        PrintDebug("Dehacked: Warning - Redirection to state %d FAILED\n", state);
        return "IDLE";
    }
    const char *name = GroupToName(found->second.letter);
    if (found->second.position == 1)
        return name;
    return FormatText("%s:%d", name, found->second.position);
}

void WriteLabelGroup(char letter)
{
    const auto found = label_groups.find(letter);
    if (found == label_groups.end() || found->second.empty())
        return;
    const std::vector<int32_t> group = found->second;
    // The spawn state first goes out alone as a SPAWN list without its action. If it lasts forever
    // or has no next state, nothing can lead on to an IDLE list and the method returns. Otherwise
    // the redirect leads to its successor, and the IDLE list below starts with the same state
    // again, this time with its action.
    if (letter == 'S')
    {
        WAD_Printf("\n");
        WAD_Printf("STATES(SPAWN) =\n");
        WriteStateLine(letter, group[0], false);
        const DehackedState &first = *LookupState(group[0]);
        if (first.tics < 0)
        {
            WAD_Printf(";\n");
            return;
        }
        if (first.next == 0)
        {
            WAD_Printf(",#REMOVE;\n");
            return;
        }
        WAD_Printf(",#%s;\n", GetStateRedirect(first.next).c_str());
    }
    WAD_Printf("\n");
    WAD_Printf("STATES(%s) =\n", GroupToName(letter));
    for (size_t index = 0; index < group.size(); index++)
    {
        const int32_t number = group[index];
        WriteStateLine(letter, number, true);
        const DehackedState &state = *LookupState(number);
        const bool last = index + 1 == group.size();
        // A redirect is needed only where the next line is not already the next state. In the
        // group 10, 11 with 11 leading back to 10, state 10 needs none and 11 gets one. State 0 is
        // tested first because it has no owner and would come out as IDLE. Negative tics never
        // advance, so they get no redirect.
        if (state.tics >= 0)
        {
            if (state.next == 0)
                WAD_Printf(",#REMOVE");
            else if (last || state.next != group[index + 1])
                WAD_Printf(",#%s", GetStateRedirect(state.next).c_str());
        }
        WAD_Printf(last ? ";\n" : ",\n");
    }
}

void WriteStateLine(char letter, int32_t number, bool with_action)
{
    const DehackedState &state = *LookupState(number);
    // Without its action the state is treated as kA_NULL throughout, so the table entry, flags and
    // attacks below are those of the null action.
    const int32_t action = with_action ? state.action : kA_NULL;
    const ActionInfo &info = action_table[action];

    std::string text;
    bool weapon_action;
    if ((info.flags & kActionFlagSpecial) != 0)
    {
        FormatSpecialAction(text, state, number);
        weapon_action = IsWeaponAction(action);
    }
    else
    {
        text = info.ddf_text;
        // A "W:" prefix in the table marks a plain action as a weapon action. It is a marker only
        // and must not reach the output.
        weapon_action = ComparePrefix(text, "W:") == 0;
        if (weapon_action)
            text.erase(0, 2);
    }

    bool kind_matches = true;
    // The null action fits both kinds. Any other mismatch is written as NOTHING and adds neither
    // an attack nor flags to the entry. Text that is already NOTHING draws no warning here, so a
    // chaingun action in a thing is reported once, by FormatSpecialAction.
    if (action != kA_NULL && weapon_action != IsWeaponGroup(letter))
    {
        kind_matches = false;
        if (CompareTextNoCase(text, "NOTHING") != 0)
        {
            PrintDebug(weapon_action
                           ? "Dehacked: Warning - Frame %d: weapon action %s used in thing.\n"
                           : "Dehacked: Warning - Frame %d: thing action %s used in weapon.\n",
                       number, info.code_pointer);
        }
        text = "NOTHING";
    }
    // Has to run before printing, since it may rewrite the text.
    if (kind_matches)
        AddStateAttack(letter, text, action);

    // Bit 15 of the frame means full brightness and the low five bits pick the letter: 0x8001
    // gives BRIGHT and 'B'.
    const char *bright = (state.frame > 0x7FFF || force_bright) ? "BRIGHT" : "NORMAL";
    const char frame_letter = static_cast<char>('A' + (state.frame & 31));
    const std::string sprite = GetSpriteReferenceName(state.sprite);

    // The extra lines from here on repeat the sprite and frame with 0 tics, so they add an action
    // without lengthening the state.
    if ((info.flags & kActionFlagMakeDead) != 0)
        WAD_Printf("    %s:%c:0:%s:MAKEDEAD,  // %s\n", sprite.c_str(), frame_letter, bright,
                   action == kA_PainDie ? "A_PainDie" : "A_KeenDie");
    if ((info.flags & kActionFlagFaceTarget) != 0)
        WAD_Printf("    %s:%c:0:%s:FACE_TARGET,\n", sprite.c_str(), frame_letter, bright);
    if ((info.flags & kActionFlagSpread) != 0)
    {
        // action_flags still lacks this state's flags here, so the reset appears only before the
        // entry's first spread action. The action itself is written twice, once with 0 tics and
        // once in the main line.
        if ((action_flags & kActionFlagSpread) == 0)
            WAD_Printf("    %s:%c:0:%s:RESET_SPREADER,\n", sprite.c_str(), frame_letter, bright);
        WAD_Printf("    %s:%c:0:%s:%s,  // kA_FatAttack\n", sprite.c_str(), frame_letter, bright,
                   text.c_str());
    }

    int32_t tics = state.tics;
    // Short durations are raised, so 10 becomes 44, while a negative one must stay negative to
    // keep meaning forever.
    if (CompareTextNoCase(text, "BRAINDIE") == 0 && tics >= 0 && tics < kBrainDieTics)
        tics = kBrainDieTics;

    const uint32_t frame_flags = static_cast<uint32_t>(state.mbf21_flags);
    // Only bit 0 has a DDF form, FAST. Others are just reported: flags of 3 warn about 0x2 and
    // still write FAST.
    if ((frame_flags & ~1u) != 0)
        PrintDebug("Dehacked: Warning - Unconverted flags 0x%08x in frame %d\n", frame_flags & ~1u,
                   number);
    // The line is left open, without separator or line feed, because WriteLabelGroup appends the
    // redirect and the ',' or ';'.
    if ((frame_flags & 1u) != 0)
        WAD_Printf("    %s:%c:%d:%s:%s:%s", sprite.c_str(), frame_letter, tics, bright,
                   text.c_str(), "FAST");
    else
        WAD_Printf("    %s:%c:%d:%s:%s", sprite.c_str(), frame_letter, tics, bright, text.c_str());

    // Merged last, as the spread check above depends on the flags of earlier states alone.
    if (kind_matches)
        action_flags |= info.flags;
}

void AddStateAttack(char letter, std::string &text, int32_t action)
{
    const ActionInfo &info = action_table[action];
    if (info.first_attack == nullptr)
        return;
    if (IsWeaponGroup(letter))
    {
        // Weapon states use the range slot whatever the attack's prefix says, and a second attack
        // is not considered.
        RecordOrSpecialise(kRangeAttackSlot, AttackName(info.first_attack), text);
        return;
    }
    if (info.second_attack == nullptr)
    {
        RecordOrSpecialise(SlotOfAttack(info.first_attack), AttackName(info.first_attack), text);
        return;
    }
    const int first_slot = SlotOfAttack(info.first_attack);
    const int second_slot = SlotOfAttack(info.second_attack);
    const char *first_name = AttackName(info.first_attack);
    const char *second_name = AttackName(info.second_attack);
    // A pair is recorded only when both slots can take it, so a half-fitting pair leaves both
    // slots untouched.
    if (SlotTakes(first_slot, first_name) && SlotTakes(second_slot, second_name))
    {
        attack_slots[first_slot] = first_name;
        attack_slots[second_slot] = second_name;
        return;
    }
    if (!BeginSpecialising(text))
        return;
    // One line can name just one attack, so the group decides which half is kept. With a range
    // attack first and a close one second, 'L' writes CLOSE_ATTACK with the second name, while 'M'
    // falls through to the last branch and writes RANGE_ATTACK with the first.
    if (letter == 'L' && second_slot == kCloseAttackSlot)
        text = FormatText("CLOSE_ATTACK(%s)", second_name);
    else if (letter == 'M' && second_slot == kRangeAttackSlot)
        text = FormatText("RANGE_ATTACK(%s)", second_name);
    else
    {
        if (letter != 'L' && letter != 'M')
            PrintDebug("Dehacked: Warning - Not enough attack slots for COMBOATTACK.\n");
        text = FormatText("%s(%s)", SlotActionName(first_slot), first_name);
    }
}

void FormatSpecialAction(std::string &text, const DehackedState &state, int32_t number)
{
    // Arguments are numbered from 1 here, as in the patch's Args1, while GetStateArgument counts
    // from 0.
    const auto arg = [&state](int n) { return GetStateArgument(state, n - 1); };
    const bool has_slot = state.argument_slot > 0;
    // A state argument: its redirect, or "" when the action writes NOTHING for it.
    const auto state_arg = [&](int n) -> std::string
    {
        if (!has_slot || arg(n) < 1)
            return std::string();
        return GetStateRedirect(arg(n));
    };
    const auto jump_text = [&](const char *format, int second)
    {
        // The format must take the redirect and then one integer. An action with more values, such
        // as kA_JumpIfFlagsSet, builds its text itself.
        const std::string target = state_arg(1);
        text = target.empty() ? "NOTHING" : FormatText(format, target.c_str(), second);
    };
    const char *code_pointer = action_table[state.action].code_pointer;

    // Every action flagged kActionFlagSpecial in action_table needs a case here, since the default
    // ends the program.
    switch (state.action)
    {
        case kA_FireCGun:
            if (!current_weap.active)
            {
                // A thing has no weapon flash for the chaingun to show.
                PrintDebug("Dehacked: Warning - Frame %d: weapon action %s used in thing.\n",
                           number, code_pointer);
                text = "NOTHING";
                return;
            }
            text = FormatText(
                "DEH_FIRE_CHAINGUN(%s)",
                GetStateRedirect(current_weap.flash_state + (number - kFireCGunFirstState))
                    .c_str());
            return;
        case kA_KeenDie:
            text = "KEEN_DIE";
            return;
        case kA_Die:
            text = "DIE";
            return;
        case kA_Mushroom:
            text = FormatText("MUSHROOM(%d,%d)", arg(1), arg(2));
            return;
        case kA_Spawn:
        {
            const int32_t type = has_slot ? arg(1) - 1 : -1;
            if (IsUsableSpawnType(type))
            {
                MarkSpawnableThing(type);
                text = FormatText("SPAWN(%s)", GetThingName(type).c_str());
            }
            else
            {
                PrintDebug("Dehacked: Warning - Action kA_SPAWN unusable type (%d)\n", type);
                text = "NOTHING";
            }
            return;
        }
        case kA_Turn:
            text = FormatText("TURN(%d)", arg(1) / kTurnUnitsPerDegree);
            return;
        case kA_Face:
            text = FormatText("FACE(%d)", arg(1) / kTurnUnitsPerDegree);
            return;
        case kA_Scratch:
        {
            // With neither damage nor sound there is no attack to make, so the state does nothing.
            if (!has_slot || (arg(1) == 0 && arg(2) == 0))
            {
                text = "NOTHING";
                return;
            }
            text = FormatText("CLOSE_ATTACK(%s)",
                              MakeScratchAttackName(arg(1), SoundNameOf(arg(2))).c_str());
            return;
        }
        case kA_PlaySound:
        {
            const std::string sound = GetSoundReferenceName(arg(1));
            text = CompareTextNoCase(sound, "NULL") == 0
                       ? "NOTHING"
                       : FormatText("PLAYSOUND(\"%s\")", sound.c_str());
            return;
        }
        case kA_RandomJump:
        case kA_WeaponJump:
            // The argument is a chance in 256ths, so 64 is written as 25%.
            jump_text("JUMP(%s,%d%%)", JumpPercent(arg(2)));
            return;
        case kA_LineEffect:
            text = (!has_slot || arg(1) < 1)
                       ? "NOTHING"
                       : FormatText("ACTIVATE_LINETYPE(%d,%d)", arg(1), arg(2));
            return;
        case kA_RefireTo:
            // The weapon reader takes the second value as an integer: non-zero fires without
            // checking the ammunition, as Args2 of the code pointer says.
            jump_text("REFIRE_TO(%s,%d%%)", arg(2));
            return;
        case kA_WeaponMeleeAttack:
            // The text carries the sound only as a number, so it is marked here. Which argument
            // holds the sound differs by action: the fourth here, the first for kA_WeaponSound,
            // the second for kA_HealChase and the third for kA_MonsterMeleeAttack.
            MarkSound(arg(4));
            text = FormatText("DEH_WEAPON_MELEE(%d,%d,%d,%d,%d)", arg(1), arg(2), arg(3), arg(4),
                              arg(5));
            return;
        case kA_WeaponSound:
            MarkSound(arg(1));
            text = FormatText("DEH_WEAPON_SOUND(%d,%d)", arg(1), arg(2));
            return;
        case kA_WeaponBulletAttack:
            text = FormatText("DEH_WEAPON_BULLET(%d,%d,%d,%d,%d)", arg(1), arg(2), arg(3), arg(4),
                              arg(5));
            return;
        case kA_WeaponProjectile:
        case kA_MonsterProjectile:
        {
            const std::string name = SpawnedThingName(state, number, code_pointer);
            text = name.empty() ? "NOTHING"
                                : FormatText(state.action == kA_WeaponProjectile
                                                 ? "DEH_WEAPON_PROJECTILE(%s,%d,%d,%d,%d)"
                                                 : "DEH_MONSTER_PROJECTILE(%s,%d,%d,%d,%d)",
                                             ProjectileName(name, true).c_str(), arg(2), arg(3),
                                             arg(4), arg(5));
            return;
        }
        case kA_ConsumeAmmo:
            text = FormatText("DEH_WEAPON_CONSUMEAMMO(%d)", arg(1));
            return;
        case kA_CheckAmmo:
            jump_text("DEH_WEAPON_CHECKAMMO(%s,%d)", arg(2));
            return;
        case kA_GunFlashTo:
            jump_text("DEH_WEAPON_GUNFLASH_TO(%s,%d)", arg(2));
            return;
        case kA_RadiusDamage:
            text = FormatText("DEH_RADIUS_DAMAGE(%d,%d)", arg(1), arg(2));
            return;
        case kA_HealChase:
            MarkSound(arg(2));
            jump_text("DEH_HEAL_CHASE(%s,%d)", arg(2));
            return;
        case kA_SpawnObject:
        {
            const std::string name = SpawnedThingName(state, number, code_pointer);
            text = name.empty() ? "NOTHING"
                                : FormatText("DEH_SPAWN_OBJECT(%s,%d,%d,%d,%d,%d,%d,%d)",
                                             ProjectileName(name, false).c_str(), arg(2), arg(3),
                                             arg(4), arg(5), arg(6), arg(7), arg(8));
            return;
        }
        case kA_MonsterBulletAttack:
            text = FormatText("DEH_MONSTER_BULLET(%d,%d,%d,%d,%d)", arg(1), arg(2), arg(3), arg(4),
                              arg(5));
            return;
        case kA_MonsterMeleeAttack:
            MarkSound(arg(3));
            text = FormatText("DEH_MONSTER_MELEE(%d,%d,%d,%d)", arg(1), arg(2), arg(3), arg(4));
            return;
        case kA_JumpIfHealthBelow:
            jump_text("DEH_HEALTH_JUMP(%s,%d)", arg(2));
            return;
        case kA_SeekTracer:
            text = FormatText("DEH_SEEK_TRACER(%d,%d)", arg(1), arg(2));
            return;
        case kA_FindTracer:
            text = FormatText("DEH_FIND_TRACER(%d,%d)", arg(1), arg(2));
            return;
        case kA_JumpIfTargetInSight:
            jump_text("DEH_TARGET_SIGHT_JUMP(%s,%d)", arg(2));
            return;
        case kA_JumpIfTargetCloser:
            jump_text("DEH_TARGET_CLOSER_JUMP(%s,%d)", arg(2));
            return;
        case kA_JumpIfTracerInSight:
            jump_text("DEH_TRACER_SIGHT_JUMP(%s,%d)", arg(2));
            return;
        case kA_JumpIfTracerCloser:
            jump_text("DEH_TRACER_CLOSER_JUMP(%s,%d)", arg(2));
            return;
        case kA_JumpIfFlagsSet:
        {
            const std::string target = state_arg(1);
            text = target.empty()
                       ? "NOTHING"
                       : FormatText("DEH_FLAG_JUMP(%s,%d,%d)", target.c_str(), arg(2), arg(3));
            return;
        }
        case kA_AddFlags:
            text = FormatText("DEH_ADD_FLAGS(%d,%d)", arg(1), arg(2));
            return;
        case kA_RemoveFlags:
            text = FormatText("DEH_REMOVE_FLAGS(%d,%d)", arg(1), arg(2));
            return;
        default:
            ExitWithError("Dehacked: Error - Bad special action %d\n", state.action);
    }
}

bool ChainHasWeaponFlash(int32_t state)
{
    int32_t number = state;
    // State 0 gives false at once, and a looping chain gives up after 30 states.
    for (int step = 0; step < kFlashChainLimit && number != 0; step++)
    {
        const DehackedState *record = LookupState(number);
        if (record == nullptr)
            return false;
        if ((action_table[record->action].flags & kActionFlagWeaponFlash) != 0)
            return true;
        // Tested after the action, because a state that lasts forever still performs its own
        // action but never reaches its next state.
        if (record->tics < 0)
            return false;
        number = record->next;
    }
    return false;
}

bool WriteEntryStates(const std::vector<LabelSeed> &seeds, const char *writing_order)
{
    ResetLabelGroups();
    bool seeded = false;
    for (const LabelSeed &seed : seeds)
        seeded = SeedLabelGroup(seed.letter, seed.state) || seeded;
    if (!seeded)
        return false;
    ExpandLabelGroups();
    // Letters without a group write nothing, so the order may name labels that this entry lacks.
    for (const char *letter = writing_order; *letter != 0; letter++)
        WriteLabelGroup(*letter);
    return true;
}

std::vector<LabelSeed> ThingLabelSeeds(const DehackedThing &thing)
{
    // The last seed of a shared state owns it, so this order lets IDLE win over every other label
    // and RESPAWN over none.
    return {{'R', thing.raisestate}, {'X', thing.xdeathstate},  {'D', thing.deathstate},
            {'P', thing.painstate},  {'M', thing.missilestate}, {'L', thing.meleestate},
            {'E', thing.seestate},   {'S', thing.spawnstate}};
}
