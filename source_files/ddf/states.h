// The global state (frame) table and the reader of STATES(label) commands.
//
// Things, weapons and attacks describe their animation and behaviour as STATES(label)
// commands; every state of every definition lives in the one table ddf_states, and each
// definition keeps a StateGroup: the ranges of that table it owns. State 0 is the null state.
// A kind calls StateGroupAddRange when an entry starts reading states, hands every field to
// DDFParseStatesCommand, and calls DDFStateResolveLabels when the entry is finished.
//
// While an entry is read, a state's next and jump hold encodings (-1 remove, 0 no target yet,
// (index in ddf_pending_labels + 1) x 65536 + offset for a label reference);
// DDFStateResolveLabels turns them into state numbers. After that, every next and jump names
// a state inside the table.
//
// The table only grows, so state numbers stay valid for the run; the records may move when it
// grows, so hold numbers, not pointers. Main thread only, during start-up.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddf/action_routines.h"
#include "ddf/command_table.h"

// An owned argument record whose type only the keyword's parser and its routine know.
// Definitions owned by their containers (attacks, sounds) are held without being owned.
class StateArgument
{
public:
    StateArgument() = default;
    ~StateArgument() { Reset(); }
    StateArgument(StateArgument &&other) noexcept;
    StateArgument &operator=(StateArgument &&other) noexcept;
    StateArgument(const StateArgument &) = delete;
    StateArgument &operator=(const StateArgument &) = delete;

    template <typename Record>
    void Own(Record *record)
    {
        Reset();
        record_ = record;
        destroy_ = [](void *owned) { delete static_cast<Record *>(owned); };
    }
    template <typename Record>
    void Refer(const Record *record)
    {
        Reset();
        record_ = const_cast<Record *>(record);
    }
    template <typename Record>
    Record *As() const
    {
        return static_cast<Record *>(record_);
    }
    bool IsEmpty() const { return record_ == nullptr; }
    void Reset();

private:
    void *record_ = nullptr;
    void (*destroy_)(void *) = nullptr;  // null when the record is not owned
};

enum StateFlag : uint16_t
{
    kStateFlagWeapon = 1,     // a state of a weapon
    kStateFlagModel = 2,      // a model frame
    kStateFlagModelName = 4,  // a model frame given by name
    kStateFlagFast = 8,       // the FAST keyword
};

// Encoding of next and jump while an entry is read.
constexpr int32_t kStateRemove = -1;
constexpr int32_t kStateLabelReference = 65536;  // (label index + 1) x this + offset

struct State
{
    uint16_t sprite = 0;  // index into ddf_sprite_names (ddf_model_names for models); 0 none
    uint16_t frame = 0;   // letter minus 'A', model frame minus 1, or 0 for a named model frame
    uint16_t bright = 0;  // 0 to 255
    uint16_t flags = 0;   // StateFlag bits
    int32_t tics = -1;    // -1 for ever
    std::string model_frame_name;
    std::string label;  // on the first state of each STATES(label) list
    DDFActionRoutineId action = kActionRoutineNone;
    StateArgument action_argument;
    int32_t rts_tag_type = 0;  // of an RTS tag argument: 0 number, 1 name hash
    int32_t next = 0;
    int32_t jump = -1;
};

struct StateRange
{
    int32_t first = 0;  // 0: the range holds no state yet
    int32_t last = 0;
};
using StateGroup = std::vector<StateRange>;

// A list of sprite or model names; entry 0 is "!nullptr!" and never matches.
struct DDFNameList
{
    std::vector<std::string> names;
    int last_hit = 0;
};

extern std::vector<State> ddf_states;
extern int32_t ddf_state_count;  // ddf_states.size()
extern DDFNameList ddf_sprite_names;
extern DDFNameList ddf_model_names;
extern std::vector<std::string> ddf_pending_labels;  // labels named by the entry being read

// One standard label of a kind: the member of the entry that gets the label's first state,
// and where a STATES(label) list goes after its last state when that names nothing.
struct DDFStateLabelInfo
{
    const char *label;  // null ends the table
    const char *default_redirect;
    DDFMemberLocator member;  // an int32_t state number in the entry
};

// Reads the text in an action keyword's brackets into the state (empty text: no change).
using DDFStateArgumentParser = void (*)(const char *argument, State *state);

// One action keyword; the keyword is matched by DDFLooseCompare after a leading '!'.
struct DDFActionCode
{
    const char *keyword;  // null ends the table
    DDFActionRoutineId routine;
    DDFStateArgumentParser parser;  // null: the keyword takes no argument
};

// The table with the null state, and both name lists with their "!nullptr!" entry.
void DDFStatesStartup();

// True when the field is a STATES(label) command (then read); false lets the kind try its
// other commands. `entry` receives the label's first state through the label table.
bool DDFParseStatesCommand(void *entry, StateGroup &group, const char *field, const char *contents,
                           int index, bool is_last, bool is_weapon, const DDFStateLabelInfo *labels,
                           const DDFActionCode *actions);
// Reads one field of a STATES command: a state or a #LABEL[:N] redirect.
void DDFMainLoadStates(const char *text, const char *label, StateGroup &group,
                       int32_t *state_member, int index, const char *redirect,
                       const DDFActionCode *actions, bool is_weapon);
// Turns the encodings of the group's newest range into state numbers (an empty newest range
// is removed) and empties ddf_pending_labels.
void DDFStateResolveLabels(StateGroup &group);
// The newest state carrying the label (IDLE falls back to SPAWN); 0 when none.
int32_t DDFStateIndexForLabel(const StateGroup &group, const char *label, bool quiet);
// A ":N" count as an offset from the labelled state: N - 1 when N is above 1, else 0.
int32_t DDFStateOffsetFromCount(int32_t count);
// The encoding of a reference to a label with an offset, adding the label to
// ddf_pending_labels when it is new.
int32_t DDFStateLabelReference(const std::string &label, int32_t offset);

bool StateGroupContains(const StateGroup &group, int32_t number);
void StateGroupAddRange(StateGroup &group);  // appends an empty range

// The index of the name in its list, appending it when absent.
int DDFAddSpriteName(const std::string &name);
int DDFAddModelName(const std::string &name);
