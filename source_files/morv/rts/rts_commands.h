// The RTS command table and the commands that describe a script rather than act: NAME, TAG,
// WHEN_APPEAR, WHEN_PLAYER_NUM, the TAGGED_ flags, TAGGED_PATH, PATH_EVENT, the ONDEATH,
// ONHEIGHT, ONCEILINGHEIGHT and ONCONDITION conditions, and WAIT and LABEL, which only shape
// the state list.
//
// The action commands have their rows in the table too; their handlers live in
// rts_action_commands.
//
// Main thread only.

#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "morv/rts/rts_reader.h"

struct RtsCommand
{
    int32_t block_level;  // RtsBlockLevel; kRtsAnyBlock: the handler checks
    const char *name;     // upper case; null ends the table
    int32_t minimum;      // fewest words, the command word included
    int32_t maximum;      // most words
    void (*handler)(const RtsWords &words);
};

constexpr int kRtsCommandCount = 86;
extern const RtsCommand rts_commands[kRtsCommandCount + 1];

// The first row whose name matches by DDFLooseCompare; null when none.
const RtsCommand *RtsFindCommand(const char *word);

// Tag-name hash to the tag name as first written (for the message of a second TAG).
extern std::unordered_map<uint32_t, std::string> rts_tag_names;

// Empties everything reading has filled: the scripts, the reader state, the define list and
// the tag names (between the inputs of tests and fuzzing; the program reads once a run).
void RtsClearEverything();
