// The RTS reader: turns radius trigger script text into the scripts of rts_scripts.
//
// RtsParseText reads one whole text: it joins backslash-continued lines, splits each logical
// line into words (strings and parenthesised expressions stay one word each, ';' and "//"
// start comments), replaces words by their #DEFINE values (the list the DDF reader shares,
// emptied after every text) and dispatches the line through rts_commands. The block
// commands (START_MAP, the trigger openers, the END forms) and the directives (#DEFINE,
// #VERSION, #CLEARALL, #CLEAR_MAP) live here, as do the parameter readers every command
// handler uses and the message functions.
//
// Errors stop the program through ScriptError, which names the line and the source the
// caller passed; problems (ScriptProblem) are fatal under ddf_strict, else warnings, silent
// under ddf_quiet.
//
// Main thread only; the reader state is global and not reentrant.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kri/message.h"

struct RadScript;
struct RtsParameters;
using RtsActionRoutine = void (*)(struct rad_trigger_t *trigger, RtsParameters *parameters);

enum RtsBlockLevel
{
    kRtsAnyBlock = -1,
    kRtsOuterArea = 0,
    kRtsMapArea = 1,
    kRtsTriggerArea = 2,
};

using RtsWords = std::vector<std::string>;

// Reader state (see RtsParseText).
extern std::string rts_source_name;  // shown in messages
extern int32_t rts_line_number;      // first physical line of the logical line being read
extern std::string rts_line_text;    // the logical line, after joining
extern int32_t rts_block_level;      // RtsBlockLevel
extern char *rts_current_map;        // owned, upper case; null outside map blocks
extern RadScript *rts_current_script;
extern int32_t rts_pending_tics;  // WAIT tics for the next state
extern char *rts_pending_label;   // owned; LABEL for the next state

// The name of a block level for messages ("outer area", "map area", "trigger area").
const char *RtsBlockLevelName(int32_t level);

// Reads one whole text. The source name is shown in every message ("RSCRIPT" when empty).
void RtsParseText(const std::string &text, const std::string &source);

// The start-up step: binds the RTS seams (BindRtsSeams), resets the tip slots, registers
// RtsParseText as the reader of queued RTS sources and RtsResetMapWaitUntilDead as the
// disarmer of the maps a converted source replaces the boss waits of.
void RtsStartup();

// Puts the reader state back as at program start (for tests and fuzzing; scripts stay).
void RtsResetReader();

// Splits one logical line into words, #DEFINE values replacing words.
RtsWords RtsTokeniseLine(const std::string &line);

[[noreturn]] void ScriptError(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
void ScriptWarning(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
void ScriptProblem(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);

// Parameter readers; bad words are fatal with the word in the message.
int32_t RtsReadInteger(const std::string &word);
float RtsReadNumber(const std::string &word);
float RtsReadPercent(const std::string &word);
float RtsReadSignedPercent(const std::string &word);
bool RtsReadBoolean(const std::string &word);
// Sets *tics; a word that holds no time is a warning and leaves *tics as it was.
void RtsReadTime(const std::string &word, int32_t *tics);
// The text between the quote marks, "\n" becoming a line feed.
char *RtsReadQuotedText(const std::string &word);
// LABEL or LABEL:n; *label gets an owned copy, *offset n - 1 (0 when n is 1 or less).
void RtsReadLabel(const std::string &word, const char *command, char **label, int32_t *offset);

// Appends a state with the pending tics and label to the current script.
void RtsAppendState(RtsActionRoutine action, RtsParameters *parameters);

// Handlers of the block and directive rows of rts_commands.
void RtsStartMap(const RtsWords &words);
void RtsEndMap(const RtsWords &words);
void RtsRadiusTrigger(const RtsWords &words);
void RtsRectTrigger(const RtsWords &words);
void RtsSectorTrigger(const RtsWords &words);
void RtsEndTrigger(const RtsWords &words);
void RtsDefine(const RtsWords &words);
void RtsVersion(const RtsWords &words);
void RtsClearAll(const RtsWords &words);
void RtsClearMap(const RtsWords &words);
