// Shared helpers of the engine tests.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/test_support.h"

namespace
{
std::string captured;
void Capture(const char *text)
{
    captured += text;
}
}  // namespace

MessageCapture::MessageCapture()
{
    captured.clear();
    SetConsoleMessageSink(Capture);
}

MessageCapture::~MessageCapture()
{
    SetConsoleMessageSink(nullptr);
}

const std::string &MessageCapture::Text() const
{
    return captured;
}

void MessageCapture::Clear()
{
    captured.clear();
}

TemporaryFolder::TemporaryFolder()
{
    char pattern[] = "/tmp/morvane_test_XXXXXX";
    const char *made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
}

TemporaryFolder::~TemporaryFolder()
{
    if (path_ != "/tmp")
        std::system(("rm -rf '" + path_ + "'").c_str());
}

void WriteTextFile(const std::string &path, const std::string &text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::string ReadTextFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool TestPathExists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void SetArguments(const std::vector<std::string> &words)
{
    std::vector<const char *> pointers;
    for (const std::string &word : words)
        pointers.push_back(word.c_str());
    InitializeArguments(static_cast<int>(pointers.size()), pointers.data());
}
