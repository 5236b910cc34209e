// Attack definitions (attacks.ddf): what monsters and weapons do when they attack.
//
// Each entry is one AttackDefinition in ddf_attacks, in the order entries were first
// defined; a redefined entry is reset in place, so pointers to attacks stay valid for the
// run. Things and weapons point to attacks by name while they are read (DDFMainGetAttack),
// so attacks are read before both. An attack may describe its projectile inline: every
// command the attack table does not know is a thing command, applied to the attack's own
// thing "atk:NAME" (number -7777), which lives in the thing container's attack-thing list
// and is never found by the thing lookups.
//
// The MBF21-style state actions DEH_MONSTER_* and DEH_WEAPON_* make attacks named by their
// whole argument text while thing and weapon states are read; equal texts share one attack.
// Thing names the attacks hold are resolved by the link pass DDFAtkCleanUp, which runs after
// the things' own finishing pass.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddf/sub_records.h"
#include "ddf/value_parsers.h"

class MapObjectDefinition;
struct SoundEffect;
struct State;

// ATTACKTYPE: the number is the position in the style table.
enum AttackStyle : int32_t
{
    kAttackStyleNone = 0,
    kAttackStyleProjectile = 1,
    kAttackStyleSpawner = 2,
    kAttackStyleDoubleSpawner = 3,
    kAttackStyleTripleSpawner = 4,
    kAttackStyleFixedSpreader = 5,
    kAttackStyleRandomSpreader = 6,
    kAttackStyleShot = 7,
    kAttackStyleTracker = 8,
    kAttackStyleCloseCombat = 9,
    kAttackStyleShootToSpot = 10,
    kAttackStyleSkullFly = 11,
    kAttackStyleSmartProjectile = 12,
    kAttackStyleSpray = 13,
    kAttackStyleDualAttack = 14,
    kAttackStylePsychic = 15,
    kTotalAttackStyles = 16,
};

// ATTACK_SPECIAL bits.
enum AttackFlag : uint32_t
{
    kAttackFlagSmokingTracer = 0x0001,
    kAttackFlagKillFailedSpawn = 0x0002,  // cleared by REMOVE_FAILED_SPAWN
    kAttackFlagPrestepSpawn = 0x0004,
    kAttackFlagSpawnTelefrags = 0x0008,
    kAttackFlagNeedSight = 0x0010,
    kAttackFlagFaceTarget = 0x0020,
    kAttackFlagPlayer = 0x0040,  // PLAYER_ATTACK
    kAttackFlagForceAim = 0x0080,
    kAttackFlagAngledSpawn = 0x0100,
    kAttackFlagNoTriggerLines = 0x0200,  // set by NO_TRIGGER_LINES
    kAttackFlagSilentToMonsters = 0x0400,
    kAttackFlagNoTarget = 0x0800,  // set by NO_TARGET
    kAttackFlagVampire = 0x1000,
    kAttackFlagDehProjectile = 0x2000,  // no keyword: the DEH projectile attacks set it
    kAttackFlagOffsetsLast = 0x4000,
};

// The classes an attack gives when ATTACK_CLASS leaves it 0 (letters of DDFMainGetBitSet).
constexpr uint32_t kAttackClassBullet = 1u << 1;    // B
constexpr uint32_t kAttackClassClose = 1u << 2;     // C
constexpr uint32_t kAttackClassMissile = 1u << 12;  // M

// The editor number of every attack's inline thing.
constexpr int32_t kAttackThingNumber = -7777;

class AttackDefinition
{
public:
    AttackDefinition();
    explicit AttackDefinition(const std::string &name);

    void SetDefaults();                               // everything but the name
    void CopyDetail(const AttackDefinition &source);  // everything but the name

    std::string name_;
    int32_t attack_style_ = kAttackStyleNone;
    uint32_t attack_specials_ = 0;
    const SoundEffect *init_sound_ = nullptr;  // ATTEMPT_SOUND
    const SoundEffect *sound_ = nullptr;       // ENGAGED_SOUND
    float accuracy_slope_ = 0;
    BAMAngle accuracy_angle_ = 0;
    float x_offset_ = 0;
    float y_offset_ = 0;
    float z_offset_ = 0;
    BAMAngle angle_offset_ = 0;
    float slope_offset_ = 0;
    BAMAngle trace_angle_ = 0x0C000000;  // 16.875 degrees
    float assault_speed_ = 0;
    float height_ = 0;
    float range_ = 0;
    int32_t count_ = 0;
    int32_t too_close_ = 0;
    float berserk_multiply_ = 1.0f;
    DamageDefinition damage_;
    uint32_t attack_class_ = 0;  // set at finish when left 0
    int32_t spawn_object_state_ = 0;
    std::string spawn_object_state_ref_;  // LABEL[:N] in the spawned thing's states
    float no_trace_chance_ = 0;
    float keep_fire_chance_ = 0;
    MapObjectDefinition *atk_mobj_ = nullptr;  // the projectile thing
    std::string atk_mobj_ref_;                 // a projectile thing named by a DEH argument
    MapObjectDefinition *spawned_obj_ = nullptr;
    std::string spawned_obj_ref_;
    int32_t spawn_limit_ = 0;
    MapObjectDefinition *puff_ = nullptr;
    std::string puff_ref_;
    MapObjectDefinition *blood_ = nullptr;
    std::string blood_ref_;
    const AttackDefinition *dual_attack1_ = nullptr;
    const AttackDefinition *dual_attack2_ = nullptr;
};

class AttackDefinitionContainer
{
public:
    ~AttackDefinitionContainer() { Clear(); }

    // The first attack whose name matches by DDFLooseCompare; null for null, "" or none.
    AttackDefinition *FindByName(const char *name) const;

    AttackDefinition *Append(const std::string &name);  // owned by the container
    void Clear();
    int Count() const { return static_cast<int>(attacks_.size()); }
    AttackDefinition *At(int index) const { return attacks_[index]; }

private:
    std::vector<AttackDefinition *> attacks_;
};

extern AttackDefinitionContainer ddf_attacks;
extern AttackDefinition *ddf_current_attack;

void DDFReadAttacks(const std::string &text);
void DDFAtkInit();     // deletes every attack
void DDFAtkCleanUp();  // the link pass, after every source and the things' pass

// Makes an attack's inline thing "atk:NAME" (number -7777) in the attack-thing list.
MapObjectDefinition *DDFAtkMakeAttackThing(const char *attack_name);

// The value parsers of attacks.ddf, and of every attack command of other kinds.
void DDFAtkGetType(const char *contents, void *storage);      // int32_t AttackStyle
void DDFAtkGetSpecials(const char *contents, void *storage);  // uint32_t AttackFlag bits
void DDFMainGetAttack(const char *contents, void *storage);   // const AttackDefinition *
