// Fixtures of the data-file tests: WADs and zip archives built from a few bytes, the debug
// file captured, and the data-file globals emptied between tests.

#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct FixtureLump
{
    std::string name;  // up to 8 characters, stored as given
    std::string data;
};

// The bytes of a WAD with that identification ("IWAD" or "PWAD"): header, lump data, then
// the directory.
std::string BuildWad(const char *identification, const std::vector<FixtureLump> &lumps);
// Writes the WAD to a file and returns the path.
std::string WriteWad(const std::string &path, const char *identification,
                     const std::vector<FixtureLump> &lumps);

struct FixtureMember
{
    std::string name;  // a name ending in '/' is added as a directory
    std::string data;
};

// Writes a zip archive with these members, in order (compressed).
void WriteZip(const std::string &path, const std::vector<FixtureMember> &members);

// Ways to break the first member of a zip archive written by WriteZip, as damaged or hostile
// packages arrive.
enum class ZipDamage
{
    kDeclaredSizeOfThreeGigabytes,  // the central directory claims 3,000,000,000 bytes
    kStoredSizeOfThreeGigabytes,    // ... and as many compressed bytes
    kEncrypted,                     // the encryption flag set in both headers
    kLocalHeaderOutside,            // the local header offset points past the archive's end
};
void DamageFirstZipMember(const std::string &path, ZipDamage damage);

// Every byte pattern used where a long member is needed: byte i is (i * 7 + i / 251) & 255.
std::string PatternBytes(int length);

// Empties the data-file list, the lump list, the script queues and the game base.
void ResetDataFileState();

// Sends the debug file to a temporary file while it lives.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    std::string Text() const;

private:
    FILE *previous_ = nullptr;
    FILE *file_ = nullptr;
};

// Sets an environment variable for the life of the object (null unsets it).
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const char *value);
    ~ScopedEnvironment();

private:
    std::string name_;
    std::string old_value_;
    bool had_value_ = false;
};

// The lumps of a Doom-format level named `name`: a square room of four one-sided walls
// (marker, THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SECTORS).
std::vector<FixtureLump> SquareRoomLevel(const std::string &name);
