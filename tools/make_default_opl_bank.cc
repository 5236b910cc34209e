// Makes the source file of the built-in OPL instrument bank: the GENMIDI lump of a Freedoom
// IWAD (an OP2 bank of 175 instruments) as a byte array, so that the bank is compiled into
// the program and never kept as a file of the repository.
//
//   make_default_opl_bank IWAD OUTPUT.cc
//
// The lump must be 11908 bytes long and begin with "#OPL_II#"; anything else fails the build.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr size_t kBankSize = 11908;

uint32_t Little32(const uint8_t *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[3]) << 24;
}

// The GENMIDI lump of the WAD (the last of that name), empty when there is none.
std::vector<uint8_t> FindGenmidi(const std::vector<uint8_t> &wad)
{
    std::vector<uint8_t> lump;
    if (wad.size() < 12 || (std::memcmp(wad.data(), "IWAD", 4) != 0 && std::memcmp(wad.data(), "PWAD", 4) != 0))
        return lump;
    const uint64_t count = Little32(wad.data() + 4);
    const uint64_t directory = Little32(wad.data() + 8);
    if (directory + count * 16 > wad.size())
        return lump;
    for (uint64_t entry = 0; entry < count; ++entry)
    {
        const uint8_t *record = wad.data() + directory + entry * 16;
        const uint64_t position = Little32(record);
        const uint64_t size = Little32(record + 4);
        char name[9] = {};
        std::memcpy(name, record + 8, 8);
        if (std::strcmp(name, "GENMIDI") == 0 && position + size <= wad.size())
            lump.assign(wad.begin() + static_cast<long>(position), wad.begin() + static_cast<long>(position + size));
    }
    return lump;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_default_opl_bank IWAD OUTPUT.cc\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> bank = FindGenmidi(wad);
    if (bank.size() != kBankSize || std::memcmp(bank.data(), "#OPL_II#", 8) != 0)
    {
        std::fprintf(stderr, "make_default_opl_bank: %s has no GENMIDI lump of %zu bytes beginning \"#OPL_II#\"\n",
                     argv[1], kBankSize);
        return 1;
    }
    std::string text = "// Made at build time by tools/make_default_opl_bank from the GENMIDI lump of\n// ";
    text += argv[1];
    text += ". Do not edit.\n\n#include \"opl/opl_banks.h\"\n\nnamespace opl\n{\nconst uint8_t kDefaultOplBank[kOp2BankSize] = {";
    for (size_t index = 0; index < bank.size(); ++index)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%s%u,", index % 20 == 0 ? "\n    " : "", bank[index]);
        text += number;
    }
    text += "\n};\n}  // namespace opl\n";
    std::ofstream output(argv[2], std::ios::binary);
    output << text;
    return output.good() ? 0 : 1;
}
