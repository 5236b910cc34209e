// The queue of DDF sources and the start-up, reading and finishing of all definitions.
//
// Definitions are never read when they are found: every ".ddf" file, package file, DDF lump
// and converter output is queued with DDFQueueSource, and after every data file has been
// processed DDFParseAllSources reads the queue kind by kind in the order of ddf_kinds
// (ddf/kinds.h), sources of one kind in queue order. So every sound is defined before any
// thing refers to one, whatever the order of the data files.
//
// Start-up calls, in this order: DDFPrepare, DDFStartup, (data files queue their sources),
// DDFParseAllSources, and later DDFFinishAll. RTS sources (kind RadTrig) go to the reader the
// game registers with DDFSetRtsReader.
//
// Main thread only, during start-up.

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ddf/kinds.h"

// One queued source.
struct DDFFile
{
    DDFKind kind;
    std::string source;  // where it came from, shown in messages
    std::string text;    // emptied once read
    bool converted = false;  // converter output: read with strict errors off
    // RTS text only: maps whose WAIT_UNTIL_DEAD waits, read before this text, are disarmed
    // right before it is read (see DDFSetRtsWaitDisarmer).
    std::vector<std::string> disarmed_wait_maps;
};

// What a converter (DeHackEd, UMAPINFO) hands over.
struct ConvertedDDF
{
    DDFKind kind;
    std::string text;
    // RTS text only: the maps whose earlier boss waits the text's blocks replace.
    std::vector<std::string> disarmed_wait_maps;
};

extern std::vector<DDFFile> ddf_sources;  // in the order of queuing

// Moves the text in (the caller's string is left empty) and copies the source name.
void DDFQueueSource(DDFKind kind, std::string &text, const std::string &source);
// Each pair in list order, under the one source name, marked as converted: whatever that name
// is (a lump, a ".deh" file, a package entry), a problem in converted text never stops the
// program, since the user did not write that text.
void DDFQueueConvertedSources(std::vector<ConvertedDDF> &list, const std::string &source);
// The texts of converted sources to the debug file (with debug_dehacked on).
void DDFDumpConvertedSources(const std::vector<ConvertedDDF> &list);
// "\n" and then the text, line by line, to the debug file.
void DDFDumpText(const std::string &text);

// The game's RTS parser, for queued RTS sources (text, source name).
using DDFRtsReader = void (*)(const std::string &text, const std::string &source);
void DDFSetRtsReader(DDFRtsReader reader);
// The game's disarming of a map's WAIT_UNTIL_DEAD scripts, called for each of an RTS source's
// disarmed_wait_maps before the source goes to the reader: a converter's boss block of a map
// then replaces the map's boss ending read earlier instead of adding a second one.
using DDFRtsWaitDisarmer = void (*)(const char *map_name);
void DDFSetRtsWaitDisarmer(DDFRtsWaitDisarmer disarmer);

void DDFPrepare();          // nothing to do; start-up calls it before DDFStartup
void DDFStartup();          // every unit's initialisation (ddf_startup_passes)
void DDFParseAllSources();  // reads the queue
// Reads the sources queued at `first` and after, kind by kind: those that the resource set-up
// queues once the whole queue has been read.
void DDFParseSourcesFrom(size_t first);
void DDFFinishAll();        // every unit's finishing pass (ddf_finish_passes)
