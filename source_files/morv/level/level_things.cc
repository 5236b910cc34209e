/*
 * Turns the records of a binary THINGS lump into map objects, player starts and music triggers.
 * LoadThingsLump checks and reads the lump, adds it to the level checksum, and for each record of
 * a known type finds the sector, makes a music trigger if the type asks for one, works out the
 * height and passes the thing to PlaceMapThing. That function files starts in their lists and
 * spawns the other things if the game mode, skill and flags admit them. Sectors and point location
 * must be ready beforehand, because each position is looked up in them.
 */
#include "morv/level/level_things.h"

#include "ddf/level.h"
#include "ddf/sector_type.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "kri/checksum.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/data/wad_directory.h"
#include "morv/level/musinfo.h"
#include "morv/level/player_start_lists.h"
#include "morv/level/rts_seams.h"
#include "morv/level/unknown_things.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/player_record.h"
#include "morv/world/spawn_point.h"

namespace
{
// One record of the TNT MAP31 THINGS lump is marked absent from single-player games although
// the map cannot be finished without it: x -2727, y -1976, angle 0, type 6, options 23.
constexpr int kMap31FixOffset = 4700;
// The y word is stored second and so forms the high half: -1976 is 0xF848 and -2727 is 0xF559 as
// 16-bit values.
constexpr uint32_t kMap31FixPosition = 0xF848F559;  // x and y as one little-endian word
// The angle, 0, is the low half and the type, 6, the high half.
constexpr uint32_t kMap31FixAngleAndType = 0x00060000;
constexpr int kMap31FixOptions = 23;

// This is 2^32 / 360 rounded up to a whole number, so 90 degrees gives 1073741850, which is 26
// units above an exact quarter turn.
constexpr double kDegreesToBam = 11930465.0;

const char *LevelLumpName()
{
    return current_map != nullptr ? current_map->lump_.c_str() : "";
}

// The cast to 16 bits restores the sign: bytes 0x59 0xF5 give -2727, where ReadUint16 gives 62809.
int ReadInt16(const uint8_t *data)
{
    return static_cast<int16_t>(data[0] | (data[1] << 8));
}

int ReadUint16(const uint8_t *data)
{
    return data[0] | (data[1] << 8);
}

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t ReadUint32(const uint8_t *data)
{
    return static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
           (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

void ApplyMap31Fix(uint8_t *data, int length)
{
    // The record's last byte must lie inside the lump, or the comparisons below would read past
    // the buffer.
    if (length <= kMap31FixOffset + kThingsRecordSize - 1)
        return;
    uint8_t *const record = data + kMap31FixOffset;
    if (ReadUint32(record) != kMap31FixPosition ||
        ReadUint32(record + 4) != kMap31FixAngleAndType ||
        ReadUint16(record + 8) != kMap31FixOptions)
        return;
    PrintMessage("Detected TNT MAP31 bug, adding fix.\n");
    record[8] &= static_cast<uint8_t>(~kThingOptionNotSingle);
}

// A single record with this flag is enough: the caller then masks the options of every record in
// the lump, not just of that one.
bool AnyRecordCutsOptions(const uint8_t *data, int records)
{
    for (int i = 0; i < records; i++)
    {
        if (ReadUint16(data + i * kThingsRecordSize + 8) & kThingOptionCutToLowBits)
            return true;
    }
    return false;
}

// The height a thing of the THINGS lump starts at: the floor (the ceiling less its height
// for SPAWNCEILING), lifted onto the n-th extrafloor (or the highest one there is) when the
// options name one.
float StartHeight(const MapObjectDefinition *info, const sector_t *sector, int options)
{
    float z =
        (info->flags_ & kMapObjectFlagSpawnCeiling) ? sector->c_h - info->height_ : sector->f_h;
    const int wanted = (options & kThingOptionExtrafloorMask) >> kThingOptionExtrafloorShift;
    if (wanted == 0)
        return z;
    // The walk goes upwards from the lowest extrafloor and keeps the last top seen. If the third
    // is wanted and there are two, the thing stands on the second; with none, z stays at the floor
    // or ceiling height.
    int number = 1;
    for (const extrafloor_t *ef = sector->bottom_ef; ef != nullptr; ef = ef->higher, number++)
    {
        z = ef->top_h;
        if (number == wanted)
            break;
    }
    return z;
}

// The game mode, the skill, the definition's deathmatch flag and the game options.
bool IsThingInThisGame(const MapObjectDefinition *info, int options)
{
    // Exactly one mode flag is tested. With no deathmatch and no players, none is, and the skill
    // decides next.
    if (deathmatch > 0)
    {
        if (options & kThingOptionNotDeathmatch)
            return false;
    }
    else if (total_players == 1)
    {
        if (options & kThingOptionNotSingle)
            return false;
    }
    else if (total_players >= 2)
    {
        if (options & kThingOptionNotCoop)
            return false;
    }

    // Skills 0 and 1 share the easy bit, 2 uses medium, and 3 or more uses hard. A thing with none
    // of these bits set appears at no skill.
    const int skill_bit = game_skill <= 1   ? kThingOptionEasy
                          : game_skill == 2 ? kThingOptionMedium
                                            : kThingOptionHard;
    if (!(options & skill_bit))
        return false;

    if (deathmatch > 0 && (info->flags_ & kMapObjectFlagNoDeathmatch))
        return false;
    if (level_game_flags.no_monsters_ && (info->extended_flags_ & kExtendedFlagMonster))
        return false;
    if (!level_game_flags.extras_ && (info->extended_flags_ & kExtendedFlagExtra))
        return false;
    return true;
}

// The object's first state is the spawn, the meander or the idle state (map objects).
bool HasStartState(const MapObjectDefinition *info)
{
    return info->spawn_state_ != 0 || info->meander_state_ != 0 || info->idle_state_ != 0;
}

// Starts go to the start lists of the game flow.
void FileStart(MapThingStart kind, spawnpoint_t &start, const sector_t *sector)
{
    switch (kind)
    {
        case MapThingStart::kDeathmatch:
            AddDeathmatchStart(start);
            break;
        case MapThingStart::kHub:
            // The sector's tag replaces the one passed in with the thing. A tag below 1 only
            // brings a warning; the start is still filed.
            start.tag = sector->tag;
            if (start.tag < 1)
                PrintWarning("HUB_START in sector without tag @ (%1.0f %1.0f)\n", start.x, start.y);
            AddHubStart(start);
            break;
        case MapThingStart::kCoop:
        {
            // The last start of a player number is the real one; earlier ones become dolls.
            spawnpoint_t *const earlier = FindCoopPlayerStart(start.info->playernum_);
            if (earlier != nullptr)
            {
                // The earlier start is filed as a doll before its entry is overwritten in place.
                // With starts A, B and C for one player, A and B become dolls and C remains the
                // player's start.
                AddVoodooDollStart(*earlier);
                *earlier = start;
            }
            else
            {
                AddCoopStart(start);
            }
            break;
        }
        case MapThingStart::kNone:
            break;
    }
}
}  // namespace

BAMAngle ThingsRecordAngle(int degrees)
{
    // One turn is added at most, so -90 becomes 270.
    if (degrees < 0)
        degrees += 360;
    // The product can exceed 32 bits, as 360 degrees already does with 4294967400. Going through a
    // 64-bit integer keeps the conversion from double defined, and the narrowing then wraps the
    // angle.
    return static_cast<BAMAngle>(static_cast<int64_t>(degrees * kDegreesToBam));
}

std::string MusicChangerScriptText(const char *level_name, std::ptrdiff_t sector_index, int music)
{
    std::string text = "// MUSINFO SCRIPTS\n\n";
    text += FormatText("START_MAP %s\n", level_name);
    text += FormatText("  SECTOR_TRIGGER_INDEX %td\n", sector_index);
    text += "    TAGGED_INDEPENDENT\n";
    text += "    TAGGED_REPEATABLE\n";
    text += "    WAIT 30T\n";
    text += FormatText("    CHANGE_MUSIC %d\n", music);
    text += "    RETRIGGER\n";
    text += "  END_SECTOR_TRIGGER\n";
    text += "END_MAP\n\n";
    return text;
}

void MakeMusicChangerTrigger(const MapObjectDefinition *info, const sector_t *sector)
{
    if (!(info->hyper_flags_ & kHyperFlagMusicChanger) || current_map == nullptr)
        return;
    const MusinfoLevel &level = FindOrCreateMusinfoLevel(*current_map);
    // The processed mark is set once a whole THINGS lump has been read, so loading the same level
    // again adds no second set of triggers.
    if (level.processed || info->number_ < kMusicChangerFirst || info->number_ > kMusicChangerLast)
        return;
    int music = current_map->music_;
    // The first changer number stands for the map's own music; the others look up a track by their
    // distance from it, so first + 3 asks for track 3. A track that is not listed makes no
    // trigger.
    if (info->number_ != kMusicChangerFirst)
    {
        const auto track = level.tracks.find(info->number_ - kMusicChangerFirst);
        if (track == level.tracks.end())
            return;
        music = track->second;
    }
    if (music == -1)
        return;
    // The subtraction gives the sector's index, so the sector must be an element of level_sectors.
    ParseTriggerScriptText(
        MusicChangerScriptText(current_map->name_.c_str(), sector - level_sectors, music),
        "MUSINFO");
}

// The sign of playernum_ decides: negative is a deathmatch start, zero is no start, positive is a
// player's number. Only a positive number makes the sector matter, as its type separates hub from
// coop starts.
MapThingStart FindMapThingStart(const MapObjectDefinition *info, const sector_t *sector)
{
    if (info->playernum_ < 0)
        return MapThingStart::kDeathmatch;
    if (info->playernum_ == 0)
        return MapThingStart::kNone;
    const SectorType *const type = sector->props.special;
    return type != nullptr && type->hub_ ? MapThingStart::kHub : MapThingStart::kCoop;
}

MapObject *PlaceMapThing(const MapObjectDefinition *info, sector_t *sector, BAMAngle angle, float x,
                         float y, float z, int options, int tag)
{
    spawnpoint_t start;
    start.x = x;
    start.y = y;
    start.z = z;
    start.angle = angle;
    start.info = info;
    start.tag = tag;

    const MapThingStart start_kind = FindMapThingStart(info, sector);
    // Starts are filed before the options are looked at, so mode and skill bits never keep one
    // out. The null result therefore means either a filed start or a thing that was not placed.
    if (start_kind != MapThingStart::kNone)
    {
        FileStart(start_kind, start, sector);
        return nullptr;
    }
    if (!IsThingInThisGame(info, options))
        return nullptr;
    // A map object lives only while it has a state: a definition without one (the built-in
    // default thing of type 0 among them) would end the program at its spawn.
    if (!HasStartState(info))
    {
        PrintWarning("Thing type %d at (%1.0f, %1.0f) has no state to start in; not placed.\n",
                     info->number_, x, y);
        return nullptr;
    }

    MapObject *const mo = SpawnMapObject(x, y, z, info, tag);
    start.tid = mo->tid;
    mo->angle = angle;
    // The whole spawn point is copied first; the ambush flag below is added to both the object and
    // this copy, and a later copy would overwrite it.
    mo->spawnpoint = start;

    // Things of one kind must not all step their frames on the same tic.
    if (mo->state_ != nullptr && mo->state_->tics > 1)
        mo->tics = GameRandomByte() % mo->state_->tics + 1;

    if (options & kThingOptionAmbush)
    {
        mo->flags |= kMapObjectFlagAmbush;
        mo->spawnpoint.flags |= kMapObjectFlagAmbush;
    }
    if (options & kThingOptionFriend)
    {
        mo->hyperflags |= kHyperFlagUltraLoyal;
        mo->side = 1;
    }
    // The old position and angle equal the new ones, so the object begins with no movement between
    // them.
    mo->interpolate = false;
    mo->old_x = x;
    mo->old_y = y;
    mo->old_z = z;
    mo->old_angle = angle;
    return mo;
}

void LoadThingsLump(int lump)
{
    if (!IsLumpNamed(lump, "THINGS"))
        ExitWithError("Bad WAD: level %s missing THINGS.\n", LevelLumpName());
    const int length = GetLumpLength(lump);
    // The division drops an incomplete record at the end, which keeps the loops below inside the
    // buffer.
    total_map_things = length / kThingsRecordSize;
    if (total_map_things == 0)
        ExitWithError("Bad WAD: level %s contains 0 things.\n", LevelLumpName());

    uint8_t *const data = W_ReadLump(lump);
    // The sum continues from the level's current value and is taken before the MAP31 fix, so it
    // reflects the lump as stored.
    Adler32Sum checksum{level_thing_checksum};
    checksum.FeedBlock(data, length);
    level_thing_checksum = checksum.value;

    ApplyMap31Fix(data, length);
    const bool cut_options = AnyRecordCutsOptions(data, total_map_things);

    for (int i = 0; i < total_map_things; i++)
    {
        const uint8_t *const record = data + i * kThingsRecordSize;
        const float x = static_cast<float>(ReadInt16(record));
        const float y = static_cast<float>(ReadInt16(record + 2));
        const BAMAngle angle = ThingsRecordAngle(ReadInt16(record + 4));
        const int type = ReadUint16(record + 6);
        int options = ReadUint16(record + 8);
        if (cut_options)
            options &= kThingOptionLowBits;

        const MapObjectDefinition *const info = mapobject_definitions.FindByNumber(type);
        if (info == nullptr)
        {
            ReportUnknownThing(type, x, y);
            continue;
        }
        sector_t *const sector = FindSubsectorAtPoint(x, y)->sector;
        // This runs before the mode and skill tests, so a music changer makes its trigger even
        // where the thing itself is not placed.
        MakeMusicChangerTrigger(info, sector);
        const float z = StartHeight(info, sector, options);
        PlaceMapThing(info, sector, angle, x, y, z, options, 0);
    }

    // The mark must wait until the loop is done: set earlier, it would make
    // MakeMusicChangerTrigger ignore the remaining changers of this level.
    if (current_map != nullptr)
        FindOrCreateMusinfoLevel(*current_map).processed = true;
    delete[] data;
}
