// Shared helpers of the savegame tests.

#include <fstream>
#include <sstream>

#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_contents.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_test_support.h"

// Each test borrows the program's global debug file, savegame folder and definition lists: setup
// stores the old values and puts test ones in their place, and teardown puts them back. Between
// the two, a test writes and loads whole savegames, globals first and contents after, and reads
// back what was printed. The free functions catch a corruption message, check a file before
// loading and move raw bytes.
void SavegameTest::SetUp()
{
    saved_debug_file_ = debug_file;
    test_debug_file_ = std::tmpfile();
    debug_file = test_debug_file_;
    saved_savegame_directory_ = savegame_directory;
    savegame_directory = folder_.Path();
    saved_structs_ = sv_known_structs;
    saved_arrays_ = sv_known_arrays;
    ResetToyWorld();
    LinkToyDefinitions();
}

void SavegameTest::TearDown()
{
    ResetToyWorld();
    // A test may have linked its own player struct, which leaves this array pointing at it; the
    // pointer must not outlast that test.
    toy_players_array.sdef = &toy_player_struct;
    sv_known_structs = saved_structs_;
    sv_known_arrays = saved_arrays_;
    savegame_directory = saved_savegame_directory_;
    // The global lets go of the temporary file before it is closed, so it never names a closed
    // stream.
    debug_file = saved_debug_file_;
    std::fclose(test_debug_file_);
}

void SavegameTest::WriteContents(const std::string &path,
                                 const std::function<void()> &extra_top_level)
{
    ASSERT_TRUE(SV_OpenWriteFile(path, kSavegameVersion));
    SaveGlobals *globals = SV_NewGLOB();
    SV_SaveGLOB(globals);
    SV_FreeGLOB(globals);
    if (extra_top_level)
        extra_top_level();
    SV_BeginSave();
    SV_SaveContents();
    SV_FinishSave();
    ASSERT_TRUE(SV_CloseWriteFile());
}

bool SavegameTest::LoadContents(const std::string &path, bool is_hub)
{
    EXPECT_TRUE(OpenAndVerify(path));
    SV_BeginLoad(is_hub);
    SaveGlobals *globals = SV_LoadGLOB();
    EXPECT_NE(globals, nullptr);
    // The result is kept rather than returned at once, so a refused load still frees the globals
    // and closes the file.
    const bool loaded = SV_LoadAndFinishContents();
    SV_FreeGLOB(globals);
    SV_CloseReadFile();
    return loaded;
}

std::string SavegameTest::DebugText() const
{
    std::fflush(test_debug_file_);
    std::rewind(test_debug_file_);
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), test_debug_file_)) > 0)
        text.append(buffer, got);
    // Going back to the end makes later debug output append to the text, and C wants a
    // repositioning between reading and writing one stream.
    std::fseek(test_debug_file_, 0, SEEK_END);
    return text;
}

std::string CorruptionReportedBy(const std::function<void()> &read)
{
    SV_GetError();
    read();
    // The reason is copied before the next SV_GetError clears the flag.
    const std::string reason = SV_HasError() ? SV_CorruptionReason() : std::string();
    SV_GetError();
    return reason;
}

bool OpenAndVerify(const std::string &path)
{
    if (!SV_OpenReadFile(path))
        return false;
    int version = 0;
    const bool sound = SV_VerifyHeader(&version) && SV_VerifyContents();
    // The file stays open only on success, so a caller closes it only after true.
    if (!sound)
        SV_CloseReadFile();
    return sound;
}

std::string ReadBinaryFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteBinaryFile(const std::string &path, const std::string &bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
}
