// Weapons, pickups and sector effects on freedoom2.wad's maps with the shipped definitions:
// the player's start on MAP01, every item type MAP01 holds (listed by the test's own reader
// of the THINGS lump) picked up once, MAP01's secret sectors (counted from the SECTORS lump),
// and a damaging floor of the first map the test's reader finds with one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ddf/attack.h"
#include "ddf/benefits_and_conditions.h"
#include "ddf/language.h"
#include "ddf/sector_type.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/core/game_settings.h"
#include "morv/images/image_test_support.h"
#include "morv/level/level_test_support.h"
#include "morv/level/type_lookups.h"
#include "morv/rules/benefits.h"
#include "morv/rules/combat_bindings.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/pickups.h"
#include "morv/rules/player.h"
#include "morv/rules/player_weapons.h"
#include "morv/rules/sector_effects.h"
#include "morv/rules/weapon_actions.h"
#include "morv/rules/weapon_states.h"
#include "morv/screens/hud_messages.h"
#include "morv/screens/screen_bindings.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"

namespace
{
constexpr int kThingRecordSize = 10;   // x, y, angle, type, flags
// Two 2-byte heights, two 8-byte flat names and three 2-byte numbers make 26 bytes. The special
// therefore starts at 4 + 16 + 2 = 22.
constexpr int kSectorRecordSize = 26;  // heights, flats, light, special, tag
constexpr int kSecretSpecial = 9;

// One map's THINGS and SECTORS lumps as the test reads them.
struct MapLumps
{
    std::string name, things, sectors;
};

std::vector<MapLumps> ReadMaps(const std::string &iwad)
{
    const TestWad wad = ReadTestWad(FreedoomPath(iwad));
    std::vector<MapLumps> maps;
    // A map is recognised by its THINGS lump, and the lump just before that one carries the map's
    // name. Writing the bound as i + 1 < size also keeps an empty list from wrapping below zero.
    for (size_t i = 0; i + 1 < wad.lumps.size(); i++)
    {
        if (wad.lumps[i + 1].name != "THINGS")
            continue;
        MapLumps map{wad.lumps[i].name, wad.Data(wad.lumps[i + 1]), ""};
        // The search covers only the ten lumps after THINGS, so that a map without SECTORS does
        // not take those of a later map. Such a map keeps an empty string, which SectorSpecials
        // turns into an empty list.
        for (size_t j = i + 2; j < wad.lumps.size() && j < i + 12; j++)
        {
            if (wad.lumps[j].name == "SECTORS")
            {
                map.sectors = wad.Data(wad.lumps[j]);
                break;
            }
        }
        maps.push_back(map);
    }
    return maps;
}

std::set<int> ThingTypes(const MapLumps &map)
{
    // A set, because a map holds many things of the same type and each type is wanted once.
    std::set<int> types;
    // Comparing the end of the record with the size leaves out an incomplete record at the end.
    // The type follows x, y and angle, so it is at offset 6. The cast keeps large types positive:
    // a stored -1 becomes 65535.
    for (size_t offset = 0; offset + kThingRecordSize <= map.things.size();
         offset += kThingRecordSize)
        types.insert(static_cast<uint16_t>(Signed16At(map.things, offset + 6)));
    return types;
}

std::vector<int> SectorSpecials(const MapLumps &map)
{
    // One entry for each sector in lump order, zeros included, so that a position in this list is
    // also the sector's index in level_sectors.
    std::vector<int> specials;
    for (size_t offset = 0; offset + kSectorRecordSize <= map.sectors.size();
         offset += kSectorRecordSize)
        specials.push_back(Signed16At(map.sectors, offset + 22));
    return specials;
}

struct Hit
{
    int tic;
    float amount;
};
// Shared by RecordDamage and the test that installs it, since a plain function has no fixture to
// write to. Clear it before each stretch that is to be measured.
std::vector<Hit> hits;

// Takes the place of the real damage routine. It only notes the time and amount and leaves health
// alone, so the player cannot die while a test counts hits.
void RecordDamage(MapObject *, MapObject *, MapObject *, float amount, const DamageDefinition *,
                  bool)
{
    hits.push_back({level_time, amount});
}

// The runner's data with the sprites: weapons without sprites are never given.
class WeaponsFreedoomTest : public LevelSuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        LevelSuiteTest::SetUpTestSuite();
        const std::string iwad = InstalledIwad("freedoom2.wad");
        // Without the WAD started_ stays false. SetUp then skips each test, and TearDownTestSuite
        // does not stop a runner that was never started.
        if (iwad.empty())
            return;
        StartProgramData(iwad, {}, cache_->Path(), true);
        started_ = true;
    }
    static void TearDownTestSuite()
    {
        // The runner is stopped before the base class takes down its own part, which includes the
        // cache the data was started with.
        if (started_)
            StopLevelRunner();
        started_ = false;
        LevelSuiteTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        BindScreens();  // the HUD messages
        // Skipping leaves SetUp at once and the test body does not run, but TearDown still does.
        // It therefore has to cope with rules that were never bound.
        if (!started_)
            GTEST_SKIP() << "freedoom2.wad is not installed";
        BindCombatRules();
        BindWeaponActionRoutines();
        BindPickupSeam();
        // GoogleTest builds a new fixture object for each test, so the lumps are read again every
        // time.
        maps_ = ReadMaps("freedoom2.wad");
    }
    void TearDown() override
    {
        UnbindAllGameRulesSeams();
        // Clears the slots from 1 upwards without asking who filled them, so a routine bound by
        // any of the calls in SetUp does not reach the next test.
        for (int slot = 1; slot < kTotalActionRoutines; slot++)
            DDFRegisterActionRoutine(static_cast<DDFActionRoutineId>(slot), nullptr);
    }

    const MapLumps &Map(const char *name) const
    {
        for (const MapLumps &map : maps_)
        {
            if (map.name == name)
                return map;
        }
        // Static, so that the returned reference stays valid after a name was not found. Its lumps
        // are empty and the caller's loops simply have nothing to do.
        static const MapLumps none;
        ADD_FAILURE() << name;
        return none;
    }

    Player *Load(const char *map)
    {
        // Take pointers into level_sectors or the object list only after this call, because they
        // belong to the level it loads.
        LoadRunnerLevel(map, 1);  // a reborn player spawned at its start
        Player *const player = players[0];
        EXPECT_NE(player->map_object_, nullptr);
        if (player->map_object_ == nullptr)
            ADD_FAILURE() << "no body on " << map;
        return player;
    }

    static void StandIn(Player *player, sector_t *sector)
    {
        // Only the height is changed. The sector is handed to ApplySectorSpecialsToPlayer
        // directly, so x and y may stay at the start, but a body above the floor would not be hurt
        // by it.
        player->map_object_->z = sector->f_h;
    }

    std::vector<MapLumps> maps_;
    static bool started_;
};

bool WeaponsFreedoomTest::started_ = false;

TEST_F(WeaponsFreedoomTest, ThePistolComesUpOnSpawnWithTheStartingBullets)
{
    Player *const player = Load("MAP01");
    // An assertion rather than an expectation, because the value is used as an array index on the
    // next line and -1 means no weapon.
    ASSERT_GE(player->ready_weapon_, 0);
    EXPECT_EQ(player->weapons_[player->ready_weapon_].info, ddf_weapons.FindByName("PISTOL"));
    int bullets = 0;
    // The expected count comes from the definition of the body, not from a number written here, so
    // a change of the starting ammunition in the definitions does not break the test.
    for (const Benefit *b = player->map_object_->info_->initial_benefits_; b != nullptr; b = b->next)
    {
        if (b->type == kBenefitTypeAmmo)
            bullets = static_cast<int>(std::lround(b->amount));
    }
    EXPECT_EQ(player->ammo_[0].num, bullets);
    // Only the weapon sprites are run, and twenty tics must be enough for the pistol to rise and
    // reach the first state of READY.
    for (int tic = 0; tic < 20; tic++)
        MovePlayerSprites(player);
    const WeaponDefinition *const pistol = ddf_weapons.FindByName("PISTOL");
    EXPECT_EQ(player->psprites_[kPlayerSpriteWeapon].state, &ddf_states[pistol->ready_state_]);
}

TEST_F(WeaponsFreedoomTest, EveryItemTypeOfMapOneGivesItsPickupList)
{
    Player *const player = Load("MAP01");
    MapObject *const body = player->map_object_;
    // Holds definitions rather than type numbers. Types without a definition, and things that
    // cannot be picked up, are left out.
    std::set<const MapObjectDefinition *> items;
    for (const int type : ThingTypes(Map("MAP01")))
    {
        const MapObjectDefinition *const thing = mapobject_definitions.FindByNumber(type);
        if (thing != nullptr && (thing->flags_ & kMapObjectFlagSpecial))
            items.insert(thing);
    }
    ASSERT_FALSE(items.empty());

    int picked = 0;
    for (const MapObjectDefinition *thing : items)
    {
        MapObject *item = nullptr;
        // The first living object of the definition that has not been removed will do. Each type
        // is tested once, however many of it the map holds.
        for (MapObject *mo = map_object_list_head; mo != nullptr && item == nullptr; mo = mo->next_)
        {
            if (!mo->IsRemoved() && mo->info_ == thing && mo->health > 0)
                item = mo;
        }
        if (item == nullptr)
            continue;  // not present at this skill
        SCOPED_TRACE(thing->name_);
        // A known record: half health, no armour, powers or keys, no ammunition.
        player->health_ = body->health = 50;
        for (float &points : player->armours_)
            points = 0;
        // The armour points were cleared directly, so the total has to be worked out again or it
        // would still show the old sum.
        UpdateTotalArmour(player);
        for (float &power : player->powers_)
            power = 0;
        player->cards_ = 0;
        for (playerammo_t &ammo : player->ammo_)
            ammo.num = 0;
        for (const Benefit *b = thing->pickup_benefits_; b != nullptr; b = b->next)
        {
            // A weapon the player already owns would not show that the item gave it. The pistol is
            // spared, which leaves the player a weapon to hold.
            if (b->type == kBenefitTypeWeapon && b->sub.weapon != ddf_weapons.FindByName("PISTOL"))
                RemoveWeapon(player, b->sub.weapon);
        }
        const int items_before = player->item_count_;
        // PickUpItem is called directly instead of walking the body there, so the body is first
        // put at the item's own position.
        body->x = item->x;
        body->y = item->y;
        body->z = item->z;
        body->mom[0] = 1;
        PickUpItem(item, body);
        picked++;

        // Ammunition counts double at the lowest and the highest skill, 0 and 4. An amount of 10
        // gives 20 there and 10 at skills 1 to 3.
        const int factor = game_skill == 0 || game_skill == 4 ? 2 : 1;
        for (const Benefit *b = thing->pickup_benefits_; b != nullptr; b = b->next)
        {
            switch (b->type)
            {
            case kBenefitTypeAmmo:
                // Exact because the count was cleared to 0 above. The player's maximum caps the
                // doubled amount: 10 doubled with a maximum of 15 gives 15.
                EXPECT_EQ(player->ammo_[b->sub.type].num,
                          std::min<int>(std::lround(b->amount) * factor, player->ammo_[b->sub.type].max));
                break;
            case kBenefitTypeHealth:
                // Starts from the 50 set above. An amount of 25 with a limit of 100 gives 75, and
                // an amount of 100 with the same limit stops at 100.
                EXPECT_FLOAT_EQ(player->health_, std::min(50 + b->amount, b->limit));
                break;
            case kBenefitTypeArmour:
                EXPECT_GT(player->armours_[b->sub.type], 0);
                EXPECT_LE(player->total_armour_, b->limit);
                break;
            case kBenefitTypeKey:
                // For keys sub.type is a set of bits, not an index. Every bit of it has to be
                // present in cards_.
                EXPECT_EQ(player->cards_ & b->sub.type, b->sub.type);
                break;
            case kBenefitTypeWeapon:
                EXPECT_GE(player->ready_weapon_, -1);
                EXPECT_TRUE(HasAnyBenefit(player, b));
                break;
            case kBenefitTypePowerup:
                // Definitions give the duration in seconds, while powers_ counts tics. The limit
                // is applied before the conversion.
                EXPECT_FLOAT_EQ(player->powers_[b->sub.type],
                                std::min(b->amount, b->limit) * kTicsPerPowerSecond);
                break;
            default:
                break;
            }
        }
        if (thing->flags_ & kMapObjectFlagCountAsItem)
        {
            EXPECT_EQ(player->item_count_, items_before + 1);
        }
    }
    // Items missing at this skill are passed over silently, so this makes sure that the loop has
    // really tested at least four.
    EXPECT_GT(picked, 3);
}

TEST_F(WeaponsFreedoomTest, MapOneSecretsCountOnceEachWithTheirMessage)
{
    const std::vector<int> specials = SectorSpecials(Map("MAP01"));
    std::vector<int> secrets;
    for (size_t index = 0; index < specials.size(); index++)
    {
        if (specials[index] == kSecretSpecial)
            secrets.push_back(static_cast<int>(index));
    }
    EXPECT_EQ(secrets.size(), 3u);

    Player *const player = Load("MAP01");
    // The secrets were found by their position in the lump. Equal counts are needed before such a
    // position may be used as an index into level_sectors.
    ASSERT_EQ(total_level_sectors, static_cast<int>(specials.size()));
    for (const int index : secrets)
    {
        sector_t *const sector = &level_sectors[index];
        StandIn(player, sector);
        // Emptied for each sector, so that the text checked below must come from this secret and
        // not from the one before.
        important_message = ImportantMessage{};
        const int before = player->secret_count_;
        ApplySectorSpecialsToPlayer(player, sector, true);
        // The same call a second time: the count must still have risen by only one, as the first
        // call has used up the secret.
        ApplySectorSpecialsToPlayer(player, sector, true);
        EXPECT_EQ(player->secret_count_, before + 1) << index;
        EXPECT_EQ(important_message.text, "You found a secret!");
    }
    EXPECT_EQ(player->secret_count_, static_cast<int>(secrets.size()));
}

TEST_F(WeaponsFreedoomTest, DamagingFloorHurtsEveryDelayPlusOneTicsAtItsAmount)
{
    // The first map with a sector whose shipped type does damage.
    std::string map_name;
    int sector_index = -1;
    // Maps are tried in the order of the WAD, and the first suitable sector ends the search. The
    // raw specials are enough for this, so no level has to be loaded until the map is known.
    for (const MapLumps &map : maps_)
    {
        const std::vector<int> specials = SectorSpecials(map);
        for (size_t index = 0; index < specials.size() && sector_index < 0; index++)
        {
            const SectorType *const type = P_LookupSectorType(specials[index]);
            // Types that also end the level are left out, since the test needs the player to stand
            // there for several periods.
            if (type != nullptr && type->damage_.value_ > 0 && type->exit_ == kExitTypeNone)
                sector_index = static_cast<int>(index);
        }
        if (sector_index >= 0)
        {
            map_name = map.name;
            break;
        }
    }
    ASSERT_GE(sector_index, 0);

    Player *const player = Load(map_name.c_str());
    // Installed after Load, in place of the routine SetUp has bound, so that only the hits of this
    // test are recorded.
    game_rules_seams.damage_map_object = RecordDamage;
    hits.clear();
    sector_t *const sector = &level_sectors[sector_index];
    const DamageDefinition &damage = sector->props.special->damage_;
    StandIn(player, sector);
    // A delay of 31 gives a period of 32. Hits fall where level_time is a multiple of 32, so 96
    // tics in a row hold exactly three of them, whatever the time at the start.
    const int period = damage.delay_ + 1;
    for (int tic = 0; tic < period * 3; tic++, level_time++)
        ApplySectorSpecialsToPlayer(player, sector, true);
    ASSERT_EQ(hits.size(), 3u) << map_name;
    for (const Hit &hit : hits)
    {
        EXPECT_EQ(hit.tic % period, 0);
        // With an error the amount lies on both sides of the value: 10 with error 2 gives 8 to 12.
        // Without one it runs from the value up to max_, or is exactly the value when max_ is not
        // larger.
        const float low = damage.error_ > 0 ? damage.value_ - damage.error_ : damage.value_;
        const float high = damage.error_ > 0 ? damage.value_ + damage.error_
                                             : std::max(damage.value_, damage.max_);
        EXPECT_GE(hit.amount, low);
        EXPECT_LE(hit.amount, high);
    }

    // None with the acid suit, none while more than 2 units above the floor.
    hits.clear();
    player->powers_[kPowerTypeAcidSuit] = 1000;
    // One full period always contains one tic on which damage is due, so a missing hit here is the
    // work of the suit and not of the timing.
    for (int tic = 0; tic < period; tic++, level_time++)
        ApplySectorSpecialsToPlayer(player, sector, true);
    // The suit is taken off before the body is lifted, so that the second loop tests the height
    // alone. hits is not cleared in between, and the final check covers both loops.
    player->powers_[kPowerTypeAcidSuit] = 0;
    player->map_object_->z = sector->f_h + 3;
    for (int tic = 0; tic < period; tic++, level_time++)
        ApplySectorSpecialsToPlayer(player, sector, true);
    EXPECT_TRUE(hits.empty());
}
}  // namespace
