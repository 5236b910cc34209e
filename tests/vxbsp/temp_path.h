// Paths of scratch files for the node builder tests.
//
// CTest runs every test case as its own process, many at once, so a fixed name under the
// temporary folder would be shared between cases: the process id keeps each run's files apart.

#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

inline std::string TempPath(const std::string &name)
{
    return ::testing::TempDir() + "vxbsp_" + std::to_string(getpid()) + "_" + name;
}
