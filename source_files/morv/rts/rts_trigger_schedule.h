// Which live triggers the per-tic runner has to visit, found without looking at every one.
//
// A trigger does nothing in a tic when it is disabled, or when it has no repeat delay to
// count down, is not an activated TAGGED_INDEPENDENT one and its conditions fail. The
// schedule keeps an index of the live list from which it names, for each pass, a superset of
// the triggers that may do something; the runner visits those in list order with the full
// tests, so the outcome is the same as visiting every trigger:
// - busy triggers: a repeat delay above 0, or TAGGED_INDEPENDENT and activated;
// - area triggers whose area holds a living player's body: sector tags and sector indexes by
//   lists, boxes by a grid; while no living player holds use, TAGGED_USE ones are left out;
// - TAGGED_IMMEDIATE triggers, except those parked on a condition found failing: an ONHEIGHT
//   sector with unchanged heights, an ONDEATH type not on the level or with more alive than
//   the threshold, or an ONCONDITION list that holds for no living player. Only conditions
//   whose lookups are already cached are parked on, so first uses (and their fatal errors)
//   happen when the full tests would make them.
// Each pass gathers the candidates anew at its start and after every state action, because
// an action may move players, change heights or kill monsters.
//
// Slots number the live triggers in list order as of the last rebuild; the list is indexed
// again after a trigger was linked, after every trigger was deleted, or on a new level. A
// script's area and flags stay as read while its triggers are live.
//
// Main thread only, in the game tic.

#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct ConditionCheck;
struct DeathCheck;
struct HeightCheck;
struct MapObject;
struct MapObjectDefinition;
struct rad_trigger_t;
struct sector_t;

// What one pass of the runner has learnt of the world: the living players and the live
// counts of ONDEATH types. A state's action may change either, so running one forgets them.
class RtsRunnerFacts
{
public:
    void Forget();
    // The bits of the player slots whose player is not dead.
    int32_t LivingPlayerBits();
    // The live objects of the definition with health above 0.
    int CountLiving(const MapObjectDefinition *definition);

private:
    // The count of a definition already known this pass, or null.
    const int *FindCount(const MapObjectDefinition *definition) const;

    bool players_known_ = false;
    int32_t living_players_ = 0;
    // Few types carry ONDEATH records, so a short list beats a hash table here.
    std::vector<std::pair<const MapObjectDefinition *, int>> alive_;
};

// ONHEIGHT and ONCEILINGHEIGHT once the sector is cached: its plane lies within the heights.
bool RtsHeightCheckHolds(const HeightCheck &check);
// ONDEATH once the definition is cached: at most the threshold of live things of the type.
bool RtsDeathCheckHolds(const DeathCheck &check, RtsRunnerFacts &facts);

class RtsTriggerSchedule
{
public:
    // The list gained a trigger or lost them all: index it again before the next pass.
    void MarkStale() { is_stale_ = true; }
    // A trigger is freed: its slot is skipped from now on.
    void ForgetTrigger(const rad_trigger_t *trigger);
    // Indexes the list when it changed (or the level did). The level start calls it after
    // making the triggers; a pass calls it first.
    void IndexWhenStale();
    // Starts a pass: indexes the list when needed, then gathers the candidates.
    void BeginPass(RtsRunnerFacts &facts);
    // The first candidate slot at or after `slot`, or -1. Gathers anew first when an action
    // ran since the last gathering.
    int FindNextCandidate(int slot, RtsRunnerFacts &facts);
    int CountSlots() const { return static_cast<int>(slots_.size()); }
    // The live trigger of a slot, or null once it was freed.
    rad_trigger_t *TriggerAt(int slot) const { return slots_[slot]; }
    // After the visit of a slot: whether the trigger is busy, whether it can be parked, and
    // whether a state action ran (the world may have changed).
    void NoteVisit(int slot, bool action_ran, RtsRunnerFacts &facts);

private:
    using Bits = std::vector<uint64_t>;

    // Lists of slots by a small number, packed in one array; made from (number, slot) pairs.
    struct PackedLists
    {
        std::vector<int> starts;  // list i is slots[starts[i]] up to slots[starts[i + 1]]
        std::vector<int> slots;
        void Pack(int count, const std::vector<std::pair<int, int>> &pairs);
    };
    // The area triggers by sector tag, by sector index and by box. A box bounded on both
    // axes sits in the cells of a grid it overlaps, one bounded on a single axis in the
    // columns or the rows; the grid spans the boxes, so a body beside it meets none there.
    struct AreaIndex
    {
        std::unordered_map<int, std::vector<int>> by_tag;
        std::vector<std::vector<int>> by_sector;
        std::vector<int> everywhere;  // boxes too large for the grid, or unbounded
        std::vector<int> boxes;       // every box slot (for a body with no usable position)
        PackedLists cells, by_column, by_row;
        bool has_x = false, has_y = false;
        float low_x = 0, high_x = 0, low_y = 0, high_y = 0;
        float cell_width = 1, cell_height = 1;
        int columns = 1, rows = 1;
    };
    // Parked immediate triggers, one group per failing condition.
    struct HeightPark
    {
        const sector_t *sector = nullptr;
        uint64_t heights = 0;  // PlaneHeights when parked
        std::vector<int> slots;
    };
    // A height park with members, in the short list that each gathering walks.
    struct HeightWatch
    {
        const sector_t *sector;
        uint64_t heights;
        int park;
    };
    struct DeathPark
    {
        const MapObjectDefinition *definition = nullptr;
        bool is_spawned = false;   // once on the level, always (the set only grows)
        int64_t most = INT64_MIN;  // the highest threshold of the members
        std::vector<std::pair<int, int32_t>> members;  // slot and threshold
    };
    struct ConditionPark
    {
        const ConditionCheck *conditions = nullptr;  // the list of the first trigger
        std::vector<int> slots;
    };

    void Rebuild();
    void IndexArea(int slot);
    void BuildGrid(AreaIndex *area);
    void Gather(RtsRunnerFacts &facts);
    void GatherBody(const AreaIndex &area, const MapObject *mo);
    void GatherBoxes(const AreaIndex &area, float x, float y, float radius);
    void SetListBits(const PackedLists &lists, int list);
    void UnparkChanged(RtsRunnerFacts &facts, bool every_living_has_body);
    void Unpark(std::vector<int> *slots);
    bool Park(int slot, RtsRunnerFacts &facts);
    void UnparkDeaths();
    void ReleaseDeaths(DeathPark *park, int64_t alive);
    bool ConditionsHoldForSomeone(const ConditionCheck *conditions, RtsRunnerFacts &facts) const;
    int ConditionClass(const ConditionCheck *conditions);

    bool is_stale_ = true;
    const sector_t *indexed_sectors_ = nullptr;
    int indexed_sector_count_ = -1;
    std::vector<rad_trigger_t *> slots_;
    std::unordered_map<const rad_trigger_t *, int> slot_of_;
    std::vector<int> condition_class_;  // per slot; -1 for none
    std::unordered_map<std::string, int> class_of_key_;
    AreaIndex areas_[2];  // the others, then the TAGGED_USE ones (gathered while one uses)
    Bits busy_, unparked_, in_area_, uses_;
    Bits candidates_;  // of the last gathering: busy, or unparked or in an area and not gated
    bool someone_uses_ = false;
    bool must_gather_ = false;
    std::vector<HeightPark> height_parks_;
    std::unordered_map<const sector_t *, int> height_park_of_;
    std::vector<HeightWatch> watched_heights_;
    std::vector<DeathPark> death_parks_;
    std::unordered_map<const MapObjectDefinition *, int> death_park_of_;
    std::vector<ConditionPark> condition_parks_;  // indexed by condition class
    std::vector<std::pair<const MapObjectDefinition *, int>> watched_;  // type, death park
    std::vector<int64_t> alive_counts_;
};
