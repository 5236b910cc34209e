// The runner's schedule: the index of the live triggers and the candidates of a pass.

#include "morv/rts/rts_trigger_schedule.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ddf/benefits_and_conditions.h"
#include "morv/core/tic_command.h"
#include "morv/flow/player_starts.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_triggers.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// Picks out the triggers worth visiting in a pass, so that the full test need not run on every
// live one. Rebuild numbers the triggers as slots in list order, and bit sets over those slots
// record which are busy, unparked, in reach of a player or in need of the use button. BeginPass
// combines them into candidates, FindNextCandidate walks these upwards, and NoteVisit must follow
// a visit to bring the slot's bits up to date. There an immediate trigger that cannot fire is
// parked under the condition that stops it, and a later gathering releases it when that condition
// may have changed. An action that ran forces a new gathering before the next candidate is found.
constexpr int kGridSide = 64;            // at most this many columns and rows
constexpr float kSmallestCell = 64;      // map units
constexpr int kLargestBoxInCells = 256;  // larger boxes are tested everywhere

// A closed interval of one axis of a box; unbounded when the box has no half size there or
// its figures are not finite (the box test then passes on that axis, or the index cannot
// tell).
struct Span
{
    bool is_bounded = false;
    float low = 0, high = 0;
};

Span BoxSpan(float centre, float half)
{
    Span span;
    // Written as a negation so that a NaN half size, which fails every comparison, also counts as
    // unbounded.
    if (!(half >= 0) || !std::isfinite(centre) || !std::isfinite(half))
        return span;
    const float low = centre - half, high = centre + half;
    // Finite figures can still overflow when added, as 3e38 and 3e38 do in a float.
    if (!std::isfinite(low) || !std::isfinite(high))
        return span;
    // Widened a little, so that rounding in the box test never finds a body the cells miss.
    span.is_bounded = true;
    // The margin grows with the distance from the origin: an edge at -1000 moves out by 1.1 to
    // -1001.1.
    span.low = low - (1 + std::fabs(low) * 1e-4f);
    span.high = high + (1 + std::fabs(high) * 1e-4f);
    return span;
}

int CellOf(float value, float origin, float size, int count)
{
    // With origin 0 and size 64, the value 200 falls in cell 3 and -10 is pulled up to cell 0. The
    // clamp comes before the cast because converting a double that does not fit an int is
    // undefined.
    const double cell = std::floor((static_cast<double>(value) - origin) / size);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(count - 1)));
}

// Slot 70 is bit 6 of word 1, since 70 >> 6 is 1 and 70 & 63 is 6.
void SetBit(std::vector<uint64_t> *bits, int slot)
{
    (*bits)[slot >> 6] |= uint64_t{1} << (slot & 63);
}

void ClearBit(std::vector<uint64_t> *bits, int slot)
{
    (*bits)[slot >> 6] &= ~(uint64_t{1} << (slot & 63));
}

bool HasBit(const std::vector<uint64_t> &bits, int slot)
{
    return (bits[slot >> 6] >> (slot & 63)) & 1;
}

void SetBits(std::vector<uint64_t> *bits, const std::vector<int> &slots)
{
    for (const int slot : slots)
        SetBit(bits, slot);
}

// The floor and ceiling heights of a sector as one number: equal bits, equal heights, so a
// park on them stays right (the float compare would call a NaN height changed, harmlessly).
uint64_t PlaneHeights(const sector_t *sector)
{
    uint32_t floor = 0, ceiling = 0;
    std::memcpy(&floor, &sector->f_h, sizeof(floor));
    std::memcpy(&ceiling, &sector->c_h, sizeof(ceiling));
    return uint64_t{ceiling} << 32 | floor;
}

// A busy trigger becomes a candidate wherever the players stand and whether or not anyone presses
// use; Gather lets this bit past both gates.
bool IsBusy(const rad_trigger_t *trigger)
{
    return trigger->repeat_delay > 0 || (trigger->info->tagged_independent && trigger->activated);
}

// The key of a condition list: lists with equal keys hold for the same players.
std::string ConditionKey(const ConditionCheck *conditions)
{
    std::string key;
    for (const ConditionCheck *c = conditions; c != nullptr; c = c->next)
    {
        const int32_t type = c->type;
        // A weapon is told apart by its pointer, other conditions by their number; both are
        // widened to 64 bits so that the records have one layout.
        const int64_t sub = type == kConditionWeapon
                                ? static_cast<int64_t>(reinterpret_cast<intptr_t>(c->sub.weapon))
                                : c->sub.type;
        // The fields are packed by hand, so no padding bytes of undefined content get into the
        // key. Records have a fixed length and keep the list's order; the same conditions in
        // another order merely make a second class.
        char record[2 + sizeof(type) + sizeof(sub) + sizeof(c->amount)];
        record[0] = c->negate;
        record[1] = c->exact;
        std::memcpy(record + 2, &type, sizeof(type));
        std::memcpy(record + 2 + sizeof(type), &sub, sizeof(sub));
        std::memcpy(record + 2 + sizeof(type) + sizeof(sub), &c->amount, sizeof(c->amount));
        key.append(record, sizeof(record));
    }
    return key;
}
}  // namespace

// The answers are kept until this call, so changes to players or objects show up in the facts only
// after it.
void RtsRunnerFacts::Forget()
{
    players_known_ = false;
    alive_.clear();
}

int32_t RtsRunnerFacts::LivingPlayerBits()
{
    if (!players_known_)
    {
        int32_t bits = 0;
        // Players 0 and 2 alive give the bits 5.
        for (int i = 0; i < kMaximumPlayers; i++)
            if (players[i] != nullptr && players[i]->player_state_ != kPlayerStateDead)
                bits |= 1 << i;
        living_players_ = bits;
        players_known_ = true;
    }
    return living_players_;
}

const int *RtsRunnerFacts::FindCount(const MapObjectDefinition *definition) const
{
    for (const auto &known : alive_)
        if (known.first == definition)
            return &known.second;
    return nullptr;
}

int RtsRunnerFacts::CountLiving(const MapObjectDefinition *definition)
{
    if (const int *known = FindCount(definition))
        return *known;
    // The whole object list is walked once for each type, and a count of zero is remembered like
    // any other.
    int alive = 0;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (!mo->IsRemoved() && mo->info_ == definition && mo->health > 0)
            alive++;
    alive_.emplace_back(definition, alive);
    return alive;
}

bool RtsHeightCheckHolds(const HeightCheck &check)
{
    const float height = check.is_ceiling ? check.cached_sector->c_h : check.cached_sector->f_h;
    // Both limits belong to the range, so a height of exactly check.high holds. The sector must
    // have been looked up already; Park tests for that before it calls.
    return !(height < check.low || height > check.high);
}

bool RtsDeathCheckHolds(const DeathCheck &check, RtsRunnerFacts &facts)
{
    // UnparkDeaths relies on these three cases in this order: an empty object list holds, a type
    // not yet spawned fails, and otherwise the living are compared with the threshold. A threshold
    // of 0 thus holds once the last one is dead, but not before the first has appeared.
    if (map_object_list_head == nullptr)
        return true;
    if (spawned_definitions.count(check.cached_definition) == 0)
        return false;
    return facts.CountLiving(check.cached_definition) <= check.threshold;
}

void RtsTriggerSchedule::ForgetTrigger(const rad_trigger_t *trigger)
{
    const auto found = slot_of_.find(trigger);
    if (found == slot_of_.end())
        return;
    // The slot stays as a null hole, because the bit sets and parks refer to the other triggers by
    // slot number and closing the gap would shift them.
    slots_[found->second] = nullptr;
    slot_of_.erase(found);
}

void RtsTriggerSchedule::Rebuild()
{
    *this = RtsTriggerSchedule();
    // This comes after the whole object has been replaced, which would overwrite it. The
    // replacement also empties all parks, so immediate triggers start out unparked again.
    is_stale_ = false;
    indexed_sectors_ = level_sectors;
    indexed_sector_count_ = total_level_sectors;
    for (rad_trigger_t *trigger = active_triggers; trigger != nullptr; trigger = trigger->next)
        slots_.push_back(trigger);
    slot_of_.reserve(slots_.size());
    for (int slot = 0; slot < static_cast<int>(slots_.size()); slot++)
        slot_of_[slots_[slot]] = slot;
    // Rounds up to whole words: 64 triggers take one word, 65 take two.
    const size_t words = (slots_.size() + 63) / 64;
    busy_.assign(words, 0);
    unparked_.assign(words, 0);
    in_area_.assign(words, 0);
    uses_.assign(words, 0);
    condition_class_.assign(slots_.size(), -1);
    for (AreaIndex &area : areas_)
        area.by_sector.resize(std::max(0, total_level_sectors));
    for (int slot = 0; slot < static_cast<int>(slots_.size()); slot++)
    {
        const rad_trigger_t *trigger = slots_[slot];
        const RadScript *script = trigger->info;
        if (script->tagged_use)
            SetBit(&uses_, slot);
        if (IsBusy(trigger))
            SetBit(&busy_, slot);
        // Immediate triggers are not looked up by area, so they stay candidates until Park takes
        // them out. The rest become candidates through the area index or by being busy.
        if (script->tagged_immediate)
        {
            SetBit(&unparked_, slot);
            if (script->condition_checks != nullptr)
                condition_class_[slot] = ConditionClass(script->condition_checks);
        }
        else
        {
            IndexArea(slot);
        }
    }
    // The grids come last because their extent depends on all the boxes collected above.
    for (AreaIndex &area : areas_)
        BuildGrid(&area);
}

// The area forms of the area test: the sector tag, else the sector index (one past the last
// sector matches nothing), else the box.
void RtsTriggerSchedule::IndexArea(int slot)
{
    const RadScript *script = slots_[slot]->info;
    // Triggers that need the use button have an index of their own, which Gather searches only
    // while a living player presses it.
    AreaIndex &area = areas_[script->tagged_use ? 1 : 0];
    if (script->sector_tag > 0)
    {
        area.by_tag[script->sector_tag].push_back(slot);
        return;
    }
    if (script->sector_index >= 0 && script->sector_index < total_level_sectors)
    {
        area.by_sector[script->sector_index].push_back(slot);
        return;
    }
    if (script->sector_index == total_level_sectors)
        return;
    area.boxes.push_back(slot);
}

// A counting sort puts all lists into one array, list i running from starts[i] up to but not
// including starts[i + 1]. For 3 lists and the pairs (0, a), (2, b), (0, c) the counts 0, 2, 0, 1
// add up to the starts 0, 2, 2, 3, and the slots become a, c, b.
void RtsTriggerSchedule::PackedLists::Pack(int count, const std::vector<std::pair<int, int>> &pairs)
{
    starts.assign(count + 1, 0);
    for (const std::pair<int, int> &pair : pairs)
        starts[pair.first + 1]++;
    for (int i = 0; i < count; i++)
        starts[i + 1] += starts[i];
    slots.resize(pairs.size());
    // The write positions advance in a copy, since starts must keep the list bounds for
    // SetListBits.
    std::vector<int> next(starts.begin(), starts.end() - 1);
    for (const std::pair<int, int> &pair : pairs)
        slots[next[pair.first]++] = pair.second;
}

void RtsTriggerSchedule::BuildGrid(AreaIndex *area)
{
    // The first walk only finds the extent of the bounded boxes, each axis by itself, so a box
    // open in y still widens the x range. The second walk can then assign cells.
    for (const int slot : area->boxes)
    {
        const RadScript *script = slots_[slot]->info;
        const Span x = BoxSpan(script->x, script->half_x);
        const Span y = BoxSpan(script->y, script->half_y);
        if (x.is_bounded)
        {
            area->low_x = area->has_x ? std::min(area->low_x, x.low) : x.low;
            area->high_x = area->has_x ? std::max(area->high_x, x.high) : x.high;
            area->has_x = true;
        }
        if (y.is_bounded)
        {
            area->low_y = area->has_y ? std::min(area->low_y, y.low) : y.low;
            area->high_y = area->has_y ? std::max(area->high_y, y.high) : y.high;
            area->has_y = true;
        }
    }
    // An extent of 640 would give cells of 10 units, so the smallest size of 64 applies; an extent
    // of 8192 gives 128.
    area->cell_width = std::max(kSmallestCell, (area->high_x - area->low_x) / kGridSide);
    area->cell_height = std::max(kSmallestCell, (area->high_y - area->low_y) / kGridSide);
    // With 640 units and cells of 64 there are 11 columns. With 8192 and 128 the sum is 65, cut to
    // 64, and CellOf puts the far edge in the last column.
    area->columns =
        std::min(kGridSide, 1 + static_cast<int>((area->high_x - area->low_x) / area->cell_width));
    area->rows =
        std::min(kGridSide, 1 + static_cast<int>((area->high_y - area->low_y) / area->cell_height));
    std::vector<std::pair<int, int>> in_cells, in_columns, in_rows;
    for (const int slot : area->boxes)
    {
        const RadScript *script = slots_[slot]->info;
        const Span x = BoxSpan(script->x, script->half_x);
        const Span y = BoxSpan(script->y, script->half_y);
        const int first_column = CellOf(x.low, area->low_x, area->cell_width, area->columns);
        const int last_column = CellOf(x.high, area->low_x, area->cell_width, area->columns);
        const int first_row = CellOf(y.low, area->low_y, area->cell_height, area->rows);
        const int last_row = CellOf(y.high, area->low_y, area->cell_height, area->rows);
        if (x.is_bounded && y.is_bounded)
        {
            const int cells = (last_column - first_column + 1) * (last_row - first_row + 1);
            // A box of 16 by 16 cells makes 256 and is still entered in each; one of 20 by 13
            // makes 260 and goes to the list taken whenever a living player has a body.
            if (cells > kLargestBoxInCells)
            {
                area->everywhere.push_back(slot);
                continue;
            }
            for (int row = first_row; row <= last_row; row++)
                for (int column = first_column; column <= last_column; column++)
                    in_cells.emplace_back(row * area->columns + column, slot);
        }
        else if (x.is_bounded)
        {
            // A box open in y depends on x alone, so it is entered by column and needs no row.
            for (int column = first_column; column <= last_column; column++)
                in_columns.emplace_back(column, slot);
        }
        else if (y.is_bounded)
        {
            for (int row = first_row; row <= last_row; row++)
                in_rows.emplace_back(row, slot);
        }
        else
        {
            area->everywhere.push_back(slot);
        }
    }
    // The cell number, row * columns + column, has to match the one GatherBoxes works out.
    area->cells.Pack(area->columns * area->rows, in_cells);
    area->by_column.Pack(area->columns, in_columns);
    area->by_row.Pack(area->rows, in_rows);
}

int RtsTriggerSchedule::ConditionClass(const ConditionCheck *conditions)
{
    // The size before the insertion is the index the new park will get; for a key already known
    // emplace changes nothing and returns the earlier class. The first list with a key then stands
    // for all equal ones.
    const auto found =
        class_of_key_.emplace(ConditionKey(conditions), static_cast<int>(condition_parks_.size()));
    if (found.second)
    {
        condition_parks_.emplace_back();
        condition_parks_.back().conditions = conditions;
    }
    return found.first->second;
}

void RtsTriggerSchedule::IndexWhenStale()
{
    // The index holds lists by sector number and parks hold sector pointers, so another sector
    // array or count makes it useless even if nobody marked it stale.
    if (is_stale_ || indexed_sectors_ != level_sectors ||
        indexed_sector_count_ != total_level_sectors)
        Rebuild();
}

void RtsTriggerSchedule::BeginPass(RtsRunnerFacts &facts)
{
    IndexWhenStale();
    Gather(facts);
}

void RtsTriggerSchedule::Gather(RtsRunnerFacts &facts)
{
    must_gather_ = false;
    std::fill(in_area_.begin(), in_area_.end(), 0);
    const uint32_t living = static_cast<uint32_t>(facts.LivingPlayerBits());
    someone_uses_ = false;
    bool every_living_has_body = true;
    // Clearing the lowest set bit on each round visits just the living: 5 becomes 4 and then 0,
    // which yields players 0 and 2.
    for (uint32_t left = living; left != 0; left &= left - 1)
    {
        const Player *player = players[__builtin_ctz(left)];
        someone_uses_ = someone_uses_ || (player->tic_command_.buttons & kButtonUse) != 0;
        every_living_has_body = every_living_has_body && player->map_object_ != nullptr;
    }
    // One living player pressing use opens the second index for the bodies of all living players;
    // who really pressed it is not settled here.
    for (int use = 0; use < (someone_uses_ ? 2 : 1); use++)
    {
        bool is_anyone_there = false;
        for (uint32_t left = living; left != 0; left &= left - 1)
        {
            const MapObject *mo = players[__builtin_ctz(left)]->map_object_;
            if (mo == nullptr)
                continue;
            GatherBody(areas_[use], mo);
            is_anyone_there = true;
        }
        if (is_anyone_there)
            SetBits(&in_area_, areas_[use].everywhere);
    }
    // The release has to come before the candidates are put together, or a trigger freed now would
    // be missing from them.
    UnparkChanged(facts, every_living_has_body);
    // Visits change only the bits of the slot visited, behind the walk, so the candidates
    // ahead stay as gathered until the next gathering.
    const uint64_t use_gate = someone_uses_ ? ~uint64_t{0} : 0;
    candidates_.resize(busy_.size());
    // Busy slots always pass. Others must be unparked or in reach, and while nobody presses use
    // the gate is 0, which leaves only slots without the use bit.
    for (size_t word = 0; word < busy_.size(); word++)
        candidates_[word] =
            busy_[word] | ((unparked_[word] | in_area_[word]) & (use_gate | ~uses_[word]));
}

// The area triggers whose area may hold the body.
void RtsTriggerSchedule::GatherBody(const AreaIndex &area, const MapObject *mo)
{
    const sector_t *sector = mo->subsector_ != nullptr ? mo->subsector_->sector : nullptr;
    if (sector != nullptr)
    {
        // IndexArea files only tags above zero, so other tags need no lookup.
        if (sector->tag > 0 && !area.by_tag.empty())
        {
            const auto tagged = area.by_tag.find(sector->tag);
            if (tagged != area.by_tag.end())
                SetBits(&in_area_, tagged->second);
        }
        const std::ptrdiff_t index = sector - level_sectors;
        if (index >= 0 && index < static_cast<std::ptrdiff_t>(area.by_sector.size()))
            SetBits(&in_area_, area.by_sector[index]);
    }
    if (area.boxes.empty())
        return;
    // No cell can be worked out from such figures, so all boxes become candidates and none is
    // missed.
    if (!std::isfinite(mo->x) || !std::isfinite(mo->y) || !std::isfinite(mo->radius))
    {
        SetBits(&in_area_, area.boxes);
        return;
    }
    // A negative radius would swap the two edges and turn the cell ranges round.
    GatherBoxes(area, mo->x, mo->y, std::fabs(mo->radius));
}

void RtsTriggerSchedule::SetListBits(const PackedLists &lists, int list)
{
    for (int i = lists.starts[list]; i < lists.starts[list + 1]; i++)
        SetBit(&in_area_, lists.slots[i]);
}

void RtsTriggerSchedule::GatherBoxes(const AreaIndex &area, float x, float y, float radius)
{
    // A body outside the extent is turned away here, because CellOf would otherwise clamp it into
    // an edge cell and gather boxes far from it.
    const bool is_in_x = area.has_x && x + radius >= area.low_x && x - radius <= area.high_x;
    const bool is_in_y = area.has_y && y + radius >= area.low_y && y - radius <= area.high_y;
    const int first_column = CellOf(x - radius, area.low_x, area.cell_width, area.columns);
    const int last_column = CellOf(x + radius, area.low_x, area.cell_width, area.columns);
    const int first_row = CellOf(y - radius, area.low_y, area.cell_height, area.rows);
    const int last_row = CellOf(y + radius, area.low_y, area.cell_height, area.rows);
    if (is_in_x)
        for (int column = first_column; column <= last_column; column++)
            SetListBits(area.by_column, column);
    if (is_in_y)
        for (int row = first_row; row <= last_row; row++)
            SetListBits(area.by_row, row);
    // A box that spans several cells may be met more than once, which only sets the same bit
    // again.
    if (is_in_x && is_in_y)
        for (int row = first_row; row <= last_row; row++)
            for (int column = first_column; column <= last_column; column++)
                SetListBits(area.cells, row * area.columns + column);
}

// Each living player must have a body when this is called; UnparkChanged and Park both make sure
// of it first.
bool RtsTriggerSchedule::ConditionsHoldForSomeone(const ConditionCheck *conditions,
                                                  RtsRunnerFacts &facts) const
{
    const uint32_t living = static_cast<uint32_t>(facts.LivingPlayerBits());
    for (uint32_t left = living; left != 0; left &= left - 1)
        if (CheckConditions(players[__builtin_ctz(left)]->map_object_, conditions))
            return true;
    return false;
}

void RtsTriggerSchedule::Unpark(std::vector<int> *slots)
{
    SetBits(&unparked_, *slots);
    // The list is emptied so that a trigger that parks again is not listed twice.
    slots->clear();
}

// Parked triggers whose failing condition may hold now go back to the candidates.
void RtsTriggerSchedule::UnparkChanged(RtsRunnerFacts &facts, bool every_living_has_body)
{
    // Moving planes are few: a straight scan finds the first, and only then does the list
    // change.
    const size_t watched = watched_heights_.size();
    const HeightWatch *watches = watched_heights_.data();
    size_t moved = 0;
    while (moved < watched && PlaneHeights(watches[moved].sector) == watches[moved].heights)
        moved++;
    for (size_t i = moved; i < watched_heights_.size();)
    {
        const HeightWatch &watch = watched_heights_[i];
        if (PlaneHeights(watch.sector) == watch.heights)
        {
            i++;
            continue;
        }
        // This comes before the entry is overwritten, because watch refers to that entry. The last
        // entry then takes its place and i stays put, so that the moved one is tested too. Park
        // adds a new watch when the group next gets a member.
        Unpark(&height_parks_[watch.park].slots);
        watched_heights_[i] = watched_heights_.back();
        watched_heights_.pop_back();
    }
    if (!death_parks_.empty())
        UnparkDeaths();
    for (ConditionPark &park : condition_parks_)
    {
        // The conditions are tested once for a whole class. If a living player has no body they
        // are not tested, and the group is released instead.
        if (!park.slots.empty() &&
            (!every_living_has_body || ConditionsHoldForSomeone(park.conditions, facts)))
            Unpark(&park.slots);
    }
}

// Releases the members whose threshold is reached and closes up the rest in place. With thresholds
// 0, 2 and 5 and 3 alive, the last goes, the others stay and most becomes 2. INT64_MIN as the
// count releases everyone, and an emptied park has INT64_MIN as its highest threshold.
void RtsTriggerSchedule::ReleaseDeaths(DeathPark *park, int64_t alive)
{
    int64_t most = INT64_MIN;
    size_t kept = 0;
    for (const std::pair<int, int32_t> &member : park->members)
    {
        if (member.second >= alive)
        {
            SetBit(&unparked_, member.first);
            continue;
        }
        most = std::max<int64_t>(most, member.second);
        park->members[kept++] = member;
    }
    park->members.resize(kept);
    park->most = most;
}

// ONDEATH groups whose type came on the level, or whose live count fell to a member's
// threshold, release those members. Counting stops once every type watched has more alive
// than its highest threshold: more objects could only add to that.
void RtsTriggerSchedule::UnparkDeaths()
{
    // An empty object list lets every ONDEATH record hold.
    if (map_object_list_head == nullptr)
    {
        for (DeathPark &park : death_parks_)
            ReleaseDeaths(&park, INT64_MIN);
        return;
    }
    watched_.clear();
    for (int i = 0; i < static_cast<int>(death_parks_.size()); i++)
    {
        DeathPark &park = death_parks_[i];
        if (park.members.empty())
            continue;
        // These members wait only for the type to appear, so all go at once whatever their
        // thresholds; one that still fails can park again as a member waiting for deaths.
        if (!park.is_spawned)
        {
            park.is_spawned = spawned_definitions.count(park.definition) != 0;
            if (park.is_spawned)
                ReleaseDeaths(&park, INT64_MIN);
            continue;
        }
        watched_.push_back({park.definition, i});
    }
    if (watched_.empty())
        return;
    // Sorting by definition allows the search by halving below and fixes the index that
    // alive_counts_ shares with watched_.
    std::sort(watched_.begin(), watched_.end());
    const size_t count = watched_.size();
    alive_counts_.assign(count, 0);
    size_t open = 0;  // types still at or below their highest threshold
    // Counts start at zero, so a group whose highest threshold is negative is already past it and
    // never holds the walk up.
    for (const auto &watch : watched_)
        open += death_parks_[watch.second].most >= 0;
    const std::pair<const MapObjectDefinition *, int> *watches = watched_.data();
    // Most objects are of no watched type, so the type is asked first: up to four types at
    // once (the spare places repeat the first, which then always wins), more by halving.
    const MapObjectDefinition *first_four[4];
    for (size_t i = 0; i < 4; i++)
        first_four[i] = watches[i < count ? i : 0].first;
    for (const MapObject *mo = map_object_list_head; mo != nullptr && open > 0; mo = mo->next_)
    {
        const MapObjectDefinition *info = mo->info_;
        size_t i = count;
        if (count <= 4)
        {
            if (info != first_four[0] && info != first_four[1] && info != first_four[2] &&
                info != first_four[3])
                continue;
            i = info == first_four[0]   ? 0
                : info == first_four[1] ? 1
                : info == first_four[2] ? 2
                                        : 3;
        }
        else
        {
            // Park indexes start at 0, so the pair with -1 sorts just before the entry of this
            // type and the search lands on it.
            i = std::lower_bound(watched_.begin(), watched_.end(), std::make_pair(info, -1)) -
                watched_.begin();
            if (i == count || watches[i].first != info)
                continue;
        }
        if (mo->IsRemoved() || mo->health <= 0)
            continue;
        const int64_t most = death_parks_[watches[i].second].most;
        // Counting goes one past the highest threshold and stops, so open drops once for each
        // type. With a threshold of 2 the third living object closes the type and a fourth changes
        // nothing.
        if (alive_counts_[i] <= most && ++alive_counts_[i] > most)
            open--;
    }
    for (size_t i = 0; i < count; i++)
    {
        DeathPark &park = death_parks_[watches[i].second];
        // A count within the highest threshold was never cut short, since the walk ends early only
        // when every type is past its own. It can therefore be compared with each member.
        if (alive_counts_[i] <= park.most)
            ReleaseDeaths(&park, alive_counts_[i]);
    }
}

int RtsTriggerSchedule::FindNextCandidate(int slot, RtsRunnerFacts &facts)
{
    // The walk goes on from the given slot after a new gathering, so triggers before it that just
    // became candidates wait for the next pass.
    if (must_gather_)
        Gather(facts);
    if (slot >= static_cast<int>(slots_.size()))
        return -1;
    size_t word = static_cast<size_t>(slot) >> 6;
    // Masks off the slots before the one asked for: slot 70 keeps bits 6 and up of word 1.
    uint64_t bits = candidates_[word] & (~uint64_t{0} << (slot & 63));
    while (bits == 0)
    {
        if (++word >= candidates_.size())
            return -1;
        bits = candidates_[word];
    }
    return static_cast<int>(word * 64 + __builtin_ctzll(bits));
}

// An immediate trigger that cannot fire while a condition of it stays as it is now waits in
// that condition's group. The records are walked in the order of the full test, and one
// not yet looked up ends the search: its lookup comes when the full test reaches it.
bool RtsTriggerSchedule::Park(int slot, RtsRunnerFacts &facts)
{
    const RadScript *script = slots_[slot]->info;
    for (const HeightCheck *check = script->height_checks; check != nullptr; check = check->next)
    {
        if (check->cached_sector == nullptr)
            return false;
        // A check that holds cannot keep the trigger back, so the first failing one decides where
        // it waits.
        if (RtsHeightCheckHolds(*check))
            continue;
        const auto found =
            height_park_of_.emplace(check->cached_sector, static_cast<int>(height_parks_.size()));
        if (found.second)
            height_parks_.emplace_back();
        HeightPark &park = height_parks_[found.first->second];
        // An empty group takes the present heights and gets a new watch. A group with members
        // keeps the heights they parked on, because replacing them would hide a change that must
        // release those members.
        if (park.slots.empty())
        {
            park.sector = check->cached_sector;
            park.heights = PlaneHeights(park.sector);
            watched_heights_.push_back({park.sector, park.heights, found.first->second});
        }
        else if (PlaneHeights(park.sector) != park.heights)
        {
            return false;  // the group is about to be released; park again after that
        }
        park.slots.push_back(slot);
        return true;
    }
    for (const DeathCheck *check = script->death_checks; check != nullptr; check = check->next)
    {
        if (check->cached_definition == nullptr)
            return false;
        if (RtsDeathCheckHolds(*check, facts))
            continue;
        // Not on the level, or more alive than the threshold. The type comes on the level
        // once for all, so a group is all of one reason.
        const bool is_spawned = spawned_definitions.count(check->cached_definition) != 0;
        const auto found =
            death_park_of_.emplace(check->cached_definition, static_cast<int>(death_parks_.size()));
        if (found.second)
        {
            death_parks_.emplace_back();
            death_parks_.back().definition = check->cached_definition;
        }
        DeathPark &park = death_parks_[found.first->second];
        if (park.members.empty())
            park.is_spawned = is_spawned;
        else if (park.is_spawned != is_spawned)
            return false;  // the group is about to be released; park again after that
        // Each member keeps its own threshold, as triggers watching the same type may differ in
        // it; the park's highest one tells UnparkDeaths when any could be released.
        park.members.push_back({slot, check->threshold});
        park.most = std::max<int64_t>(park.most, check->threshold);
        return true;
    }
    const int condition_class = condition_class_[slot];
    // No height or death check fails and there is no condition list to wait on, so the trigger
    // stays a candidate.
    if (condition_class < 0)
        return false;
    const uint32_t living = static_cast<uint32_t>(facts.LivingPlayerBits());
    // UnparkChanged releases condition groups while a living player has no body, so parking now
    // would be undone at the next gathering.
    for (uint32_t left = living; left != 0; left &= left - 1)
        if (players[__builtin_ctz(left)]->map_object_ == nullptr)
            return false;
    ConditionPark &park = condition_parks_[condition_class];
    if (ConditionsHoldForSomeone(park.conditions, facts))
        return false;
    park.slots.push_back(slot);
    return true;
}

void RtsTriggerSchedule::NoteVisit(int slot, bool action_ran, RtsRunnerFacts &facts)
{
    // An action may move planes, players or objects, so what was gathered before it no longer
    // counts.
    if (action_ran)
        must_gather_ = true;
    const rad_trigger_t *trigger = slots_[slot];
    // The trigger may have been forgotten during its own visit, which leaves a null slot.
    if (trigger == nullptr)
        return;
    if (IsBusy(trigger))
        SetBit(&busy_, slot);
    else
        ClearBit(&busy_, slot);
    // Only immediate triggers ever have this bit. It is cleared only once Park has put the slot in
    // a group, since a slot in no group would never be released; a busy trigger is still visited
    // while parked.
    if (HasBit(unparked_, slot) && Park(slot, facts))
        ClearBit(&unparked_, slot);
}
