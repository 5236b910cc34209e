// The converter's speed (used by bench/dehacked): each installed Freedoom IWAD's DEHACKED
// lump, a generated BEX patch of 1 MB, and a generated patch that changes every field of every
// thing and every frame, converted and queued as the loaders do, the log and debug files open
// on /dev/null as at start-up; the last also with the state groups of every thing it marks
// written, as the things writer will. One round: every patch converted REPEATS times; prints
// the median of each in milliseconds.
//   dehacked_bench IWAD_FOLDER REPEATS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"
#include "kri/message.h"
#include "wad_lump.h"

namespace
{
std::string ReadFile(const std::string &path)
{
    std::string bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    char chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, count);
    std::fclose(file);
    return bytes;
}

// A BEX patch of about 1 MB: strings (some continued), cheats, sound, music and sprite names.
std::string GeneratedPatch()
{
    static const char *const kMnemonics[] = {"GOTARMOR", "GOTMEGA", "HUSTR_1", "E1TEXT",
                                             "C1TEXT", "PD_BLUEK", "STSTR_DQDON", "NOSUCH"};
    std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n";
    for (int block = 0; patch.size() < 1024 * 1024; block++)
    {
        patch += "[STRINGS]\n";
        for (int line = 0; line < 40; line++)
        {
            patch += kMnemonics[(block + line) % 8];
            patch += " = A text of block " + std::to_string(block) + " \\\n  continued\\n here\n";
        }
        patch += "[SOUNDS]\npistol = pist" + std::to_string(block % 10) + "\n";
        patch += "[MUSIC]\nrunnin = stalks\n[SPRITES]\nTROO = PLAY\n";
        patch += "Cheat 0\nGod mode = iddqd\n# a comment line\n\n";
    }
    return patch;
}

// Every [Thing] field of every served thing and every frame field of every served state,
// each changed (durations one tic longer, frames bright, flags and groups moved).
std::string GeneratedThingsAndFramesPatch()
{
    static const char *const kThingFields[] = {
        "ID #", "Initial frame", "Hit points", "First moving frame", "Alert sound",
        "Reaction time", "Attack sound", "Injury frame", "Pain chance", "Pain sound",
        "Close attack frame", "Far attack frame", "Death frame", "Exploding frame", "Death sound",
        "Speed", "Width", "Height", "Mass", "Missile damage", "Action sound", "Bits",
        "MBF21 Bits", "Infighting group", "Projectile group", "Splash group", "Rip sound",
        "Fast speed", "Melee range", "Gib health", "Dropped item", "Pickup width",
        "Projectile pass height", "Fullbright", "Blood color", "Respawn frame"};
    std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";
    for (int thing = 1; thing <= kTotalDehackedMapObjectTypesPortCompatibility; thing++)
    {
        const DehackedThing &row = GetThingTableRow(thing - 1);
        patch += "Thing " + std::to_string(thing) + "\n";
        const int32_t values[] = {row.doomednum + 1, row.spawnstate, row.spawnhealth + 1,
                                  row.seestate, row.seesound, row.reactiontime + 1,
                                  row.attacksound, row.painstate, row.painchance, row.painsound,
                                  row.meleestate, row.missilestate, row.deathstate,
                                  row.xdeathstate, row.deathsound, row.speed + 1, row.radius,
                                  row.height, row.mass + 1, row.damage + 1, row.activesound};
        for (size_t i = 0; i < sizeof(kThingFields) / sizeof(kThingFields[0]); i++)
        {
            patch += kThingFields[i];
            if (i < sizeof(values) / sizeof(values[0]))
                patch += " = " + std::to_string(values[i]) + "\n";
            else if (i == 21)
                patch += " = SOLID+SHOOTABLE+COUNTKILL\n";
            else if (i == 22)
                patch += " = LOGRAV|BOSS\n";
            else
                patch += " = " + std::to_string(i == 35 ? row.raisestate : 1) + "\n";
        }
    }
    for (int frame = 1; frame < kTotalStates; frame++)
    {
        const DehackedState &row = GetStateTableRow(frame);
        patch += "Frame " + std::to_string(frame) + "\nSprite number = " +
                 std::to_string(row.sprite) + "\nSprite subnumber = " +
                 std::to_string(row.frame | 0x8000) + "\nDuration = " +
                 std::to_string(row.tics < 0 ? -1 : row.tics + 1) + "\nNext frame = " +
                 std::to_string(row.next) + "\nMBF21 Bits = 1\nArgs1 = 1\nArgs2 = 2\n";
    }
    return patch;
}

// The patch converted with the state groups of every thing it marked written.
void ConvertWritingStateGroups(const std::string &patch)
{
    DehackedInit();
    DehackedAddInput(reinterpret_cast<const uint8_t *>(patch.data()),
                     static_cast<int32_t>(patch.size()));
    std::vector<DehackedOutputLump> output;
    DehackedConvert(output);
    WAD_NewLump(17);
    for (size_t mt_num = 0; mt_num < thing_working_copies.size(); mt_num++)
    {
        if (!thing_working_copies[mt_num])
            continue;
        const DehackedThing &thing = *thing_working_copies[mt_num];
        if (WriteEntryStates(ThingLabelSeeds(thing), kThingWritingOrder))
            WriteThingFlags(thing, static_cast<int32_t>(mt_num), 0);
    }
    DehackedShutdown();
}

template <typename Run>
double MedianMs(Run run, int repeats)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; i++)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        ddf_sources.clear();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double MedianConversionMs(const std::string &patch, int repeats)
{
    return MedianMs(
        [&patch] {
            TranslateDehackedPatch(reinterpret_cast<const uint8_t *>(patch.data()),
                                   static_cast<int32_t>(patch.size()), "bench.deh");
        },
        repeats);
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s IWAD_FOLDER REPEATS\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int repeats = std::max(1, std::atoi(argv[2]));
    log_file = std::fopen("/dev/null", "w");
    debug_file = std::fopen("/dev/null", "w");
    for (const char *name : {"freedoom1", "freedoom2", "freedm"})
    {
        const std::string lump = DehackedLumpOf(ReadFile(folder + "/" + name + ".wad"));
        if (lump.empty())
            continue;
        std::printf("%s DEHACKED (%zu bytes): %.4f ms\n", name, lump.size(),
                    MedianConversionMs(lump, repeats));
    }
    const std::string generated = GeneratedPatch();
    std::printf("generated BEX (%zu bytes): %.4f ms\n", generated.size(),
                MedianConversionMs(generated, std::max(1, repeats / 10)));
    const std::string things_and_frames = GeneratedThingsAndFramesPatch();
    std::printf("every thing and frame (%zu bytes): %.4f ms\n", things_and_frames.size(),
                MedianConversionMs(things_and_frames, std::max(1, repeats / 3)));
    std::printf("every thing and frame, state groups written: %.4f ms\n",
                MedianMs([&] { ConvertWritingStateGroups(things_and_frames); },
                         std::max(1, repeats / 3)));
    return 0;
}
