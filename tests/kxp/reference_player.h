// What the tests that compare the IT/S3M engine with the openmpt123 program share: whether the
// program is installed, the duration it reports, and a temporary folder for the files both
// sides read and write.

#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kxp_test
{
inline bool HaveReferencePlayer()
{
    return std::system("openmpt123 --version > /dev/null 2>&1") == 0;
}

// openmpt123's duration of the first subsong in seconds; negative when it reports none.
inline double ReferenceSeconds(const std::string &path, int rate)
{
    const std::string command = "openmpt123 --info --subsong 0 --samplerate " +
                                std::to_string(rate) + " '" + path + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return -1;
    }
    double seconds = -1;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        int minutes = 0;
        double rest = 0;
        if (std::sscanf(line, "Duration...: %d:%lf", &minutes, &rest) == 2)
        {
            seconds = minutes * 60 + rest;
        }
    }
    pclose(pipe);
    return seconds;
}

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char name[] = "/tmp/kxp_reference_XXXXXX";
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~TemporaryFolder()
    {
        if (!path_.empty())
        {
            std::system(("rm -rf '" + path_ + "'").c_str());
        }
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    std::string PathOf(const std::string &name) const { return path_ + "/" + name; }
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) const
    {
        const std::string path = PathOf(name);
        FILE *file = std::fopen(path.c_str(), "wb");
        if (file != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }

private:
    std::string path_;
};
}  // namespace kxp_test
