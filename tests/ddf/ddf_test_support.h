// Shared helpers of the definition tests: captured console text, a recording reader and
// the DDF switches reset around every test.

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/reader.h"

// Everything printed to the console while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    const std::string &Text() const;
    void Clear();
};

// A kind that records every callback as a line of text:
//   "start NAME" / "start NAME extend", "field COMMAND=contents#index" (with "!" when last),
//   "finish", "clear".
struct RecordingKind
{
    static std::vector<std::string> events;
    static DDFReadInfo Info(const char *lump_name = "DDFTHING", const char *tag = "THINGS");
    static std::vector<std::string> Read(const std::string &text);
};

// Resets the strict, lax and quiet switches before and after each test.
class DDFTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
