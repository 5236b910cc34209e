// Shared helpers of the converter tests: the debug file and the console captured, the DDF
// queue emptied around each test, and a patch run through TranslateDehackedPatch with the
// queued texts handed back.

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// One queued converted text.
struct QueuedText
{
    int kind;
    std::string text;
    bool operator==(const QueuedText &other) const
    {
        return kind == other.kind && text == other.text;
    }
};

void PrintTo(const QueuedText &queued, std::ostream *stream);

// The things lump of a conversion that changes nothing.
extern const char kFixedThingsLump[];
// The scripts lump of a conversion that moves no boss duty.
extern const char kEmptyScriptsLump[];

class DehackedTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    void Restart();  // a fresh capture and queue, for the next case of a table

    // TranslateDehackedPatch on the bytes under the name; the texts it queued.
    std::vector<QueuedText> Convert(const std::string &patch, const char *source = "test.deh");
    // The reader alone, without TranslateDehackedPatch: the result and the error slot's text.
    std::pair<int, std::string> ReadResult(const std::string &patch);
    // The whole debug file so far, and only its converter warnings (one a line).
    // Convert without what every conversion writes: the things lump holding only the brain's
    // death rockets (kFixedThingsLump), in the sounds lump their two sounds, and the scripts
    // lump of its comment lines only (kEmptyScriptsLump).
    std::vector<QueuedText> ConvertChanges(const std::string &patch,
                                           const char *source = "test.deh");
    std::string DebugText() const;
    std::vector<std::string> Warnings() const;
    std::string ConsoleText() const;
};
