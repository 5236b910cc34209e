// Fuzz target: a UMAPINFO text read by ParseUMAPINFOText and applied to a fresh copy of the
// shipped games, levels and playlists (the shipped things read once). After every input the
// entries, the language overrides and the RTS scripts are emptied again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ddf/colourmap.h"
#include "ddf/game.h"
#include "ddf/language.h"
#include "ddf/level.h"
#include "ddf/playlist.h"
#include "ddf/sound.h"
#include "fuzz_support.h"
#include "morv/convert/umapinfo_apply.h"
#include "morv/convert/umapinfo_reader.h"
#include "morv/rts/rts_commands.h"
#include "shipped_things.h"
#include "test_file_text.h"

namespace
{
struct ShippedTexts
{
    std::string playlists = ShippedDefinitionText("playlist.ddf");
    std::string games = ShippedDefinitionText("games.ddf");
    std::string levels = ShippedDefinitionText("levels.ddf");
};

const ShippedTexts &StartOnce()
{
    static const ShippedTexts texts = []
    {
        ReadShippedThingDefinitions();
        return ShippedTexts();
    }();
    return texts;
}

void ReadFreshDefinitions(const ShippedTexts &texts)
{
    DDFLevelInit();
    DDFGameInit();
    DDFPlaylistInit();
    DDFReadPlaylists(texts.playlists);
    DDFReadGames(texts.games);
    DDFReadLevels(texts.levels);
    DDFGameCleanUp();
    DDFLevelCleanUp();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ShippedTexts &texts = StartOnce();
    ReadFreshDefinitions(texts);
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    RunReader([text] { ApplyUMAPINFOText(text); });
    FreeUMAPINFOMaps();
    ddf_languages.Clear();
    RtsClearEverything();
    return 0;
}
