// A soak of the map-object machinery on a level built in the test: ten thousand objects of
// the shipped thing definitions spawned, moved, linked to each other at random and removed
// over 2,000 tics of the deferred-free walk. After every tic the reference counts, sector
// contacts, block chains and subsector chains are held against recounts made here from the
// list, and no record is freed while linked or before its time. Run it in the sanitizer
// build as well: every freed record is then fenced off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/thing_container.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
constexpr int kColumns = 6, kRows = 6;
constexpr float kCellSize = 256;
constexpr int kTics = 2000;
constexpr int kSpawnsPerTic = 5;

using Assign = void (*)(MapObject *, MapObject *);
const Assign kAssigns[] = {AssignTarget,  AssignSource,      AssignSpawnSource, AssignTracer,
                           AssignSupport, AssignAboveObject, AssignBelowObject};
MapObject *MapObject::*const kLinks[] = {
    &MapObject::target,     &MapObject::source,   &MapObject::spawn_source, &MapObject::tracer,
    &MapObject::supportobj, &MapObject::above_mo, &MapObject::below_mo};

class ObjectSoakTest : public ShippedThingsTest
{
protected:
    void TearDown() override { FreeTestLevel(); }

    static std::vector<MapObject *> ListedObjects()
    {
        std::vector<MapObject *> list;
        for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
            list.push_back(mo);
        return list;
    }

    // The sectors an object's square touches, found over every line of the level.
    static std::set<sector_t *> ExpectedContacts(const MapObject *mo)
    {
        std::set<sector_t *> sectors{mo->subsector_->sector};
        const float box[4] = {mo->y + mo->radius, mo->y - mo->radius, mo->x - mo->radius,
                              mo->x + mo->radius};
        for (int i = 0; i < total_level_lines; i++)
        {
            const line_t &line = level_lines[i];
            if (line.front_sector - level_sectors >= kColumns * kRows)
                continue;  // a control line, in no block
            if (!(box[kBoxLeft] < line.bbox[kBoxRight] && line.bbox[kBoxLeft] < box[kBoxRight] &&
                  box[kBoxBottom] < line.bbox[kBoxTop] && line.bbox[kBoxBottom] < box[kBoxTop]))
                continue;
            if (SideOfLineForBox(box, line) != -1)
                continue;
            sectors.insert(line.front_sector);
            if (line.back_sector != nullptr)
                sectors.insert(line.back_sector);
        }
        return sectors;
    }

    // The grid cell of a point; the random positions never lie on a cell boundary, where the
    // partitions' own rule would decide.
    static Subsector *CellAt(float x, float y)
    {
        const int column = std::clamp(static_cast<int>(std::floor(x / kCellSize)), 0, kColumns - 1);
        const int row = std::clamp(static_cast<int>(std::floor(y / kCellSize)), 0, kRows - 1);
        return &level_subsectors[row * kColumns + column];
    }

    static std::string CheckTic(int tic)
    {
        std::string failures;
        auto fail = [&](const std::string &what)
        {
            if (failures.size() < 2000)
                failures += "tic " + std::to_string(tic) + ": " + what + "\n";
        };
        const std::vector<MapObject *> list = ListedObjects();
        const std::set<MapObject *> listed(list.begin(), list.end());

        // Reference counts against a recount of the seven links over the list; no link to a
        // record that is not in the list.
        std::map<MapObject *, int> recount;
        for (MapObject *mo : list)
            for (MapObject *MapObject::*link : kLinks)
                if (mo->*link != nullptr)
                {
                    recount[mo->*link]++;
                    if (!listed.count(mo->*link) || IsMapObjectFreed(mo->*link))
                        fail("a link points at a freed record");
                }
        for (MapObject *mo : list)
            if (mo->reference_count_ != recount[mo])
                fail("reference count " + std::to_string(mo->reference_count_) + " for " +
                     std::to_string(recount[mo]) + " links");

        // Sector contacts, and the block and subsector chains.
        std::map<int, std::set<MapObject *>> blocks;
        std::map<Subsector *, std::set<MapObject *>> cells;
        for (MapObject *mo : list)
        {
            std::set<sector_t *> contacts;
            for (const SectorContact *c = mo->sector_contacts; c != nullptr; c = c->map_object_next)
            {
                if (c->map_object != mo)
                    fail("a contact not in use in an object's list");
                contacts.insert(c->sector);
            }
            if (mo->IsRemoved())
            {
                if (!contacts.empty())
                    fail("a removed object keeps contacts");
                continue;
            }
            if (contacts != ExpectedContacts(mo))
                fail("contacts of " + mo->info_->name_ + " at " + std::to_string(mo->x) + "," +
                     std::to_string(mo->y) + " differ from the sectors the square touches");
            if (!(mo->flags & kMapObjectFlagNoBlockmap))
                blocks[BlockmapRow(mo->y) * blockmap_width + BlockmapColumn(mo->x)].insert(mo);
            if (!(mo->flags & kMapObjectFlagNoSector))
                cells[CellAt(mo->x, mo->y)].insert(mo);
            if (mo->subsector_ != CellAt(mo->x, mo->y))
                fail("the object's subsector is not the cell of its centre");
        }
        for (int block = 0; block < blockmap_width * blockmap_height; block++)
        {
            std::set<MapObject *> chain;
            const MapObject *previous = nullptr;
            for (MapObject *mo = blockmap_things[block]; mo != nullptr; mo = mo->blockmap_next_)
            {
                if (mo->blockmap_previous_ != previous)
                    fail("a block chain's back link is broken");
                previous = mo;
                chain.insert(mo);
            }
            if (chain != blocks[block])
                fail("block " + std::to_string(block) + " holds other objects");
        }
        for (int i = 0; i < total_level_subsectors; i++)
        {
            std::set<MapObject *> chain;
            for (MapObject *mo = level_subsectors[i].thing_list; mo != nullptr;
                 mo = mo->subsector_next_)
                chain.insert(mo);
            if (chain != cells[&level_subsectors[i]])
                fail("subsector " + std::to_string(i) + " holds other objects");
        }
        return failures;
    }
};

TEST_F(ObjectSoakTest, TenThousandObjectsOverTwoThousandTics)
{
    GridLevelOptions options;
    options.columns = kColumns;
    options.rows = kRows;
    options.cell_size = kCellSize;
    options.ceiling = 256;
    options.extrafloor_slots = 1;
    options.control_sectors = 2;
    BuildGridLevel(options);
    // A closed door, a raised floor and two slabs: gaps of every shape.
    SetSectorHeights(GridSector(2, 2), 0, 0);
    SetSectorHeights(GridSector(3, 1), 48, 200);
    LineType slab;
    slab.ef_.type_ = kExtraFloorTypePresent | kExtraFloorTypeThick;
    SetSectorHeights(ControlSector(0), 96, 128);
    SetSectorHeights(ControlSector(1), 64, 72);
    ControlLine(0)->special = ControlLine(1)->special = &slab;
    AttachExtrafloor(GridSector(1, 4), ControlLine(0));
    AttachExtrafloor(GridSector(4, 4), ControlLine(1));
    for (int i = 0; i < total_level_sectors; i++)
        PropagateRegionProperties(&level_sectors[i]);
    RecalcAllGaps();

    std::mt19937 random(2000);
    std::uniform_real_distribution<float> position(1.0f, kColumns * kCellSize - 1.0f);
    std::uniform_real_distribution<float> step(-40.0f, 40.0f);
    std::uniform_real_distribution<float> height(-10.0f, 300.0f);
    auto pick = [&random](int count)
    { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    const int definitions = mapobject_definitions.Size();

    std::vector<MapObject *> live;
    std::map<MapObject *, int> removed_tic;  // removed records still in the list
    int spawned = 0, freed = 0;
    std::string failures;
    for (int tic = 0; tic < kTics && failures.empty(); tic++)
    {
        for (int i = 0; i < kSpawnsPerTic; i++)
        {
            const float z = pick(4) == 0 ? height(random) : pick(2) ? kOnFloorZ : kOnCeilingZ;
            MapObject *const mo =
                SpawnMapObject(position(random), position(random), z,
                               mapobject_definitions.At(pick(definitions)), pick(4));
            removed_tic.erase(mo);  // a reused record
            live.push_back(mo);
            spawned++;
        }
        for (int i = 0; i < 20 && !live.empty(); i++)
        {
            MapObject *const mo = live[pick(static_cast<int>(live.size()))];
            const float x = std::clamp(mo->x + step(random), 1.0f, kColumns * kCellSize - 1.0f);
            const float y = std::clamp(mo->y + step(random), 1.0f, kRows * kCellSize - 1.0f);
            RepositionThing(mo, x, y, mo->z);
        }
        // Standing still touches the same sectors: no contact is allocated.
        if (!live.empty())
        {
            MapObject *const mo = live[pick(static_cast<int>(live.size()))];
            const int contacts = CountAllocatedSectorContacts();
            RepositionThing(mo, mo->x, mo->y, mo->z);
            if (CountAllocatedSectorContacts() != contacts)
                failures += "a move within the same sectors allocated a contact\n";
        }
        std::vector<MapObject *> anyone(live);
        for (const auto &entry : removed_tic)
            anyone.push_back(entry.first);
        anyone.push_back(nullptr);
        for (int i = 0; i < 30 && !live.empty(); i++)
        {
            MapObject *const mo = live[pick(static_cast<int>(live.size()))];
            kAssigns[pick(7)](mo, anyone[pick(static_cast<int>(anyone.size()))]);
        }
        for (int i = 0; i < 10 && !live.empty(); i++)
            ReleaseDeadLinks(live[pick(static_cast<int>(live.size()))]);
        const int removals = live.size() > 400 ? kSpawnsPerTic + pick(3) - 1 : pick(3);
        for (int i = 0; i < removals && !live.empty(); i++)
        {
            const int index = pick(static_cast<int>(live.size()));
            DespawnMapObject(live[index]);
            removed_tic[live[index]] = tic;
            live[index] = live.back();
            live.pop_back();
        }

        // Which removed records the walk must free: past their 175 steps and unreferenced.
        std::set<MapObject *> due;
        for (const auto &entry : removed_tic)
            if (tic >= entry.second + kRemovedObjectLingerTics &&
                entry.first->reference_count_ == 0)
                due.insert(entry.first);
        TickMapObjects();
        // Objects whose own think removed them (a state sequence that ends, a missile into
        // the sky) count down from the next walk on, like a removal before it.
        for (size_t i = 0; i < live.size();)
        {
            if (!live[i]->IsRemoved())
            {
                i++;
                continue;
            }
            removed_tic[live[i]] = tic + 1;
            live[i] = live.back();
            live.pop_back();
        }
        for (auto entry = removed_tic.begin(); entry != removed_tic.end();)
        {
            const bool is_freed = IsMapObjectFreed(entry->first);
            if (is_freed != (due.count(entry->first) > 0))
                failures += "tic " + std::to_string(tic) + ": a record freed " +
                            (is_freed ? "too early or while linked" : "too late") + "\n";
            if (is_freed)
            {
                freed++;
                entry = removed_tic.erase(entry);
            }
            else
                ++entry;
        }
        failures += CheckTic(tic);
    }
    EXPECT_EQ(failures, "");
    EXPECT_EQ(spawned, kTics * kSpawnsPerTic);
    EXPECT_GT(freed, 5000);
    std::printf("Spawned %d objects, freed %d after their linger, %d live at the end\n", spawned,
                freed, static_cast<int>(live.size()));

    DestroyAllMapObjects(true);
    EXPECT_EQ(CountAllocatedMapObjects(), 0);
    EXPECT_EQ(map_object_list_head, nullptr);
    EXPECT_TRUE(map_objects_by_tag.empty());
    EXPECT_EQ(next_map_object_tid, 1);
    for (int i = 0; i < total_level_sectors; i++)
        EXPECT_EQ(level_sectors[i].touch_things, nullptr);
    for (int i = 0; i < total_level_subsectors; i++)
        EXPECT_EQ(level_subsectors[i].thing_list, nullptr);
}
}  // namespace
