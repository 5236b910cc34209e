// The converter's speed (used by bench/dehacked): each installed Freedoom IWAD's DEHACKED
// lump, a generated BEX patch of 1 MB, and a generated patch that changes every field of every
// thing and every frame, converted and queued as the loaders do, the log and debug files open
// on /dev/null as at start-up; the last also with the state groups of every thing it marks
// written, as the things writer will; and a binary patch of release 19 (the served tables
// with a few changes). One round: every patch converted REPEATS times; prints
// the median of each in milliseconds.
//   dehacked_bench IWAD_FOLDER REPEATS

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "binary_dump_fixture.h"
#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_sprites.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_text.h"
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

// Every [Thing] field of every served thing, every frame field of every served state, every
// field of every weapon and ammunition type and every misc value, each changed (durations one
// tic longer, frames bright, flags and groups moved); then every served sound's priority and
// name, every music name, every sprite name, every text by its BEX name and every cheat code.
std::string GeneratedEverySectionPatch()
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
    for (int weapon = 0; weapon < 9; weapon++)
        patch += "Weapon " + std::to_string(weapon) +
                 "\nAmmo type = " + std::to_string(weapon % 4) + "\nAmmo per shot = 2\n"
                 "MBF21 Bits = 0x41\n";
    for (int ammo = 0; ammo < 4; ammo++)
        patch += "Ammo " + std::to_string(ammo) + "\nMax ammo = 400\nPer ammo = 7\n";
    patch += "Misc 0\nInitial Health = 150\nInitial Bullets = 70\nMax Health = 250\n"
             "Max Armor = 250\nGreen Armor Class = 2\nBlue Armor Class = 3\n"
             "Max Soulsphere = 250\nSoulsphere Health = 150\nMegasphere Health = 250\n"
             "BFG Cells/Shot = 30\nMonsters Infight = 221\n";
    for (int32_t sound = 1; !SoundTableName(sound).empty(); sound++)
        patch += "Sound " + std::to_string(sound) + "\nZero/One = 0\nValue = 70\n";
    patch += "[SOUNDS]\n";
    for (int32_t sound = 1; !SoundTableName(sound).empty(); sound++)
        patch += SoundTableName(sound) + " = snd" + std::to_string(sound % 100) + "\n";
    patch += "[MUSIC]\n";
    for (int32_t music = 1; !MusicTableName(music).empty(); music++)
        patch += MusicTableName(music) + " = mus" + std::to_string(music % 100) + "\n";
    patch += "[SPRITES]\n";
    for (int32_t sprite = 0; sprite < kTotalSprites; sprite++)
        patch += GetSpriteTableName(sprite) + " = S" + std::to_string(100 + sprite) + "\n";
    patch += "[STRINGS]\n";
    for (const DehackedTextRow &row : dehacked_text_table)
        patch += std::string(row.mnemonic) + " = A new " + row.entry_name + " \\\n continued\\n\n";
    patch += "Cheat 0\n";
    for (const DehackedCheatRow &row : dehacked_cheat_table)
        patch += std::string(row.field_name) + " = idnew\n";
    return patch;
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
        // Each conversion is the first of a start-up, as an IWAD's lump is.
        DehackedResetTables();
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
    Dump dump = ServedDump(Form::kRelease19);
    ChangeDump(dump);
    const std::string binary = WriteBinary(dump);
    std::printf("binary release 19 (%zu bytes): %.4f ms\n", binary.size(),
                MedianConversionMs(binary, std::max(1, repeats / 3)));
    const std::string every_section = GeneratedEverySectionPatch();
    std::printf("every section (%zu bytes): %.4f ms\n", every_section.size(),
                MedianConversionMs(every_section, std::max(1, repeats / 3)));
    return 0;
}
