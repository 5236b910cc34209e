// Shared set-up of the RTS tests: every script, define, tag name and switch reset around
// each test, and a reader call under a test source name.

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct RadScript;

class RtsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// Reads the text as the source "t.rts".
void ReadRts(const std::string &text);
// The scripts of rts_scripts in list order (newest first).
std::vector<RadScript *> RtsScriptList();
// A one-script text: a radius trigger of map MAP01 holding the lines.
std::string OneTrigger(const std::string &lines);
