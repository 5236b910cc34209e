// Clips for the MPEG tests, made at test time by ffmpeg from its own test sources, and the
// reading of ffprobe's view of them. No clip is kept: each lives in a temporary folder.

#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kri/temporary_folder.h"
#include "test_file_text.h"

// Everything the command writes on its standard output; empty when it cannot run.
inline std::string CommandOutput(const std::string &command)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::string();
    std::string text = ReadStreamToEnd(pipe);
    pclose(pipe);
    return text;
}

// Runs ffmpeg quietly with the arguments, writing the named file in the folder; returns the
// file's path, or empty when ffmpeg failed. The encoders run on one thread: with more, the
// video encoder cuts its pictures into as many slices as the machine has cores, and the
// clip's sizes and packet layout differ from machine to machine.
inline std::string MakeClip(const TemporaryFolder &folder, const std::string &name,
                            const std::string &arguments)
{
    const std::string path = folder.PathOf(name);
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y " + arguments + " -threads 1 '" + path + "'";
    return std::system(command.c_str()) == 0 ? path : std::string();
}

inline std::vector<uint8_t> ReadPathBytes(const std::string &path)
{
    const std::string text = ReadPathText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The lines of a text, without their line ends.
inline std::vector<std::string> TextLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A copy of the bytes with flips bits flipped at random positions, one bit a flip, the bit
// going round 0 to 7.
inline std::vector<uint8_t> FlipRandomBits(const std::vector<uint8_t> &bytes, std::mt19937 &random,
                                           int flips)
{
    std::vector<uint8_t> damaged = bytes;
    std::uniform_int_distribution<size_t> position(0, damaged.size() - 1);
    for (int flip = 0; flip < flips; flip++)
        damaged[position(random)] ^= static_cast<uint8_t>(1 << (flip % 8));
    return damaged;
}
