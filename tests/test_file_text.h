// Reading back what a test wrote to a C stream: ReadFileText flushes the stream, rewinds
// it and returns everything in it. Used by the tests that check log and debug files.
#pragma once

#include <cstdio>
#include <string>

inline std::string ReadFileText(FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[1024];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, count);
    return text;
}
