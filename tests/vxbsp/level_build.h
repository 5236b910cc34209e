// Whole-level builds for the node builder's tests: a synthetic level written as a WAD, built
// into a node file as the program builds one, with the messages printed meanwhile, and the
// independent checker's verdict on the result.

#pragma once

#include <string>
#include <vector>

#include "vxbsp/node_checker.h"
#include "vxbsp/synthetic_wad.h"

// Lines printed through the message functions while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    const std::string &Text() const { return captured_; }

private:
    static std::string *text_;
    std::string captured_;
};

struct LevelBuild
{
    std::string path;  // the node file
    int status = -1;   // of BuildLevelNodes
    std::string messages;
};

// Builds the level's nodes into a node file named after `name` in the temporary folder.
LevelBuild BuildSyntheticLevel(const synthetic::Level &level, const std::string &name);
// Every problem the checker finds in the build's node file against the level.
std::vector<nodecheck::Problem> CheckBuild(const synthetic::Level &level, const LevelBuild &build);
