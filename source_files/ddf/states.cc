// The state table, the STATES(label) reader and the label resolution.

#include "ddf/states.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "ddf/reader.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Builds animation states from the fields of STATES(label) commands and links them to each other.
// DDFParseStatesCommand picks out the label and its default redirect, DDFMainLoadStates appends a
// state or changes the newest one, and DDFStateResolveLabels replaces stored label references with
// state numbers when the entry ends. They share the state table, the name lists, the pending
// labels and the first state of the current command. DDFStatesStartup has to run before them,
// because number 0 serves both as the null state and as the mark of an empty range.
std::vector<State> ddf_states;
int32_t ddf_state_count = 0;
DDFNameList ddf_sprite_names;
DDFNameList ddf_model_names;
// A label's position here is part of the encodings made from it, so the list may only be appended
// to until the references are resolved.
std::vector<std::string> ddf_pending_labels;

namespace
{
constexpr int kMaximumStateParts = 10;
constexpr int kMaximumLabelLength = 64;  // between "STATES(" and ')'
// One below the multiplier, so the largest offset, 65535, still fits without carrying into the
// label index.
constexpr int32_t kMaximumOffset = kStateLabelReference - 1;
const char kNullName[] = "!nullptr!";

struct StateKeyword
{
    const char *name;
    uint16_t flag;
};
constexpr StateKeyword kStateKeywords[] = {
    {"FAST", kStateFlagFast},
};

// The first state of the STATES command being read (set by its first field).
int32_t command_first_state = 0;

// REMOVE is not a label. The loader tests for it before asking for a reference, so it is not
// entered among the pending labels.
bool IsRemove(const std::string &label)
{
    return DDFLooseCompare(label.c_str(), "REMOVE") == 0;
}

// Splits at ':' outside parentheses into at most ten parts (the rest is ignored). A part
// starting with '#' makes a redirect: only it and the part after it are kept. The result
// always has ten entries; *part_count tells how many the text had.
std::vector<std::string> SplitStateText(const char *text, bool *is_redirect, int *part_count)
{
    // Starts with one empty part to collect the characters before the first colon, so empty text
    // yields a single empty part.
    std::vector<std::string> parts(1);
    int depth = 0;
    for (const char *c = text; *c != 0; c++)
    {
        // The depth keeps colons inside an argument together: "A:B(1:2):C" splits into "A",
        // "B(1:2)" and "C".
        if (*c == '(')
            depth++;
        else if (*c == ')' && --depth < 0)
            DDFError("Mismatched ) bracket in states: %s\n", text);
        if (*c != ':' || depth > 0)
            parts.back() += *c;
        else if (static_cast<int>(parts.size()) == kMaximumStateParts)
            break;
        else
            parts.emplace_back();
    }
    *is_redirect = false;
    for (size_t i = 0; i < parts.size(); i++)
    {
        if (!parts[i].empty() && parts[i][0] == '#')
        {
            *is_redirect = true;
            // For "X:Y:#SEE:2" the redirect is found at index 2, the two parts before it are
            // dropped, and "#SEE" and "2" remain, so the count is 2.
            parts.erase(parts.begin(), parts.begin() + i);
            parts.resize(std::min<size_t>(parts.size(), 2));
            break;
        }
    }
    *part_count = static_cast<int>(parts.size());
    // Padding follows the count, so callers can index parts 0 to 9 freely while part_count still
    // tells how much was written.
    parts.resize(kMaximumStateParts);
    return parts;
}

// Tries the previous hit first, which makes a repeated name cheap, then searches from the newest
// name down. Names match without regard to case and keep the spelling they were added with. Both
// searches leave out index 0, so a name can never be given the number that means none.
int FindOrAddName(DDFNameList &list, const std::string &name)
{
    if (list.last_hit > 0 && CompareTextNoCase(list.names[list.last_hit], name) == 0)
        return list.last_hit;
    for (int i = static_cast<int>(list.names.size()) - 1; i >= 1; i--)
    {
        if (CompareTextNoCase(list.names[i], name) == 0)
        {
            list.last_hit = i;
            return i;
        }
    }
    list.names.push_back(name);
    list.last_hit = static_cast<int>(list.names.size()) - 1;
    return list.last_hit;
}

// Assigns the flags instead of adding to them, so it must run before ReadStateFlags. The weapon
// bit is added last for the same reason.
void ReadFrame(const std::string &frame, bool is_weapon, State *state)
{
    const char first = frame[0];
    // The range goes past 'Z' up to ']', giving frames 0 to 28; 'C' gives 2. Lower-case letters
    // are refused.
    if (first >= 'A' && first <= ']')
    {
        state->frame = static_cast<uint16_t>(first - 'A');
        state->flags = 0;
    }
    else if (first == '@' && frame[1] >= '0' && frame[1] <= '9')
    {
        // Model frames are written from 1 but stored from 0: "@1" becomes 0 and "@65536" becomes
        // 65535, while "@0" becomes -1 and is refused.
        const long number = std::strtol(frame.c_str() + 1, nullptr, 10) - 1;
        if (number < 0 || number > UINT16_MAX)
            DDFError("DDFMainLoadStates: Illegal model frame: %s\n", frame.c_str());
        state->frame = static_cast<uint16_t>(number);
        state->flags = kStateFlagModel;
    }
    else if (first == '@' && (frame[1] == '_' || (frame[1] >= 'A' && frame[1] <= 'Z') ||
                              (frame[1] >= 'a' && frame[1] <= 'z')))
    {
        // A named frame has no number at this point, so 0 fills the field and the name without its
        // '@' is kept in the state.
        state->frame = 0;
        state->flags = kStateFlagModel | kStateFlagModelName;
        state->model_frame_name = frame.substr(1);
    }
    else if (first == '@')
        DDFError("DDFMainLoadStates: Illegal model frame: %s\n", frame.c_str());
    else
        DDFError("DDFMainLoadStates: Illegal sprite frame: %s\n", frame.c_str());
    if (is_weapon)
        state->flags |= kStateFlagWeapon;
}

uint16_t ReadBrightness(const std::string &text)
{
    if (CompareTextNoCase(text, "NORMAL") == 0)
        return 0;
    if (CompareTextNoCase(text, "BRIGHT") == 0)
        return 255;
    if (ComparePrefixNoCase(text, "LIT") == 0)
    {
        // Scales 0 to 99 onto 0 to 255 in whole numbers: LIT50 gives 12750 / 99 = 128 and LIT99
        // gives 255. Levels outside that range are clamped, and LIT without digits gives 0.
        const long level = std::strtol(text.c_str() + 3, nullptr, 10) * 255 / 99;
        return static_cast<uint16_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
    }
    DDFReportProblem("DDFMainLoadStates: Lighting is not BRIGHT or NORMAL\n");
    return 0;
}

// The first matching row wins, so table order matters if two keywords compare equal. A leading '!'
// is a mark in the table and takes no part in the comparison.
const DDFActionCode *FindAction(const DDFActionCode *actions, const std::string &keyword)
{
    for (const DDFActionCode *row = actions; row->keyword != nullptr; row++)
    {
        const char *name = (row->keyword[0] == '!') ? row->keyword + 1 : row->keyword;
        if (DDFLooseCompare(name, keyword.c_str()) == 0)
            return row;
    }
    return nullptr;
}

void ReadAction(const std::string &text, const DDFActionCode *actions, State *state)
{
    std::string keyword = text;
    std::string argument;
    const size_t open = text.find('(');
    // Splits only when the text ends in ')': "FOO(1,2)" gives the keyword "FOO" and the argument
    // "1,2". Otherwise the whole text is the keyword and the argument stays empty.
    if (open != std::string::npos && text.size() > 3 && text.back() == ')')
    {
        keyword = text.substr(0, open);
        argument = text.substr(open + 1, text.size() - open - 2);
    }
    const DDFActionCode *row = FindAction(actions, keyword);
    if (row == nullptr)
    {
        DDFReportProblem("Unknown code pointer: %s\n", keyword.c_str());
        return;
    }
    state->action = row->routine;
    // The old record goes before the parser runs, so a parser that stores nothing cannot leave a
    // record of another type for the new routine.
    state->action_argument.Reset();
    // The parser is called even when the argument is empty, so it has to accept empty text. For a
    // row without a parser, text in brackets is dropped.
    if (row->parser != nullptr)
        row->parser(argument.c_str(), state);
}

// Adds to the bits that ReadFrame has set. An unknown word is reported and the words after it
// still count.
void ReadStateFlags(const std::string &text, State *state)
{
    for (const std::string &word : SplitText(text, '+'))
    {
        bool known = false;
        for (const StateKeyword &keyword : kStateKeywords)
        {
            if (DDFLooseCompare(word.c_str(), keyword.name) == 0)
            {
                state->flags |= keyword.flag;
                known = true;
            }
        }
        if (!known)
            DDFReportProblem("Unknown state flag: %s\n", word.c_str());
    }
}

// A redirect with nothing but zero-tic states without action before it would loop for ever
// within one tic.
bool CommandIsEmptyLoop(int32_t last)
{
    for (int32_t number = command_first_state; number <= last; number++)
    {
        const State &state = ddf_states[number];
        if (state.tics != 0 || state.action != kActionRoutineNone)
            return false;
    }
    return true;
}

// One encoding to a state number; `following` is what "no target" becomes.
int32_t ResolveTarget(const StateGroup &group, int32_t encoded, int32_t following)
{
    if (encoded == kStateRemove)
        return 0;
    // Anything else below 65536 means no target, so a plain state number must not be put into next
    // or jump before the resolution.
    if (encoded < kStateLabelReference)
        return following;
    // Undoes DDFStateLabelReference: 131074 is 2 x 65536 + 2, which gives label index 1 and offset
    // 2.
    const size_t label_index = encoded / kStateLabelReference - 1;
    const int32_t offset = encoded % kStateLabelReference;
    KRI_ASSERT(label_index < ddf_pending_labels.size());
    const char *label = ddf_pending_labels[label_index].c_str();
    const int32_t target = DDFStateIndexForLabel(group, label, false);
    if (target == 0)
        return 0;  // reported; an offset from nowhere must not land in another entry's states
    // Keeps the result usable as an index: with 500 states and a label at 498, offset 1 gives 499
    // and offset 2 is refused.
    if (target + offset >= ddf_state_count)
    {
        DDFReportProblem("Label '%s' with offset %d lies beyond the state table.\n", label,
                         offset + 1);
        return 0;
    }
    return target + offset;
}

// Goes from the newest range to the oldest and from the highest number down, so a label given
// twice leads to its latest list. An entry that extends another can therefore replace a list by
// giving its label again.
int32_t SearchLabel(const StateGroup &group, const char *label)
{
    for (auto range = group.rbegin(); range != group.rend(); ++range)
    {
        if (range->first == 0)
            continue;
        for (int32_t number = range->last; number >= range->first; number--)
        {
            if (DDFLooseCompare(ddf_states[number].label.c_str(), label) == 0)
                return number;
        }
    }
    return 0;
}
}  // namespace

StateArgument::StateArgument(StateArgument &&other) noexcept
    : record_(other.record_), destroy_(other.destroy_)
{
    // The source must let go of the record, or both objects would destroy it. The state table
    // depends on this whenever it grows and moves its states.
    other.record_ = nullptr;
    other.destroy_ = nullptr;
}

StateArgument &StateArgument::operator=(StateArgument &&other) noexcept
{
    if (this != &other)
    {
        // Dropping the old record first means the swap hands two nulls to the other side. Without
        // the self-assignment check this would destroy the very record to be kept.
        Reset();
        std::swap(record_, other.record_);
        std::swap(destroy_, other.destroy_);
    }
    return *this;
}

// Clears both pointers, so a second call does nothing. A record that is merely referred to has no
// destroy function and is just forgotten.
void StateArgument::Reset()
{
    if (destroy_ != nullptr)
        destroy_(record_);
    record_ = nullptr;
    destroy_ = nullptr;
}

void DDFStatesStartup()
{
    // Clearing also destroys the argument records the states own, and makes state numbers held
    // from before meaningless.
    ddf_states.clear();
    ddf_states.emplace_back();  // the null state: all zero, tics -1, jump -1
    ddf_state_count = 1;
    ddf_sprite_names.names.assign(1, kNullName);
    ddf_sprite_names.last_hit = 0;
    ddf_model_names.names.assign(1, kNullName);
    ddf_model_names.last_hit = 0;
    ddf_pending_labels.clear();
    command_first_state = 0;
}

// Nothing is changed until the prefix, the bracket and the label length have been checked, so
// false leaves the entry and the table as they were. The label table must end with a null label,
// since the search has no other stop.
bool DDFParseStatesCommand(void *entry, StateGroup &group, const char *field, const char *contents,
                           int index, bool is_last, bool is_weapon, const DDFStateLabelInfo *labels,
                           const DDFActionCode *actions)
{
    if (CompareTextNoCaseN(field, "STATES(", 7) != 0)
        return false;
    const char *close = std::strchr(field + 7, ')');
    if (close == nullptr)
        return false;
    const int length = static_cast<int>(close - (field + 7));
    if (length < 1 || length > kMaximumLabelLength)
        return false;
    const std::string label(field + 7, length);

    int32_t *state_member = nullptr;
    const char *redirect = nullptr;
    const DDFStateLabelInfo *row = labels;
    for (; row->label != nullptr; row++)
    {
        if (DDFLooseCompare(label.c_str(), row->label) == 0)
            break;
    }
    // Only a label from the table has a member to fill. The default redirect goes with the last
    // field alone, because earlier states run on to the state after them.
    if (row->label != nullptr)
    {
        state_member = static_cast<int32_t *>(row->member(entry));
        if (is_last)
            redirect = row->default_redirect;
    }
    else if (is_last)
        redirect = is_weapon ? "READY" : "IDLE";

    DDFMainLoadStates(contents, label.c_str(), group, state_member, index, redirect, actions,
                      is_weapon);
    return true;
}

// Offsets beyond what the encoding holds are kept at its largest, which the resolution then
// finds beyond the state table.
int32_t DDFStateOffsetFromCount(int32_t count)
{
    if (count <= 1)
        return 0;
    // A count of 3 gives 2, and 70000 gives 65535.
    return (count - 1 > kMaximumOffset) ? kMaximumOffset : count - 1;
}

int32_t DDFStateLabelReference(const std::string &label, int32_t offset)
{
    // The comparison is loose, so spellings that compare equal share one index.
    size_t index = 0;
    while (index < ddf_pending_labels.size() &&
           DDFLooseCompare(ddf_pending_labels[index].c_str(), label.c_str()) != 0)
        index++;
    if (index == ddf_pending_labels.size())
        ddf_pending_labels.push_back(label);
    // Adding 1 to the index makes even the first label with offset 0 come out as 65536, clear of
    // the values for remove and no target. The offset must be from 0 to 65535, or it would change
    // the label index.
    return static_cast<int32_t>(index + 1) * kStateLabelReference + offset;
}

// A redirect changes the newest state and returns; other text appends one state. Fields must
// arrive in their written order, since index 0 marks the start of a list and a redirect acts on
// the last state read.
void DDFMainLoadStates(const char *text, const char *label, StateGroup &group,
                       int32_t *state_member, int index, const char *redirect,
                       const DDFActionCode *actions, bool is_weapon)
{
    KRI_ASSERT(group.size() > 0);
    bool is_redirect = false;
    int part_count = 0;
    const std::vector<std::string> parts = SplitStateText(text, &is_redirect, &part_count);

    if (parts[0].empty())
        DDFError("Missing sprite in state frames: `%s'\n", text);

    if (is_redirect)
    {
        StateRange &range = group.back();
        if (range.first == 0)
            DDFError("Redirector used without any states (`%s')\n", text);
        const std::string target = parts[0].substr(1);
        const int32_t count = static_cast<int32_t>(std::strtol(parts[1].c_str(), nullptr, 10));
        // "#SEE:3" points the newest state two states past SEE. A bare "#SEE" has an empty second
        // part, which reads as 0 and gives offset 0.
        ddf_states[range.last].next =
            IsRemove(target) ? kStateRemove
                             : DDFStateLabelReference(target, DDFStateOffsetFromCount(count));
        return;
    }

    if (part_count < 5)
    {
        if (std::strchr(text, '[') != nullptr)
            DDFError("DDFMainLoadStates: Bad state '%s', possibly missing ';'\n", text);
        DDFError("Bad state '%s'\n", text);
    }

    // Growing the table can move its records, so the reference to the new state is taken only
    // afterwards. The count must rise with it to stay equal to the table's size.
    ddf_states.emplace_back();
    const int32_t number = ddf_state_count++;
    StateRange &range = group.back();
    // Testing for 0 works because the null state holds that number, so an appended state is
    // numbered 1 or higher.
    if (range.first == 0)
        range.first = number;
    range.last = number;
    State &state = ddf_states[number];

    // Only the first state of a list carries the label, which makes it the point that ":N" offsets
    // count from.
    if (index == 0)
    {
        command_first_state = number;
        if (state_member != nullptr)
            *state_member = number;
        state.label = label;
    }
    // The label may belong to a list further on in the entry, so only a reference is stored here.
    if (redirect != nullptr && state.next == 0)
        state.next = IsRemove(redirect) ? kStateRemove : DDFStateLabelReference(redirect, 0);

    if (parts[1].empty() || parts[2].empty() || parts[3].empty())
        DDFError("Bad state frame, missing fields: %s\n", text);
    // Must come before the sprite is looked up, because the model flag it sets decides which name
    // list is used.
    ReadFrame(parts[1], is_weapon, &state);
    if (CompareTextNoCase(parts[0], "NULL") == 0)
        state.sprite = 0;
    else if (state.flags & kStateFlagModel)
        state.sprite = static_cast<uint16_t>(DDFAddModelName(parts[0]));
    else
        state.sprite = static_cast<uint16_t>(DDFAddSpriteName(parts[0]));
    state.tics = static_cast<int32_t>(std::strtol(parts[2].c_str(), nullptr, 10));

    if (redirect != nullptr && DDFLooseCompare(label, redirect) == 0 && CommandIsEmptyLoop(number))
        state.tics = 1;

    state.bright = ReadBrightness(parts[3]);
    // The fifth part may be empty, leaving the state without an action, but its colon is required
    // for the count to reach five.
    if (!parts[4].empty())
        ReadAction(parts[4], actions, &state);
    if (!parts[5].empty())
        ReadStateFlags(parts[5], &state);
}

// Must run just once for each range: on a second pass, finished numbers below 65536 would be read
// as no target. Older ranges are left alone, so their states keep the targets they were given when
// they were finished.
void DDFStateResolveLabels(StateGroup &group)
{
    KRI_ASSERT(!group.empty());
    const StateRange range = group.back();
    if (range.first == 0)
        group.pop_back();
    else
    {
        for (int32_t number = range.first; number <= range.last; number++)
        {
            // The last state leads to the null state; otherwise it would run on into whatever is
            // appended after this range.
            const int32_t following = (number == range.last) ? 0 : number + 1;
            State &state = ddf_states[number];
            // An untouched next of 0 becomes the following state, while an untouched jump of -1
            // becomes 0.
            state.next = ResolveTarget(group, state.next, following);
            state.jump = ResolveTarget(group, state.jump, following);
        }
    }
    ddf_pending_labels.clear();
}

int32_t DDFStateIndexForLabel(const StateGroup &group, const char *label, bool quiet)
{
    int32_t number = SearchLabel(group, label);
    if (number == 0 && DDFLooseCompare(label, "IDLE") == 0)
        number = DDFStateIndexForLabel(group, "SPAWN", false);
    if (number == 0 && !quiet)
        DDFReportProblem("Unknown label '%s' (object has no such frames).\n", label);
    return number;
}

bool StateGroupContains(const StateGroup &group, int32_t number)
{
    for (const StateRange &range : group)
    {
        // Skipping empty ranges keeps their zeros from claiming the null state, so 0 belongs to no
        // group.
        if (range.first != 0 && number >= range.first && number <= range.last)
            return true;
    }
    return false;
}

void StateGroupAddRange(StateGroup &group)
{
    group.push_back(StateRange{});
}

// Sprites and models are numbered separately, so a state's sprite index means nothing without its
// model flag.
int DDFAddSpriteName(const std::string &name)
{
    return FindOrAddName(ddf_sprite_names, name);
}

int DDFAddModelName(const std::string &name)
{
    return FindOrAddName(ddf_model_names, name);
}
