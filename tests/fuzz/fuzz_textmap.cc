// Fuzz target: the node builder's UDMF reader. The input is the TEXTMAP text of one level,
// which the target puts into a WAD between the markers MAP01 and ENDMAP.

#include <string>

#include "morv/data_file_fixture.h"
#include "node_builder_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string wad = BuildWad("PWAD", {{"MAP01", ""}, {"TEXTMAP", text}, {"ENDMAP", ""}});
    BuildEveryLevel(reinterpret_cast<const uint8_t *>(wad.data()), wad.size());
    return 0;
}
