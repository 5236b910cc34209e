// Fuzz target: a DDF source as start-up takes it: queued, read by the reader of its kind and
// then the finishing passes of every kind. The first line of the input is the source's file
// name, which picks the kind as it does for a ".ddf" file ("things.ddf", "lines.ddf", ...);
// the rest is the text.
//
// Only the input is fuzzed, not the definitions package around it: the shipped colourmaps,
// fonts and styles and a one-text language are queued before it (they are small, and the
// finishing passes of other kinds need them). Each finishing pass then runs on its own: one
// that refuses because its kind is empty (no games, no levels) does not stop the others, but
// a refusal by the pass of the input's own kind ends the run as the program would end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ddf/kinds.h"
#include "ddf/reader.h"
#include "ddf/sources.h"
#include "fuzz_support.h"
#include "kri/string_utilities.h"
#include "morv/test_support.h"

namespace
{
struct BaseSource
{
    DDFKind kind;
    const char *file_name;
    std::string text;
};

std::vector<BaseSource> base_sources;

void QueueBaseSources(DDFKind input_kind)
{
    for (const BaseSource &base : base_sources)
    {
        if (base.kind == input_kind)
            continue;
        std::string text = base.text;
        DDFQueueSource(base.kind, text, base.file_name);
    }
}

// The finishing passes in their order, as DDFFinishAll runs them, each on its own.
void FinishEveryKind(DDFKind input_kind)
{
    const char *const input_unit = DDFKindRow(input_kind).print_name;
    for (const DDFPass *pass = ddf_finish_passes; pass->unit != nullptr; pass++)
    {
        if (pass->run == nullptr)
            continue;
        const bool finished = RunReader(pass->run);
        if (!finished && CompareTextNoCase(pass->unit, input_unit) == 0)
            return;
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string folder = std::string(MORV_SOURCE_DIR) + "/morv_defs/";
    base_sources = {
        {kDDFKindLanguages, "language.ldf", "<LANGUAGES>\n[ENGLISH]\nFuzz = \"fuzz\";\n"},
        {kDDFKindColourMaps, "colmap.ddf", ReadTextFile(folder + "colmap.ddf")},
        {kDDFKindFonts, "fonts.ddf", ReadTextFile(folder + "fonts.ddf")},
        {kDDFKindStyles, "styles.ddf", ReadTextFile(folder + "styles.ddf")},
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t line_end = input.find('\n');
    if (line_end == std::string::npos)
        return 0;
    const std::string file_name = input.substr(0, line_end);
    if (file_name.empty())
        return 0;  // data files always have a name
    const DDFKind kind = DDFKindFromFileName(file_name);
    if (kind == kDDFKindNone || kind == kDDFKindRadTrig)
        return 0;
    std::string text = input.substr(line_end + 1);

    const bool read = RunReader(
        [&]
        {
            DDFStartup();
            QueueBaseSources(kind);
            DDFQueueSource(kind, text, file_name);
            DDFParseAllSources();
        });
    if (read)
        FinishEveryKind(kind);
    ddf_sources.clear();
    DDFClearDefines();
    return 0;
}
