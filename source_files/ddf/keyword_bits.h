// Keyword bit sets and word lists of the definition kinds.
//
// Each such command names one keyword of its kind's DDFSpecialFlag table: a positive match
// sets the row's bits in the member, a negative one (a NO_ form, or a negative row) clears
// them. The caller reports a keyword no row matches in its own words.

#pragma once

#include <cstdint>

#include "ddf/command_table.h"

// Applies the keyword to the bits; false when no row matches (the bits are unchanged).
bool DDFApplyKeywordBits(const char *keyword, const DDFSpecialFlag *table, int32_t *bits,
                         bool allow_prefixes);

// Word lists (TYPE = PATCH, SCALING = ZOOM ...) are DDFSpecialFlag tables whose flags are the
// values: the value of the row matching the word by DDFLooseCompare; false when none.
bool DDFLookupWord(const char *word, const DDFSpecialFlag *table, int32_t *value);
