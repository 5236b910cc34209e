// The quit screen: loading the ENDOOM text page.

#include "morv/program/quit_screen.h"

#include "morv/core/quit_lines.h"
#include "morv/data/data_files.h"

// Copies the first text page found under four names into quit_lines, one ConsoleLine per row,
// after clearing what an earlier call left.
void CreateQuitScreen()
{
    ClearQuitScreen();
    static const char *const kNames[] = {"ENDOOM", "ENDTEXT", "ENDBOOM", "ENDSTRF"};
    uint8_t *data = nullptr;
    int length = 0;
    // The first name found is used, even when it turns out malformed.
    for (const char *name : kNames)
    {
        data = LoadLumpOrPackMatch(name, {".bin"}, &length);
        if (data != nullptr)
            break;
    }
    if (data == nullptr)
    {
        ConsolePrint("No ENDOOM screen found!\n");
        return;
    }
    // The 4000 bytes are 25 rows of 160, so past this check the row loop stays inside the block.
    if (length != kQuitScreenBytes)
    {
        ConsolePrint(
            "CreateQuitScreen: ENDOOM exists, but is malformed! (Length not equal to 4000 "
            "bytes)\n");
        // The loaded block belongs to this function, so each way out after a successful load frees
        // it.
        delete[] data;
        return;
    }
    for (int row = 0; row < kQuitScreenRows; row++)
    {
        quit_lines[row] = std::make_unique<ConsoleLine>();
        quit_lines[row]->colour = kPackedColourNone;
        quit_lines[row]->endoom_cells.assign(data + row * kEndoomRowBytes,
                                             data + (row + 1) * kEndoomRowBytes);
    }
    delete[] data;
}
