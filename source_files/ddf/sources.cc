// The source queue and the reading of all definitions in the kinds' order.

#include "ddf/sources.h"

#include <cstring>
#include <utility>

#include "kri/message.h"

// Holds the queue of definition texts and reads it in the order of the kinds table, with start-up
// and finishing passes run from tables of their own. ReadSource takes the text out of a record but
// leaves the record in its place, so queue positions do not shift. The RTS reader and the wait
// disarmer are function pointers; while either is null, its step is skipped.
std::vector<DDFFile> ddf_sources;

namespace
{
DDFRtsReader rts_reader = nullptr;
DDFRtsWaitDisarmer rts_wait_disarmer = nullptr;

void RunPasses(const DDFPass *passes)
{
    // The row without a unit ends a table; a unit that has no pass carries a null run and is
    // merely skipped.
    for (const DDFPass *pass = passes; pass->unit != nullptr; pass++)
    {
        if (pass->run != nullptr)
            pass->run();
    }
}

void ReadSource(const DDFKindInfo &row, DDFFile &file)
{
    PrintMessage("Parsing %s from: %s\n", row.print_name, file.source.c_str());

    // The text leaves the queue record first: the record stays, and a reader that queues
    // further sources cannot pull it from under the read.
    const std::string text = std::move(file.text);
    const std::string source = file.source;
    // A moved-from string has no guaranteed contents, hence the clear. It must precede the reader,
    // whose queuing may reallocate ddf_sources and leave file dangling; nothing below touches file
    // once a reader has run.
    file.text.clear();

    const bool was_strict = strict_errors;
    if (file.converted)
        strict_errors = false;

    if (row.kind == kDDFKindRadTrig)
    {
        if (rts_wait_disarmer != nullptr)
            for (const std::string &map : file.disarmed_wait_maps)
                rts_wait_disarmer(map.c_str());
        if (rts_reader != nullptr)
            rts_reader(text, source);
    }
    else if (row.read != nullptr)
        row.read(text);

    strict_errors = was_strict;
}
}  // namespace

void DDFQueueSource(DDFKind kind, std::string &text, const std::string &source)
{
    DDFFile file;
    file.kind = kind;
    file.source = source;
    file.text = std::move(text);
    text.clear();
    ddf_sources.push_back(std::move(file));
}

void DDFQueueConvertedSources(std::vector<ConvertedDDF> &list, const std::string &source)
{
    for (ConvertedDDF &converted : list)
    {
        DDFQueueSource(converted.kind, converted.text, source);
        ddf_sources.back().converted = true;
        ddf_sources.back().disarmed_wait_maps = std::move(converted.disarmed_wait_maps);
    }
}

void DDFDumpConvertedSources(const std::vector<ConvertedDDF> &list)
{
    for (const ConvertedDDF &converted : list)
        DDFDumpText(converted.text);
}

void DDFDumpText(const std::string &text)
{
    PrintDebug("\n");
    size_t start = 0;
    // "A\nB" is printed as "A" and then "\nB".
    while (start < text.size())
    {
        // Each piece ends before a newline; the newline starts the next piece.
        size_t end = text.find('\n', start + 1);
        if (end == std::string::npos)
            end = text.size();
        PrintDebug("%s", text.substr(start, end - start).c_str());
        start = end;
    }
}

void DDFSetRtsReader(DDFRtsReader reader)
{
    rts_reader = reader;
}

void DDFSetRtsWaitDisarmer(DDFRtsWaitDisarmer disarmer)
{
    rts_wait_disarmer = disarmer;
}

void DDFPrepare() {}

void DDFStartup()
{
    RunPasses(ddf_startup_passes);
}

void DDFParseAllSources()
{
    DDFParseSourcesFrom(0);
}

void DDFParseSourcesFrom(size_t first)
{
    if (first >= ddf_sources.size())
        return;
    for (const DDFKindInfo &row : ddf_kinds)
    {
        // The size is tested anew each round, so a source queued by a reader is still read if its
        // kind is the current or a later one, but not if it is an earlier one.
        for (size_t index = first; index < ddf_sources.size(); index++)
        {
            if (ddf_sources[index].kind == row.kind)
                ReadSource(row, ddf_sources[index]);
        }
    }
}

void DDFFinishAll()
{
    RunPasses(ddf_finish_passes);
}
