// Reading files whole in tests. ReadFileText flushes a C stream the test wrote, rewinds it
// and returns everything in it (log and debug file checks); ReadPathText returns the bytes
// of a file by path, empty when it cannot be opened; ShippedDefinitionText reads one file of
// the definitions package in the source tree.
#pragma once

#include <cstdio>
#include <string>

inline std::string ReadStreamToEnd(FILE *file)
{
    std::string text;
    char chunk[4096];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, count);
    return text;
}

inline std::string ReadFileText(FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    return ReadStreamToEnd(file);
}

inline std::string ReadPathText(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::string();
    std::string text = ReadStreamToEnd(file);
    std::fclose(file);
    return text;
}

#ifdef MORV_SOURCE_DIR
inline std::string ShippedDefinitionText(const std::string &name)
{
    return ReadPathText(std::string(MORV_SOURCE_DIR) + "/morv_defs/" + name);
}
#endif
