// Shared helpers of the savegame tests: a test fixture with a debug file that can be read
// back and a savegame folder of its own, over the toy records of savegame_toy_records.h.

#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "morv/flow/savegame_toy_records.h"
#include "morv/test_support.h"

// A test fixture: a fresh savegame folder, a debug file read back by DebugText, console
// lines in `messages`, empty toy world; the program's definition lists are put back after.
class SavegameTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string DebugText() const;
    // Writes a savegame of the definitions linked now: the globals, then any extra top-level
    // chunks, then the contents.
    static void WriteContents(const std::string &path,
                              const std::function<void()> &extra_top_level = nullptr);
    // Verifies and loads such a file; the contents' result. A refused load is abandoned (no
    // array is finished) and SV_CorruptionReason says why.
    static bool LoadContents(const std::string &path, bool is_hub);
    std::string Path(const std::string &name) const { return folder_.Join(name); }

    TemporaryFolder folder_;
    MessageCapture messages;

private:
    FILE *saved_debug_file_ = nullptr;
    FILE *test_debug_file_ = nullptr;
    std::string saved_savegame_directory_;
    SaveStructDef *saved_structs_ = nullptr;
    SaveArrayDef *saved_arrays_ = nullptr;
};

// The corruption a read reports when run outside a load (its message, or an empty text);
// the error flag is clear before and after.
std::string CorruptionReportedBy(const std::function<void()> &read);

// Opens and verifies `path`; true when the header and contents check out.
bool OpenAndVerify(const std::string &path);

std::string ReadBinaryFile(const std::string &path);
void WriteBinaryFile(const std::string &path, const std::string &bytes);
