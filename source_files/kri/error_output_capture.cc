// Holding back what libraries write to standard error while one step runs.

#include "kri/error_output_capture.h"

#include <unistd.h>

// Redirects standard error at the descriptor level, so output that bypasses stdio is caught too.
// Start keeps a duplicate of the real descriptor; Finish puts it back and reads the file.
ErrorOutputCapture::~ErrorOutputCapture()
{
    Finish();
}

bool ErrorOutputCapture::Start()
{
    if (IsRunning())
        return false;
    FILE *file = std::tmpfile();
    if (file == nullptr)
        return false;
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(fileno(file), STDERR_FILENO) < 0)
    {
        if (saved >= 0)
            close(saved);
        std::fclose(file);
        return false;
    }
    saved_descriptor_ = saved;
    file_ = file;
    return true;
}

std::string ErrorOutputCapture::Finish()
{
    if (!IsRunning())
        return std::string();
    // Any text still buffered must reach the file before the descriptor is switched back.
    std::fflush(stderr);
    dup2(saved_descriptor_, STDERR_FILENO);
    close(saved_descriptor_);
    saved_descriptor_ = -1;
    std::string text;
    // The redirected descriptor shares its file offset with file_, so reading has to return to the
    // beginning.
    std::rewind(file_);
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file_)) > 0)
        text.append(buffer, count);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}
