// Shared helpers of the engine tests: capturing what the message functions print, and
// temporary files and folders that remove themselves.

#pragma once

#include <string>
#include <vector>

// Collects every console line printed while it lives.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    const std::string &Text() const;
    void Clear();
};

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string &Path() const { return path_; }
    std::string Join(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteTextFile(const std::string &path, const std::string &text);
std::string ReadTextFile(const std::string &path);
bool TestPathExists(const std::string &path);

// Replaces the argument list with these words (the program path first).
void SetArguments(const std::vector<std::string> &words);

// Puts the window module back as the program finds it before its start-up (no window, not
// shut down, mouse free); the window tests call it before and after each test, since the
// program itself starts and shuts its graphics only once a run.
void ResetWindowState();

// Puts the controller module back as the program finds it before its start-up: no pad open,
// none counted or wanted, no key held, the application active; virtual pads are detached.
// The pad and input tests call it before and after each test.
void ResetControllerState();
