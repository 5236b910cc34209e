// A folder under the system's temporary folder, made for one test and removed with it.

#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kri_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::string &Path() const { return path_; }
    std::string PathOf(const std::string &name) const { return path_ + "/" + name; }

    // Writes `contents` (NUL bytes included) to a file under the folder; returns its path.
    std::string WriteFile(const std::string &name, const std::string &contents) const
    {
        const std::string full = PathOf(name);
        std::ofstream out(full, std::ios::binary);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        return full;
    }
    std::string MakeFolder(const std::string &name) const
    {
        const std::string full = PathOf(name);
        std::filesystem::create_directories(full);
        return full;
    }

private:
    std::string path_;
};
