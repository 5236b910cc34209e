// Holding back standard error: what a step writes comes back as text, and the stream is the
// process's own again afterwards.

#include "kri/error_output_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{
// Writes through both the C stream and the descriptor, as libraries do.
void WriteBothWays(const char *stream_text, const char *descriptor_text)
{
    std::fputs(stream_text, stderr);
    const std::string text(descriptor_text);
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    ASSERT_EQ(written, static_cast<ssize_t>(text.size()));
}
}  // namespace

TEST(ErrorOutputCaptureTest, ReturnsWhatWasWrittenAndRestoresTheStream)
{
    // The outer capture stands in for the terminal: it sees only what comes after the inner
    // capture has put the stream back.
    ErrorOutputCapture terminal;
    ASSERT_TRUE(terminal.Start());
    {
        ErrorOutputCapture step;
        ASSERT_TRUE(step.Start());
        EXPECT_TRUE(step.IsRunning());
        EXPECT_FALSE(step.Start());  // one capture at a time per object
        WriteBothWays("lib: cannot find card '0'\n", "lib: unknown PCM default\n");
        EXPECT_EQ(step.Finish(), "lib: cannot find card '0'\nlib: unknown PCM default\n");
        EXPECT_FALSE(step.IsRunning());
        EXPECT_EQ(step.Finish(), "");  // nothing runs any more
        WriteBothWays("after the step\n", "");
    }
    EXPECT_EQ(terminal.Finish(), "after the step\n");
}

TEST(ErrorOutputCaptureTest, ADroppedCaptureGivesTheStreamBack)
{
    ErrorOutputCapture terminal;
    ASSERT_TRUE(terminal.Start());
    {
        ErrorOutputCapture step;
        ASSERT_TRUE(step.Start());
        WriteBothWays("dropped\n", "");
    }  // destroyed while running: its text is dropped
    WriteBothWays("kept\n", "");
    EXPECT_EQ(terminal.Finish(), "kept\n");
}
