/*
 * Turns the vertex, sector, linedef and sidedef lumps of a map into the level arrays and links
 * their records by pointer. The loaders must run in that order: lines point at vertexes, enter the
 * blockmap that LoadVertexes generates and reserve extrafloor slots on sectors, and sides point at
 * sectors. LoadLineDefs leaves the side numbers in temp_line_sides and counts the sides;
 * LoadSideDefs corrects those numbers and builds the side records from them, after which
 * FreeTempLineSides can release the array. Damage that leaves nothing to work with ends the
 * program, while lesser damage is warned about and replaced by a substitute.
 */
#include "morv/level/doom_map_lumps.h"

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "ddf/colourmap.h"
#include "ddf/flat.h"
#include "ddf/image.h"
#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "kri/checksum.h"
#include "kri/message.h"
#include "morv/core/bounding_box.h"
#include "morv/core/game_settings.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/level/type_lookups.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "vxbsp/vxbsp.h"

// Two entries per line, the right sidedef number at 2 * i and the left at 2 * i + 1, with -1 for
// no left side. The entries are 32 bits wide so that -1 stays distinct from every unsigned 16-bit
// number.
int32_t *temp_line_sides = nullptr;

namespace
{
constexpr uint16_t kNoSidedef = 0xFFFF;
constexpr uint16_t kNoSector = 0xFFFF;

// The map's name in messages.
const char *MapName()
{
    return current_map != nullptr ? current_map->lump_.c_str() : "";
}

// Map fields are little-endian. The bytes FF FF read as -1 here and as 65535 through Unsigned16,
// so the choice of reader decides whether a field can be negative.
int16_t Signed16(const uint8_t *bytes)
{
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

uint16_t Unsigned16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// An 8-byte name as text: a name of exactly 8 characters has no NUL.
std::string NameText(const char *bytes)
{
    return std::string(bytes, strnlen(bytes, 8));
}

// The lump at `lump`, read whole after checking its name and size; fatal messages name the
// lump by `plural` ("vertexes", "sectors" ...).
uint8_t *ReadMapLump(int lump, const char *lump_name, const char *plural, int record_size,
                     int *count)
{
    if (!IsLumpNamed(lump, lump_name))
        ExitWithError("Bad WAD: level %s missing %s.\n", MapName(), lump_name);
    const int length = GetLumpLength(lump);
    // At least one whole record is required, so callers can count on a count of 1 or more. The
    // division then drops an incomplete record at the end: 10 bytes of 4-byte records give 2. The
    // caller owns the returned bytes and frees them with delete[].
    if (length < record_size)
        ExitWithError("Bad WAD: level %s contains 0 %s.\n", MapName(), plural);
    *count = length / record_size;
    return W_ReadLump(lump);
}

void InitialiseSurface(surface_t *surface)
{
    // Sets only full opacity and unscaled, unrotated texture axes. Other members keep their
    // values, so the surface has to be zeroed beforehand, as the arrays made with "()" are.
    surface->translucency = 1.0f;
    surface->x_mat[0] = 1.0f;
    surface->x_mat[1] = 0.0f;
    surface->y_mat[0] = 0.0f;
    surface->y_mat[1] = 1.0f;
}

// ---- Sectors --------------------------------------------------------------------------

// Doom II MAP05 tags two sectors 9 by mistake; the fix is recognised by the whole record.
struct SectorRecordMatch
{
    int index;
    int16_t floor, ceiling;
    const char *floor_flat, *ceiling_flat;
    int16_t light, special, tag;
};

constexpr SectorRecordMatch kMap05FirstFix = {4, 96, 200, "FLAT1", "FLAT10", 112, 0, 9};
constexpr SectorRecordMatch kMap05SecondFix = {153, 152, 232, "FLAT1", "FLAT10", 112, 9, 9};
// The higher of the two indices is 153, so with fewer than 154 records the comparison would read
// past the lump.
constexpr int kMap05MinimumRecords = 154;

// Builds the record as it would stand in the lump and compares all of it, so a map that merely
// shares a height or a tag is left alone. Heights 96 and 200 become the bytes 60 00 C8 00, and the
// zeroed buffer supplies the NULs that pad "FLAT1" to 8 characters.
bool SectorRecordMatches(const uint8_t *lump, const SectorRecordMatch &match)
{
    uint8_t expected[kMapSectorSize] = {};
    const auto put16 = [&expected](int at, int16_t value)
    {
        expected[at] = static_cast<uint8_t>(value & 0xFF);
        expected[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    };
    put16(0, match.floor);
    put16(2, match.ceiling);
    std::memcpy(expected + 4, match.floor_flat, std::strlen(match.floor_flat));
    std::memcpy(expected + 12, match.ceiling_flat, std::strlen(match.ceiling_flat));
    put16(20, match.light);
    put16(22, match.special);
    put16(24, match.tag);
    return std::memcmp(lump + match.index * kMapSectorSize, expected, kMapSectorSize) == 0;
}

void ClearRecordTag(uint8_t *lump, int index)
{
    lump[index * kMapSectorSize + 24] = 0;
    lump[index * kMapSectorSize + 25] = 0;
}

void ApplyMap05Fix(uint8_t *lump, int count)
{
    if (count < kMap05MinimumRecords || !SectorRecordMatches(lump, kMap05FirstFix))
        return;
    ClearRecordTag(lump, kMap05FirstFix.index);
    if (!SectorRecordMatches(lump, kMap05SecondFix))
        return;
    ClearRecordTag(lump, kMap05SecondFix.index);
    PrintMessage("Detected Doom2 MAP05 bug, adding fix.\n");
}

void SetSectorImages(sector_t *sector, int index, const uint8_t *record)
{
    SetSectorFlats(sector, index, NameText(reinterpret_cast<const char *>(record + 4)),
                   NameText(reinterpret_cast<const char *>(record + 12)));
}

// Gives the sector the default physics, then lets its type add fog and reverb. Fog density is a
// percentage in the definition, so 50 becomes 0.5, and it is taken only together with a fog
// colour. A special of 0 or below looks up no type.
void SetSectorRegion(sector_t *sector, int16_t special)
{
    region_properties_t &props = sector->props;
    props.special = special > 0 ? P_LookupSectorType(special) : nullptr;
    props.colourmap = nullptr;
    props.gravity = 8.0f;
    props.friction = 0.90625f;
    props.movefactor = 1.0f;
    props.viscosity = 0.0f;
    props.drag = 0.99f;
    props.fog_color = kPackedColourNone;
    props.fog_density = 0.0f;
    if (props.special != nullptr && props.special->fog_colour_ != kPackedColourNone)
    {
        props.fog_color = props.special->fog_colour_;
        props.fog_density = 0.01f * props.special->fog_density_;
    }
    if (props.special != nullptr && props.special->reverb_ != nullptr)
        sector->reverb_preset = props.special->reverb_;
}

void LoadSectorRecord(sector_t *sector, int index, const uint8_t *record)
{
    sector->f_h = Signed16(record);
    sector->c_h = Signed16(record + 2);
    // This is the sum of the two heights, not the gap between them: floor 64 and ceiling 128 give
    // 192.
    sector->orig_height = sector->f_h + sector->c_h;
    InitialiseSurface(&sector->floor);
    // The ceiling copies the prepared floor surface before any image is set, so SetSectorImages
    // must come after this line.
    sector->ceil = sector->floor;
    SetSectorImages(sector, index, record);

    const int16_t light = Signed16(record + 20);
    const int16_t special = Signed16(record + 22);
    const int16_t tag = Signed16(record + 24);
    sector->tag = tag < 0 ? 0 : tag;
    sector->props.lightlevel_i = light;
    sector->props.type = special < 0 ? 0 : special;
    SetSectorRegion(sector, special);

    ResetVertexSlopeRange(sector);
    sector->sound_player = -1;
    // Points into the sector's own record, so the sector must not be copied or moved once loaded.
    sector->p = &sector->props;
    sector->o_f_h = sector->i_f_h = sector->f_h;
    sector->o_c_h = sector->i_c_h = sector->c_h;
    sector->tag_next = sector->tag_previous = nullptr;
}

// ---- Lines ----------------------------------------------------------------------------

bool LineScrolls(const LineType &type)
{
    const int effect = type.line_effect_;
    return type.scroll_x_speed_ != 0 || type.scroll_y_speed_ != 0 || type.scroll_type_ != 0 ||
           effect == kLineEffectVectorScroll || effect == kLineEffectOffsetScroll ||
           effect == kLineEffectTaggedOffsetScroll;
}

}  // namespace

// Resolves both flats and puts substitutes in place of missing ones. The bob and sink depths come
// from the flat definition of the floor's own name, and stay as they were when the image or the
// definition is missing.
void SetSectorFlats(sector_t *sector, int index, const std::string &floor_name,
                    const std::string &ceiling_name)
{
    sector->floor.image = ImageLookup(floor_name.c_str(), kImageKindFlat);
    if (sector->floor.image != nullptr)
    {
        if (const FlatDefinition *const flat = flat_definitions.FindByName(floor_name.c_str()))
        {
            sector->bob_depth = flat->bob_depth_;
            sector->sink_depth = flat->sink_depth_;
        }
    }
    sector->ceil.image = ImageLookup(ceiling_name.c_str(), kImageKindFlat);
    // The floor is settled before the ceiling because a missing ceiling borrows the floor's image.
    // With both names unknown, both surfaces end up with FLAT1.
    if (sector->floor.image == nullptr)
    {
        PrintWarning("Bad Level: sector #%d has missing floor texture.\n", index);
        sector->floor.image = ImageLookup("FLAT1", kImageKindFlat);
    }
    if (sector->ceil.image == nullptr)
    {
        PrintWarning("Bad Level: sector #%d has missing ceiling texture.\n", index);
        sector->ceil.image = sector->floor.image;
    }
}

// Tells which line types get the pass-use flag in LoadLineRecord: walkable triggers, scrollers
// without a trigger, fake-floor or fake-ceiling slopes, and the type numbered 0. A line without a
// type gets nothing from here and keeps the flag its record has.
bool LinePassesUse(const LineType *type)
{
    if (type == nullptr)
        return false;
    if (type->trigger_type_ == kLineTriggerWalkable)
        return true;
    if (type->trigger_type_ == kLineTriggerNone && LineScrolls(*type))
        return true;
    if ((type->slope_type_ & (kSlopeTypeFakeFloor | kSlopeTypeFakeCeiling)) != 0)
        return true;
    // The type is not null at this point, so if no type 0 is defined the comparison is simply
    // false.
    return type == line_types.FindByNumber(0);
}

void SetLineShape(line_t *line)
{
    line->dx = line->vert2->x - line->vert1->x;
    line->dy = line->vert2->y - line->vert1->y;
    // Both near-zero tests come before the division, which therefore never divides by a tiny dx. A
    // line of no length counts as vertical. With dx 64 and dy -32 the quotient is -0.5, a negative
    // slope.
    if (IsNearlyZero(line->dx))
        line->slope_type = kLineSlopeVertical;
    else if (IsNearlyZero(line->dy))
        line->slope_type = kLineSlopeHorizontal;
    else if (line->dy / line->dx > 0)
        line->slope_type = kLineSlopePositive;
    else
        line->slope_type = kLineSlopeNegative;
    line->length = DistanceBetweenPoints(0, 0, line->dx, line->dy);
    ResetBoundingBox(line->bbox);
    GrowBoundingBox(line->bbox, line->vert1->x, line->vert1->y);
    GrowBoundingBox(line->bbox, line->vert2->x, line->vert2->y);
}

namespace
{
Vertex *LineVertex(int number, int line_index)
{
    // The numbers come from Unsigned16 and cannot be negative, so the upper bound is the only one
    // to test.
    if (number >= total_level_vertexes)
        ExitWithError("Bad WAD: level %s linedef #%d has a bad vertex number.\n", MapName(),
                      line_index);
    return &level_vertexes[number];
}

}  // namespace

void ReserveLineExtrafloorSlots(const line_t &line)
{
    // Tag 0 is left out because it would match every untagged sector.
    if (line.tag == 0 || line.special == nullptr || line.special->ef_.type_ == 0)
        return;
    for (int i = 0; i < total_level_sectors; i++)
    {
        if (level_sectors[i].tag != line.tag)
            continue;
        // Counts one slot per pair of line and sector. Two such lines with tag 7 and three sectors
        // with tag 7 give each sector a maximum of 2 and add 6 to the level total.
        level_sectors[i].extrafloor_maximum++;
        total_level_extrafloors++;
    }
}

namespace
{
void LoadLineRecord(line_t *line, int index, const uint8_t *record)
{
    line->flags = Unsigned16(record + 4);
    const int16_t tag = Signed16(record + 8);
    line->tag = line->arg0 = tag < 0 ? 0 : tag;
    line->vert1 = LineVertex(Unsigned16(record), index);
    line->vert2 = LineVertex(Unsigned16(record + 2), index);
    // Must precede the LinePassesUse test below, so that a pass-use flag called for by the line's
    // type is set after the clearing and survives it.
    if ((line->flags & kLineFlagClearsBoomBits) != 0)
        line->flags &= ~(kLineFlagPassUse | 0x1000 | 0x2000);

    const int16_t special = Signed16(record + 6);
    line->special = special > 0 ? P_LookupLineType(special) : nullptr;
    if (LinePassesUse(line->special))
        line->flags |= kLineFlagPassUse;
    SetLineShape(line);

    int32_t right = Unsigned16(record + 10);
    int32_t left = Unsigned16(record + 12);
    // A line cannot do without a front side, and LoadSideDefs asserts that it has one, so sidedef
    // 0 stands in.
    if (right == kNoSidedef)
    {
        PrintWarning("Bad WAD: level %s linedef #%d is missing RIGHT side\n", MapName(), index);
        right = 0;
    }
    if (left == kNoSidedef)
    {
        left = -1;
        // Without a left side LoadSideDefs sets no back sector, so the flag would promise one that
        // is not there.
        if ((line->flags & kLineFlagTwoSided) != 0)
        {
            PrintWarning(
                "Bad WAD: level %s has linedef #%d marked TWOSIDED, but it has only "
                "one side.\n",
                MapName(), index);
            line->flags &= ~kLineFlagTwoSided;
        }
    }
    temp_line_sides[index * 2] = right;
    temp_line_sides[index * 2 + 1] = left;
    // This total sizes the side array, and LoadSideDefs asserts that it fills exactly that many.
    // It is only added to here, so it must be 0 before the first line is loaded.
    total_level_sides += left == -1 ? 1 : 2;

    ReserveLineExtrafloorSlots(*line);
    AddLineToBlockmap(line);
}

// ---- Sides ----------------------------------------------------------------------------

MapSidedef ReadSidedef(const uint8_t *record)
{
    MapSidedef sidedef;
    sidedef.x_offset = Signed16(record);
    sidedef.y_offset = Signed16(record + 2);
    // The names are copied as raw 8-byte fields that may lack a NUL, so they are to be read
    // through NameText and not as C strings.
    std::memcpy(sidedef.upper_texture, record + 4, 8);
    std::memcpy(sidedef.lower_texture, record + 12, 8);
    std::memcpy(sidedef.middle_texture, record + 20, 8);
    sidedef.sector = Unsigned16(record + 28);
    return sidedef;
}

// Side numbers outside the sidedefs are bound by the rule the node builder follows too
// (vxbsp.h), so that the nodes never name a side the level lacks: the last sidedef.
void CheckLineSideNumbers(int sidedef_count)
{
    for (int i = 0; i < total_level_lines; i++)
    {
        // These are references into temp_line_sides, so the bound numbers replace the ones read
        // from the lump. With 100 sidedefs, a left number of 250 is warned about and becomes 99.
        int32_t &right = temp_line_sides[i * 2];
        int32_t &left = temp_line_sides[i * 2 + 1];
        const BoundSide bound_right = BindLinedefSide(right, true, sidedef_count);
        if (bound_right.binding == kSideOutOfRange)
            PrintWarning("Bad WAD: level %s linedef #%d has bad RIGHT side.\n", MapName(), i);
        right = bound_right.sidedef;
        const BoundSide bound_left = BindLinedefSide(left, false, sidedef_count);
        if (bound_left.binding == kSideOutOfRange)
            PrintWarning("Bad WAD: level %s linedef #%d has bad LEFT side.\n", MapName(), i);
        left = bound_left.sidedef;
    }
}

void SetWallPartImage(surface_t *part, const char *name_bytes)
{
    // One name field serves two lookups, as a texture and as a colourmap, and each result is
    // stored whether or not the other finds anything.
    const std::string name = NameText(name_bytes);
    part->image = ImageLookup(name.c_str(), kImageKindTexture);
    part->boom_colmap = colourmaps.FindByName(name.c_str());
}
}  // namespace

void FreeTempLineSides()
{
    // Deleting null does nothing and the pointer is cleared afterwards, so a repeated call is
    // harmless.
    delete[] temp_line_sides;
    temp_line_sides = nullptr;
}

void LoadVertexes(int marker)
{
    int count = 0;
    uint8_t *const lump =
        ReadMapLump(marker + kMapVertexesOffset, "VERTEXES", "vertexes", kMapVertexSize, &count);
    total_level_vertexes = count;
    level_vertexes = new Vertex[count];
    // The bounds start at the origin, so the blockmap area always includes it: a map whose x runs
    // from 512 to 1024 gets 0 to 1024.
    int min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (int i = 0; i < count; i++)
    {
        const int x = Signed16(lump + i * kMapVertexSize);
        const int y = Signed16(lump + i * kMapVertexSize + 2);
        level_vertexes[i] = {static_cast<float>(x), static_cast<float>(y), kVertexNoFloorHeight,
                             kVertexNoCeilingHeight};
        min_x = x < min_x ? x : min_x;
        min_y = y < min_y ? y : min_y;
        max_x = x > max_x ? x : max_x;
        max_y = y > max_y ? y : max_y;
    }
    delete[] lump;
    GenerateBlockmap(min_x, min_y, max_x, max_y);
    AllocateThingBlockmaps();
}

void LoadSectors(int lump)
{
    // The caller passes the lump number at the full offset. If another lump is there, the number
    // is taken back to the marker and moved to the short offset, where ReadMapLump checks the name
    // again and stops the program if it is still wrong.
    if (!IsLumpNamed(lump, "SECTORS"))
        lump = lump - kMapSectorsOffset + kMapSectorsShortOffset;
    int count = 0;
    uint8_t *const data = ReadMapLump(lump, "SECTORS", "sectors", kMapSectorSize, &count);
    const std::unique_ptr<uint8_t[]> owned(data);  // freed also when a record is refused
    total_level_sectors = count;
    level_sectors = new sector_t[count]();

    Adler32Sum checksum;
    // The sum continues from the stored value, so that value must be set to its starting point
    // before the level is loaded.
    checksum.value = level_sector_checksum;
    checksum.FeedBlock(data, count * kMapSectorSize);
    level_sector_checksum = checksum.value;
    // The fix edits the lump bytes. It comes after the checksum, which thus covers the sectors as
    // stored in the WAD, and before the records are read, so that the tag chains use the corrected
    // tags.
    ApplyMap05Fix(data, count);

    // Remembers the last sector seen for each tag, which links every chain in one pass. Tag 5 on
    // sectors 2, 7 and 9 gives the chain 2, 7, 9, with null at both ends.
    std::unordered_map<int, int> last_sector_of_tag;
    for (int i = 0; i < count; i++)
    {
        sector_t *const sector = &level_sectors[i];
        LoadSectorRecord(sector, i, data + i * kMapSectorSize);
        // The nearest earlier sector of the same tag (tag 0 included) links to this one.
        const auto found = last_sector_of_tag.find(sector->tag);
        if (found != last_sector_of_tag.end())
        {
            level_sectors[found->second].tag_next = sector;
            sector->tag_previous = &level_sectors[found->second];
        }
        last_sector_of_tag[sector->tag] = i;
    }
}

void LoadLineDefs(int marker)
{
    int count = 0;
    uint8_t *const data =
        ReadMapLump(marker + kMapLinedefsOffset, "LINEDEFS", "linedefs", kMapLinedefSize, &count);
    const std::unique_ptr<uint8_t[]> owned(data);  // freed also when a record is refused
    total_level_lines = count;
    // The records start zeroed, and a line without a left side relies on it: nothing later in the
    // loading here writes its side[1] or back_sector.
    level_lines = new line_t[count]();
    temp_line_sides = new int32_t[count * 2];

    Adler32Sum checksum;
    checksum.value = level_line_checksum;
    checksum.FeedBlock(data, count * kMapLinedefSize);
    level_line_checksum = checksum.value;

    for (int i = 0; i < count; i++)
        LoadLineRecord(&level_lines[i], i, data + i * kMapLinedefSize);
}

void LoadSideDefs(int marker)
{
    int count = 0;
    uint8_t *const data =
        ReadMapLump(marker + kMapSidedefsOffset, "SIDEDEFS", "sidedefs", kMapSidedefSize, &count);
    const std::unique_ptr<uint8_t[]> owned(data);  // freed also when a record is refused
    // Must run before the loop below, which uses the numbers as indices into the lump without
    // testing them again.
    CheckLineSideNumbers(count);
    // There is one record per side of a line, not per sidedef. Two lines that share sidedef 4 each
    // get their own copy, so a change to one wall does not reach the other.
    level_sides = new side_t[total_level_sides]();

    // Walks the array once, right side before left. A one-sided line followed by a two-sided one
    // takes side 0, then sides 1 and 2, and the closing assertion expects the pointer at 3.
    side_t *sd = level_sides;
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t *const line = &level_lines[i];
        const int32_t right = temp_line_sides[i * 2];
        const int32_t left = temp_line_sides[i * 2 + 1];
        KRI_ASSERT(right != -1);

        line->side[0] = sd;
        // Whether the wall is two-sided is judged by the presence of a left number, not by the
        // line's flag.
        SetupSideFromMap(ReadSidedef(data + right * kMapSidedefSize), right, sd, left != -1);
        line->front_sector = sd->sector;
        sd++;
        if (left != -1)
        {
            line->side[1] = sd;
            SetupSideFromMap(ReadSidedef(data + left * kMapSidedefSize), left, sd, true);
            line->back_sector = sd->sector;
            sd++;
        }
        KRI_ASSERT(sd <= level_sides + total_level_sides);
    }
    KRI_ASSERT(sd == level_sides + total_level_sides);
}

void SetupSideFromMap(const MapSidedef &sidedef, int sidedef_index, side_t *side, bool two_sided)
{
    InitialiseSurface(&side->top);
    side->top.offset[0] = side->top.old_offset[0] = sidedef.x_offset;
    side->top.offset[1] = side->top.old_offset[1] = sidedef.y_offset;
    // The finished top surface, offsets included, is copied to the other two parts. The images
    // differ by part and are therefore set only after these copies.
    side->middle = side->top;
    side->bottom = side->top;

    // The number is unsigned: 32,768 .. 65,534 are sectors like any other. 0xFFFF, which a
    // signed reading took for -1, names none.
    int sector = sidedef.sector;
    // Number 65535 is forgiven and replaced by sector 0, but any other number past the end, such
    // as 300 in a map of 200 sectors, stops the program below.
    if (sector == kNoSector)
    {
        PrintWarning("Level %s has sidedef with bad sector ref (%d)\n", MapName(), -1);
        sector = 0;
    }
    if (sector >= total_level_sectors)
        ExitWithError("Bad WAD: level %s sidedef #%d has a bad sector number.\n", MapName(),
                      sidedef_index);
    side->sector = &level_sectors[sector];

    SetWallPartImage(&side->top, sidedef.upper_texture);
    SetWallPartImage(&side->middle, sidedef.middle_texture);
    SetWallPartImage(&side->bottom, sidedef.lower_texture);

    // On a two-sided wall the vertical offset of the middle picture is moved out of the texture
    // offset into middle_mask_offset. A y offset of 24 leaves 24 there and 0 in the middle
    // surface, while top and bottom keep 24. A one-sided wall, or one without a middle image,
    // keeps 24 in all three.
    if (side->middle.image != nullptr && two_sided)
    {
        side->middle_mask_offset = side->middle.offset[1];
        side->middle.offset[1] = side->middle.old_offset[1] = 0;
    }
}
