// Writes a binary DeHackEd patch for the program tests: the served game's tables as a
// release-19 table dump, with the converter tests' fixture changes (the zombieman's 1234
// hit points among them).
// Usage: write_binary_patch OUT

#include <cstdio>

#include "binary_dump_fixture.h"

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: write_binary_patch OUT\n");
        return 2;
    }
    Dump dump = ServedDump(Form::kRelease19);
    ChangeDump(dump);
    const std::string bytes = WriteBinary(dump);
    FILE *out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
    {
        std::fprintf(stderr, "write_binary_patch: cannot write %s\n", argv[1]);
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
