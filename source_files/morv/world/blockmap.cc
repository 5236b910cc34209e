#include "morv/world/blockmap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

float blockmap_origin_x = 0, blockmap_origin_y = 0;
int blockmap_width = 0, blockmap_height = 0;
std::vector<std::vector<line_t *>> blockmap_lines;
MapObject **blockmap_things = nullptr;
int dynamic_light_blockmap_width = 0, dynamic_light_blockmap_height = 0;
MapObject **dynamic_light_blockmap_things = nullptr;
int visit_stamp = 0;
std::vector<int> line_visit_marks;

namespace
{
SectorContact *free_sector_contacts = nullptr;  // chained by map_object_next
int allocated_sector_contacts = 0;

// A block's line as the line walk reads it: the box it tests first, apart from the rest, so
// that the walk reads the line itself only for the lines it gives to its callback.
struct PackedLineBox
{
    float left, right, bottom, top;
};

struct PackedLineReference
{
    line_t *line;
    int slot;             // into line_visit_marks
    bool several_blocks;  // the line is listed in more than one block
};

// Every block's lines, block after block in blockmap_lines' order: block b's run from
// block_line_starts[b] to block_line_starts[b + 1] in both tables.
std::vector<int> block_line_starts;
std::vector<PackedLineBox> packed_line_boxes;
std::vector<PackedLineReference> packed_line_references;
bool packed_block_lines_stale = true;
int line_walks_under_way = 0;

// An object in its block with the centre and radius the thing walk tests: x and y change
// only while the object is unlinked, the radius through SetThingRadius.
struct BlockThing
{
    float x, y, radius;
    MapObject *mo;
};

// A block's objects in the order of its chain read backwards (the head last): the first two
// held in place beside the count, the rest in an array of their own, so that a walk over
// blocks of few objects reads one cache line a block.
class alignas(64) ThingBlock
{
public:
    ThingBlock() = default;
    ~ThingBlock() { delete[] more_; }
    ThingBlock(const ThingBlock &) = delete;
    ThingBlock &operator=(const ThingBlock &) = delete;

    int Count() const { return count_; }
    const BlockThing &At(int i) const { return i < kHeld ? held_[i] : more_[i - kHeld]; }
    BlockThing &At(int i) { return i < kHeld ? held_[i] : more_[i - kHeld]; }

    void Append(const BlockThing &thing)
    {
        if (count_ >= kHeld && count_ - kHeld == more_capacity_)
        {
            const int capacity = std::max(4, 2 * more_capacity_);
            BlockThing *const more = new BlockThing[capacity];
            std::copy(more_, more_ + more_capacity_, more);
            delete[] more_;
            more_ = more;
            more_capacity_ = capacity;
        }
        count_++;
        At(count_ - 1) = thing;
    }

    // The object's place, -1 when the block does not hold it.
    int Find(const MapObject *mo) const
    {
        for (int i = 0; i < count_; i++)
        {
            if (At(i).mo == mo)
                return i;
        }
        return -1;
    }

    // The order of the others stays.
    void Remove(int place)
    {
        for (int i = place; i + 1 < count_; i++)
            At(i) = At(i + 1);
        count_--;
    }

private:
    static constexpr int kHeld = 2;
    int count_ = 0;
    int more_capacity_ = 0;
    BlockThing held_[kHeld] = {};
    BlockThing *more_ = nullptr;
};

std::unique_ptr<ThingBlock[]> block_things;
int block_things_count = 0;
// Raised by every link into and unlink from a block chain: a thing walk whose callback
// raised it goes on along the chain.
unsigned block_chain_changes = 0;
// The largest radius an object linked into a block has had since the blocks were made: a
// thing walk passes over the blocks farther than that from its box, whose objects cannot
// overlap it.
float block_things_largest_radius = 0;
// A walk never looks farther than a block beyond its box.
constexpr float kLargestReach = 2 * kBlockmapUnitSize;

void PackBlockLines()
{
    const size_t blocks = blockmap_lines.size();
    block_line_starts.assign(blocks + 1, 0);
    packed_line_boxes.clear();
    packed_line_references.clear();
    std::vector<int> block_counts(line_visit_marks.size(), 0);
    for (const std::vector<line_t *> &lines : blockmap_lines)
        for (const line_t *line : lines)
            block_counts[line->blockmap_slot - 1]++;
    for (size_t block = 0; block < blocks; block++)
    {
        block_line_starts[block] = static_cast<int>(packed_line_boxes.size());
        for (line_t *line : blockmap_lines[block])
        {
            const int slot = line->blockmap_slot - 1;
            packed_line_boxes.push_back(PackedLineBox{line->bbox[kBoxLeft], line->bbox[kBoxRight],
                                                      line->bbox[kBoxBottom], line->bbox[kBoxTop]});
            packed_line_references.push_back(
                PackedLineReference{line, slot, block_counts[slot] > 1});
        }
    }
    block_line_starts[blocks] = static_cast<int>(packed_line_boxes.size());
    packed_block_lines_stale = false;
}

void AppendLineToBlock(int column, int row, line_t *line)
{
    std::vector<line_t *> &list = blockmap_lines[row * blockmap_width + column];
    // Lines are added one after another, so a repeat can only be the last entry.
    if (!list.empty() && list.back() == line)
        return;
    list.push_back(line);
}

void AppendLineToColumn(int column, int first_row, int last_row, line_t *line)
{
    const int step = first_row <= last_row ? 1 : -1;
    for (int row = first_row;; row += step)
    {
        AppendLineToBlock(column, row, line);
        if (row == last_row)
            break;
    }
}

int LightCellColumn(float x)
{
    return static_cast<int>(x - blockmap_origin_x) / kLightBlockmapUnitSize;
}

int LightCellRow(float y)
{
    return static_cast<int>(y - blockmap_origin_y) / kLightBlockmapUnitSize;
}

// The index of the block holding the point, -1 outside the grid.
int BlockIndexAt(float x, float y)
{
    const int column = BlockmapColumn(x);
    const int row = BlockmapRow(y);
    if (column < 0 || column >= blockmap_width || row < 0 || row >= blockmap_height)
        return -1;
    return row * blockmap_width + column;
}

int LightCellIndexAt(float x, float y)
{
    const int column = LightCellColumn(x);
    const int row = LightCellRow(y);
    if (column < 0 || column >= dynamic_light_blockmap_width || row < 0 ||
        row >= dynamic_light_blockmap_height)
        return -1;
    return row * dynamic_light_blockmap_width + column;
}

bool HasDynamicLight(const MapObject *mo)
{
    return mo->info_->dlight_.type_ != kDynamicLightTypeNone;
}

void PushFreeContact(SectorContact *contact)
{
    contact->map_object_next = free_sector_contacts;
    free_sector_contacts = contact;
}

SectorContact *TakeFreeContact()
{
    SectorContact *contact = free_sector_contacts;
    if (contact != nullptr)
        free_sector_contacts = contact->map_object_next;
    else
    {
        contact = new SectorContact;
        allocated_sector_contacts++;
    }
    *contact = SectorContact{};
    return contact;
}

void UnlinkContactFromSector(SectorContact *contact)
{
    if (contact->sector_next != nullptr)
        contact->sector_next->sector_previous = contact->sector_previous;
    if (contact->sector_previous != nullptr)
        contact->sector_previous->sector_next = contact->sector_next;
    else
        contact->sector->touch_things = contact->sector_next;
    contact->sector_next = nullptr;
    contact->sector_previous = nullptr;
}

void LinkContactToSector(SectorContact *contact, sector_t *sector)
{
    contact->sector = sector;
    contact->sector_previous = nullptr;
    contact->sector_next = sector->touch_things;
    if (contact->sector_next != nullptr)
        contact->sector_next->sector_previous = contact;
    sector->touch_things = contact;
}

// One of the chains an object joins through a pair of its links, with the texts its
// integrity checks report.
struct ObjectChain
{
    MapObject *MapObject::*next;
    MapObject *MapObject::*previous;
    const char *next_check;
    const char *previous_check;
};

const ObjectChain kSubsectorChain = {&MapObject::subsector_next_, &MapObject::subsector_previous_,
                                     "mo->subsector_next_->subsector_previous_ == mo",
                                     "mo->subsector_previous_->subsector_next_ == mo"};
const ObjectChain kBlockChain = {&MapObject::blockmap_next_, &MapObject::blockmap_previous_,
                                 "mo->blockmap_next_->blockmap_previous_ == mo",
                                 "mo->blockmap_previous_->blockmap_next_ == mo"};
const ObjectChain kLightChain = {&MapObject::dynamic_light_next_,
                                 &MapObject::dynamic_light_previous_,
                                 "mo->dynamic_light_next_->dynamic_light_previous_ == mo",
                                 "mo->dynamic_light_previous_->dynamic_light_next_ == mo"};

void CheckChainLink(bool holds, const char *check)
{
    if (!holds)
        ExitWithError("Assertion '%s' failed (%s:%d).\n", check, __FILE__, __LINE__);
}

void LinkAtHead(MapObject *mo, const ObjectChain &chain, MapObject **head)
{
    mo->*chain.previous = nullptr;
    mo->*chain.next = *head;
    if (*head != nullptr)
        (*head)->*chain.previous = mo;
    *head = mo;
}

// head is the slot of the chain the object heads, null when it heads none (its block lies
// outside the grid); head_check names the check of that slot.
void UnlinkFromChain(MapObject *mo, const ObjectChain &chain, MapObject **head,
                     const char *head_check)
{
    MapObject *const next = mo->*chain.next;
    MapObject *const previous = mo->*chain.previous;
    if (next != nullptr)
    {
        CheckChainLink(next->*chain.previous == mo, chain.next_check);
        next->*chain.previous = previous;
    }
    if (previous != nullptr)
    {
        CheckChainLink(previous->*chain.next == mo, chain.previous_check);
        previous->*chain.next = next;
    }
    else if (head != nullptr)
    {
        CheckChainLink(*head == mo, head_check);
        *head = next;
    }
    mo->*chain.next = nullptr;
    mo->*chain.previous = nullptr;
}

void NoteLinkedRadius(float radius)
{
    block_things_largest_radius = std::max(block_things_largest_radius, radius);
}

// The block chain's link and unlink, with the block's array.
void LinkIntoBlock(MapObject *mo, int block)
{
    NoteLinkedRadius(mo->radius);
    LinkAtHead(mo, kBlockChain, &blockmap_things[block]);
    block_things[block].Append(BlockThing{mo->x, mo->y, mo->radius, mo});
    mo->blockmap_block_ = block;
    block_chain_changes++;
}

void UnlinkFromBlock(MapObject *mo)
{
    const int bnum = BlockIndexAt(mo->x, mo->y);
    UnlinkFromChain(mo, kBlockChain, bnum >= 0 ? &blockmap_things[bnum] : nullptr,
                    "blockmap_things[bnum] == mo");
    if (mo->blockmap_block_ >= 0)
    {
        ThingBlock &things = block_things[mo->blockmap_block_];
        const int place = things.Find(mo);
        KRI_ASSERT(place >= 0);
        things.Remove(place);
        mo->blockmap_block_ = -1;
    }
    block_chain_changes++;
}

// Contacts for the sectors on both sides of a line the square straddles, but its own.
void AddContactsOfLine(const line_t &line, MapObject *mo, const sector_t *own_sector)
{
    if (line.front_sector != own_sector)
        AddSectorContact(line.front_sector, mo);
    if (line.back_sector != nullptr && line.back_sector != line.front_sector &&
        line.back_sector != own_sector)
        AddSectorContact(line.back_sector, mo);
}

struct StraddleWalk
{
    MapObject *mo;
    sector_t *own_sector;
    float box[4];
};

// A line the square overlaps: contacts for its sectors when the square straddles it.
bool AddContactsOfStraddledLine(line_t *line, void *data)
{
    StraddleWalk *const walk = static_cast<StraddleWalk *>(data);
    if (SideOfLineForBox(walk->box, *line) != -1)
        return true;
    AddContactsOfLine(*line, walk->mo, walk->own_sector);
    return true;
}

// Contacts for the sectors on both sides of every line the object's square straddles: the
// lines of the blocks under the square whose boxes overlap it, as the line walk gives them,
// or as a position check at the same place found them.
void AddContactsOfStraddledLines(MapObject *mo, sector_t *own_sector,
                                 const std::vector<line_t *> *straddled_lines)
{
    if (straddled_lines != nullptr)
    {
        for (const line_t *line : *straddled_lines)
            AddContactsOfLine(*line, mo, own_sector);
        return;
    }
    StraddleWalk walk{
        mo,
        own_sector,
        {mo->y + mo->radius, mo->y - mo->radius, mo->x - mo->radius, mo->x + mo->radius}};
    ForEachLineInBox(walk.box[kBoxLeft], walk.box[kBoxBottom], walk.box[kBoxRight],
                     walk.box[kBoxTop], AddContactsOfStraddledLine, &walk);
}

// The idle contacts form the tail of the object's list: they go to the free list.
void FreeIdleContacts(MapObject *mo)
{
    SectorContact **link = &mo->sector_contacts;
    while (*link != nullptr && (*link)->map_object != nullptr)
        link = &(*link)->map_object_next;
    SectorContact *cur = *link;
    *link = nullptr;
    while (cur != nullptr)
    {
        KRI_ASSERT(!cur->map_object);
        SectorContact *const next = cur->map_object_next;
        UnlinkContactFromSector(cur);
        PushFreeContact(cur);
        cur = next;
    }
}

void LinkIntoDynamicLights(MapObject *mo)
{
    if (mo->info_->glow_type_ != kGlowTypeNone)
    {
        LinkAtHead(mo, kLightChain, &mo->subsector_->sector->glow_things);
        return;
    }
    const int cell = LightCellIndexAt(mo->x, mo->y);
    if (cell >= 0)
        LinkAtHead(mo, kLightChain, &dynamic_light_blockmap_things[cell]);
}

void UnlinkFromDynamicLights(MapObject *mo)
{
    if (mo->info_->glow_type_ != kGlowTypeNone)
    {
        UnlinkFromChain(mo, kLightChain, &mo->subsector_->sector->glow_things,
                        "sec->glow_things == mo");
        return;
    }
    const int cell = LightCellIndexAt(mo->x, mo->y);
    UnlinkFromChain(mo, kLightChain, cell >= 0 ? &dynamic_light_blockmap_things[cell] : nullptr,
                    "dynamic_light_blockmap_things[cell] == mo");
}
}  // namespace

int BlockmapColumn(float x)
{
    return static_cast<int>(x - blockmap_origin_x) / kBlockmapUnitSize;
}

int BlockmapRow(float y)
{
    return static_cast<int>(y - blockmap_origin_y) / kBlockmapUnitSize;
}

void GenerateBlockmap(int min_x, int min_y, int max_x, int max_y)
{
    const int origin_x = min_x - 8;
    const int origin_y = min_y - 8;
    blockmap_origin_x = static_cast<float>(origin_x);
    blockmap_origin_y = static_cast<float>(origin_y);
    blockmap_width = (max_x - origin_x) / kBlockmapUnitSize + 1;
    blockmap_height = (max_y - origin_y) / kBlockmapUnitSize + 1;
    PrintDebug("GenerateBlockmap: MAP (%d,%d) -> (%d,%d)\n", min_x, min_y, max_x, max_y);
    PrintDebug("GenerateBlockmap: BLOCKS %d x %d  TOTAL %d\n", blockmap_width, blockmap_height,
               blockmap_width * blockmap_height);
    blockmap_lines.assign(static_cast<size_t>(blockmap_width) * blockmap_height,
                          std::vector<line_t *>());
    line_visit_marks.clear();
    packed_block_lines_stale = true;
}

void AddLineToBlockmap(line_t *line)
{
    line_visit_marks.push_back(0);
    line->blockmap_slot = static_cast<int>(line_visit_marks.size());
    packed_block_lines_stale = true;
    int x0 = static_cast<int>(line->vert1->x - blockmap_origin_x);
    int y0 = static_cast<int>(line->vert1->y - blockmap_origin_y);
    int x1 = static_cast<int>(line->vert2->x - blockmap_origin_x);
    int y1 = static_cast<int>(line->vert2->y - blockmap_origin_y);
    if (x0 > x1)
    {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    KRI_ASSERT(0 <= x0 && (x0 / kBlockmapUnitSize) < blockmap_width);
    KRI_ASSERT(0 <= y0 && (y0 / kBlockmapUnitSize) < blockmap_height);
    KRI_ASSERT(0 <= x1 && (x1 / kBlockmapUnitSize) < blockmap_width);
    KRI_ASSERT(0 <= y1 && (y1 / kBlockmapUnitSize) < blockmap_height);

    const int bx0 = x0 / kBlockmapUnitSize, by0 = y0 / kBlockmapUnitSize;
    const int bx1 = x1 / kBlockmapUnitSize, by1 = y1 / kBlockmapUnitSize;
    if (bx0 == bx1)
    {
        AppendLineToColumn(bx0, std::min(by0, by1), std::max(by0, by1), line);
        return;
    }
    if (by0 == by1)
    {
        for (int column = bx0; column <= bx1; column++)
            AppendLineToBlock(column, by0, line);
        return;
    }

    // Column by column: the rows of the slice of the segment inside each column. A slice
    // runs to the column's true right edge, and its rows are taken by rounding down, so that
    // the blocks the segment crosses in a column's last unit, or just below a row boundary
    // on a falling line, are listed too.
    const float slope = static_cast<float>(y1 - y0) / static_cast<float>(x1 - x0);
    const int low_row = std::min(by0, by1), high_row = std::max(by0, by1);
    auto row_at = [&](int offset)
    {
        const int row = static_cast<int>(std::floor((y0 + offset * slope) / kBlockmapUnitSize));
        return std::clamp(row, low_row, high_row);
    };
    for (int k = 0; k <= bx1 - bx0; k++)
    {
        const int column_left = (bx0 + k) * kBlockmapUnitSize;
        const int start = k == 0 ? 0 : column_left - x0;
        const int end = k == bx1 - bx0 ? x1 - x0 : column_left + kBlockmapUnitSize - x0;
        AppendLineToColumn(bx0 + k, row_at(start), row_at(end), line);
    }
}

void AllocateThingBlockmaps()
{
    const int blocks = blockmap_width * blockmap_height;
    blockmap_things = new MapObject *[blocks]();
    block_things.reset(new ThingBlock[blocks]);
    block_things_count = blocks;
    block_things_largest_radius = 0;
    dynamic_light_blockmap_width =
        ((blockmap_width + 4) * kBlockmapUnitSize - 1) / kLightBlockmapUnitSize;
    dynamic_light_blockmap_height =
        ((blockmap_height + 4) * kBlockmapUnitSize - 1) / kLightBlockmapUnitSize;
    dynamic_light_blockmap_things =
        new MapObject *[dynamic_light_blockmap_width * dynamic_light_blockmap_height]();
    PrintDebug("Blockmap size: %dx%d\n", blockmap_width, blockmap_height);
    PrintDebug("Dynamic light blockmap size: %dx%d\n", dynamic_light_blockmap_width,
               dynamic_light_blockmap_height);
}

void FreeBlockmaps()
{
    blockmap_lines.clear();
    blockmap_lines.shrink_to_fit();
    line_visit_marks.clear();
    line_visit_marks.shrink_to_fit();
    block_line_starts.clear();
    block_line_starts.shrink_to_fit();
    packed_line_boxes.clear();
    packed_line_boxes.shrink_to_fit();
    packed_line_references.clear();
    packed_line_references.shrink_to_fit();
    packed_block_lines_stale = true;
    block_things.reset();
    block_things_count = 0;
    block_things_largest_radius = 0;
    delete[] blockmap_things;
    blockmap_things = nullptr;
    delete[] dynamic_light_blockmap_things;
    dynamic_light_blockmap_things = nullptr;
    blockmap_width = blockmap_height = 0;
    dynamic_light_blockmap_width = dynamic_light_blockmap_height = 0;
}

namespace
{
void SetThingPositionInSubsector(MapObject *mo, Subsector *subsector,
                                 const std::vector<line_t *> *straddled_lines = nullptr)
{
    if (mo->subsector_next_ || mo->subsector_previous_ || mo->blockmap_next_ ||
        mo->blockmap_previous_)
        ExitWithError("INTERNAL ERROR: Double SetThingPosition call.");
    KRI_ASSERT(!(mo->dynamic_light_next_ || mo->dynamic_light_previous_));

    mo->subsector_ = subsector;
    mo->region_properties_ = FindRegionPropertiesAtHeight(subsector, mo->z + mo->height / 2);

    if (!(mo->flags & kMapObjectFlagNoSector))
        LinkAtHead(mo, kSubsectorChain, &subsector->thing_list);

    AddContactsOfStraddledLines(mo, subsector->sector, straddled_lines);
    AddSectorContact(subsector->sector, mo);
    FreeIdleContacts(mo);

    if (!(mo->flags & kMapObjectFlagNoBlockmap))
    {
        const int block = BlockIndexAt(mo->x, mo->y);
        if (block >= 0)
            LinkIntoBlock(mo, block);
        else
        {
            mo->blockmap_next_ = nullptr;
            mo->blockmap_previous_ = nullptr;
        }
    }

    if (HasDynamicLight(mo))
        LinkIntoDynamicLights(mo);
}
}  // namespace

void SetThingPosition(MapObject *mo)
{
    SetThingPositionInSubsector(mo, FindSubsectorAtPoint(mo->x, mo->y));
}

void ClearThingPosition(MapObject *mo)
{
    if (!(mo->flags & kMapObjectFlagNoSector))
        UnlinkFromChain(mo, kSubsectorChain, &mo->subsector_->thing_list,
                        "mo->subsector_->thing_list == mo");

    for (SectorContact *contact = mo->sector_contacts; contact != nullptr;
         contact = contact->map_object_next)
        contact->map_object = nullptr;

    if (!(mo->flags & kMapObjectFlagNoBlockmap))
        UnlinkFromBlock(mo);

    if (HasDynamicLight(mo))
        UnlinkFromDynamicLights(mo);
}

void UnlinkFromBlockChain(MapObject *mo)
{
    UnlinkFromBlock(mo);
}

void LinkIntoBlockChain(MapObject *mo)
{
    const int block = BlockIndexAt(mo->x, mo->y);
    if (block >= 0)
        LinkIntoBlock(mo, block);
    else
        mo->blockmap_next_ = mo->blockmap_previous_ = nullptr;
}

void UnlinkFromSubsectorChain(MapObject *mo)
{
    UnlinkFromChain(mo, kSubsectorChain, &mo->subsector_->thing_list,
                    "mo->subsector_->thing_list == mo");
}

void LinkIntoSubsectorChain(MapObject *mo)
{
    LinkAtHead(mo, kSubsectorChain, &mo->subsector_->thing_list);
}

void ReleaseThingPosition(MapObject *mo)
{
    ClearThingPosition(mo);
    while (mo->sector_contacts != nullptr)
    {
        SectorContact *const contact = mo->sector_contacts;
        mo->sector_contacts = contact->map_object_next;
        UnlinkContactFromSector(contact);
        PushFreeContact(contact);
    }
}

void RepositionThing(MapObject *mo, float x, float y, float z)
{
    ClearThingPosition(mo);
    mo->x = x;
    mo->y = y;
    mo->z = z;
    SetThingPosition(mo);
}

void SetThingRadius(MapObject *mo, float radius)
{
    mo->radius = radius;
    if (mo->blockmap_block_ < 0)
        return;
    NoteLinkedRadius(radius);
    ThingBlock &things = block_things[mo->blockmap_block_];
    const int place = things.Find(mo);
    KRI_ASSERT(place >= 0);
    things.At(place).radius = radius;
}

bool BlockThingCopiesMatch()
{
    for (int block = 0; block < block_things_count; block++)
    {
        const MapObject *chain = blockmap_things[block];
        const ThingBlock &things = block_things[block];
        for (int i = things.Count(); i > 0; i--, chain = chain->blockmap_next_)
        {
            const BlockThing &thing = things.At(i - 1);
            if (chain != thing.mo || thing.x != chain->x || thing.y != chain->y ||
                thing.radius != chain->radius || chain->blockmap_block_ != block)
                return false;
        }
        if (chain != nullptr)
            return false;
    }
    return true;
}

void RepositionThingInSubsector(MapObject *mo, float x, float y, float z, Subsector *subsector,
                                const std::vector<line_t *> *straddled_lines)
{
    ClearThingPosition(mo);
    mo->x = x;
    mo->y = y;
    mo->z = z;
    SetThingPositionInSubsector(mo, subsector, straddled_lines);
}

SectorContact *AddSectorContact(sector_t *sector, MapObject *mo)
{
    SectorContact *tn = mo->sector_contacts;
    for (; tn != nullptr && tn->map_object != nullptr; tn = tn->map_object_next)
    {
        KRI_ASSERT(tn->map_object == mo);
        if (tn->sector == sector)
            return tn;
    }

    if (tn != nullptr)
    {
        // The first idle contact: reused in place, moved to this sector when it was another's.
        tn->map_object = mo;
        if (tn->sector == sector)
            return tn;
        UnlinkContactFromSector(tn);
    }
    else
    {
        tn = TakeFreeContact();
        tn->map_object = mo;
        tn->map_object_previous = nullptr;
        tn->map_object_next = mo->sector_contacts;
        if (tn->map_object_next != nullptr)
            tn->map_object_next->map_object_previous = tn;
        mo->sector_contacts = tn;
    }
    LinkContactToSector(tn, sector);
    return tn;
}

void RecycleSectorContacts(sector_t *sector)
{
    SectorContact *contact = sector->touch_things;
    while (contact != nullptr)
    {
        SectorContact *const next = contact->sector_next;
        PushFreeContact(contact);
        contact = next;
    }
}

int CountAllocatedSectorContacts()
{
    return allocated_sector_contacts;
}

namespace
{
bool WalkBlockLines(float x1, float y1, float x2, float y2, LineInBoxCallback callback, void *data,
                    bool outermost, int stamp);
}  // namespace

bool ForEachLineInBox(float x1, float y1, float x2, float y2, LineInBoxCallback callback,
                      void *data)
{
    const int stamp = ++visit_stamp;
    if (packed_block_lines_stale)
        PackBlockLines();
    // The marks decide only which lines a walk gives twice or not at all. A walk started
    // inside another's callback marks every line it meets, as the outer one reads those marks
    // afterwards. The outermost walk tests the box first: the marks of the lines outside it
    // are read by no one (a later walk raises the stamp). Nor are those of lines listed in one
    // block only, unless a nested walk has run and may have marked them.
    const bool outermost = line_walks_under_way == 0;
    line_walks_under_way++;
    const bool given_all = WalkBlockLines(x1, y1, x2, y2, callback, data, outermost, stamp);
    line_walks_under_way--;
    return given_all;
}

namespace
{
bool WalkBlockLines(float x1, float y1, float x2, float y2, LineInBoxCallback callback, void *data,
                    bool outermost, int stamp)
{
    const int first_row = std::max(0, BlockmapRow(y1));
    const int last_row = std::min(blockmap_height - 1, BlockmapRow(y2));
    const int first_column = std::max(0, BlockmapColumn(x1));
    const int last_column = std::min(blockmap_width - 1, BlockmapColumn(x2));
    for (int row = first_row; row <= last_row; row++)
    {
        const int *starts = &block_line_starts[row * blockmap_width];
        for (int column = first_column; column <= last_column; column++)
        {
            for (int entry = starts[column]; entry != starts[column + 1]; entry++)
            {
                const PackedLineBox &box = packed_line_boxes[entry];
                const bool in_box =
                    x1 < box.right && box.left < x2 && y1 < box.top && box.bottom < y2;
                if (outermost && !in_box)
                    continue;
                const PackedLineReference &reference = packed_line_references[entry];
                // A nested walk raises visit_stamp: it is read afresh for every line.
                if (!outermost || reference.several_blocks || visit_stamp != stamp)
                {
                    int &mark = line_visit_marks[reference.slot];
                    if (mark == visit_stamp)
                        continue;
                    mark = visit_stamp;
                }
                if (!in_box)
                    continue;
                if (!callback(reference.line, data))
                    return false;
            }
        }
    }
    return true;
}
}  // namespace

bool ForEachThingInBox(float x1, float y1, float x2, float y2, ThingInBoxCallback callback,
                       void *data)
{
    // The blocks a block beyond the box, less those whose objects' centres lie farther from
    // it than any radius (a unit more for the rounding of the reach).
    const float reach = std::min(block_things_largest_radius + 1, kLargestReach);
    const int first_row = std::max({0, BlockmapRow(y1) - 1, BlockmapRow(y1 - reach)});
    const int last_row =
        std::min({blockmap_height - 1, BlockmapRow(y2) + 1, BlockmapRow(y2 + reach)});
    const int first_column = std::max({0, BlockmapColumn(x1) - 1, BlockmapColumn(x1 - reach)});
    const int last_column =
        std::min({blockmap_width - 1, BlockmapColumn(x2) + 1, BlockmapColumn(x2 + reach)});
    const auto overlaps = [=](float x, float y, float radius)
    { return x1 < x + radius && x - radius < x2 && y1 < y + radius && y - radius < y2; };
    for (int row = first_row; row <= last_row; row++)
    {
        for (int column = first_column; column <= last_column; column++)
        {
            // The block's array while nothing is relinked, the head first; the chain from the
            // successor taken before the call once a callback relinked something.
            const ThingBlock &things = block_things[row * blockmap_width + column];
            MapObject *chain_rest = nullptr;
            for (int i = things.Count(); i > 0;)
            {
                const BlockThing &thing = things.At(--i);
                if (!overlaps(thing.x, thing.y, thing.radius))
                    continue;
                MapObject *const mo = thing.mo;
                MapObject *const next = i > 0 ? things.At(i - 1).mo : nullptr;
                const unsigned changes = block_chain_changes;
                if (!callback(mo, data))
                    return false;
                if (block_chain_changes != changes)
                {
                    chain_rest = next;
                    break;
                }
            }
            MapObject *next;
            for (MapObject *mo = chain_rest; mo != nullptr; mo = next)
            {
                // The successor first: the callback may remove or move this object.
                next = mo->blockmap_next_;
                if (!overlaps(mo->x, mo->y, mo->radius))
                    continue;
                if (!callback(mo, data))
                    return false;
            }
        }
    }
    return true;
}
