// UMAPINFO application: the start-up pass that reads every UMAPINFO lump and UMAPINFO.txt
// file of the loaded data files, in load order, and turns each map entry into changes of the
// level, playlist, game and language definitions, with boss actions read as RTS scripts.
//
// Start-up calls ApplyUMAPINFO once, after the definitions and the language are finished and
// before the flats and textures are set up. A later file's entry for a map overrides what an
// earlier file set, field by field. Every failure is fatal through ExitWithError. Main
// thread only.

#pragma once

#include <string>
#include <string_view>

// The whole pass over the loaded data files.
void ApplyUMAPINFO();
// Applies the entries that ParseUMAPINFOText left in umapinfo_entries, in entry order, then
// empties the list (the part of the pass that runs for each source).
void ApplyUMAPINFOEntries();
// Reads one source's text and applies it; `source` names it in warnings and in the messages
// of its syntax errors.
void ApplyUMAPINFOText(std::string_view text, std::string_view source = "UMAPINFO");
