// The action routines that state action keywords name, as numbered slots.
//
// The definitions library cannot call game code, so each thing and weapon action keyword
// names a routine slot (DDFActionRoutineId) and a state stores that slot. The game rules
// bind a routine to every slot at start-up with DDFRegisterActionRoutine; the binding never
// changes the action tables. Until a slot is bound, DDFGetActionRoutine gives null, which
// the state runner treats like a state without action.
//
// Keywords that share a routine share a slot (TRACER and RANDOM_TRACER, a SEC_ weapon
// keyword and its 2ND_ twin, and the five weapon keywords that run the thing routines of the
// same names). Main thread only.

#pragma once

#include <cstdint>

struct MapObject;

// A thing routine gets the acting object; a weapon routine the player's body.
using DDFActionRoutine = void (*)(MapObject *actor);

enum DDFActionRoutineId : uint16_t
{
    kActionRoutineNone = 0,  // NOTHING, and states without an action

    // Thing routines, in the order of the thing action table.
    kThingActionCloseAttemptSound,
    kThingActionComboAttack,
    kThingActionFaceTarget,
    kThingActionPlaySound,
    kThingActionPlaySoundBoss,
    kThingActionKillSound,
    kThingActionMakeSound,
    kThingActionMakeActiveSound,
    kThingActionMakeSoundRandom,
    kThingActionMakeDeathSound,
    kThingActionMakeDead,
    kThingActionMakeOverkillSound,
    kThingActionMakePainSound,
    kThingActionPlayerScream,
    kThingActionCloseAttack,
    kThingActionRangeAttack,
    kThingActionSpareAttack,
    kThingActionRangeAttemptSound,
    kThingActionRefireCheck,
    kThingActionReloadCheck,
    kThingActionReloadReset,
    kThingActionLookout,
    kThingActionSupportLookout,
    kThingActionChase,
    kThingActionResChase,
    kThingActionWalkSoundChase,
    kThingActionMeander,
    kThingActionSupportMeander,
    kThingActionExplosionDamage,  // also VARIEDEXPDAMAGE
    kThingActionThrust,           // also VARIED_THRUST
    kThingActionTracer,           // also RANDOM_TRACER
    kThingActionResetSpreader,
    kThingActionSmoking,
    kThingActionTrackerActive,
    kThingActionTrackerFollow,
    kThingActionTrackerStart,
    kThingActionEffectTracker,
    kThingActionCheckBlood,
    kThingActionCheckMoving,
    kThingActionCheckActivity,
    kThingActionJump,
    kThingActionJumpLiquid,
    kThingActionJumpSky,
    kThingActionBecome,
    kThingActionUnbecome,
    kThingActionMorph,
    kThingActionUnmorph,
    kThingActionExplode,
    kThingActionActivateLineType,
    kThingActionRtsEnableTagged,
    kThingActionRtsDisableTagged,
    kThingActionLuaRunScript,
    kThingActionTouchyRearm,
    kThingActionTouchyDisarm,
    kThingActionBounceRearm,
    kThingActionBounceDisarm,
    kThingActionPathCheck,
    kThingActionPathFollow,
    kThingActionSetInvulnerable,    // also the weapon keyword
    kThingActionClearInvulnerable,  // also the weapon keyword
    kThingActionSetPainChance,
    kThingActionGravity,    // also the weapon keyword
    kThingActionNoGravity,  // also the weapon keyword
    kThingActionClearTarget,
    kThingActionFriendLookout,
    kThingActionSetScale,
    kThingActionDropItem,
    kThingActionSpawn,
    kThingActionTransSet,
    kThingActionTransFade,
    kThingActionTransMore,
    kThingActionTransLess,
    kThingActionTransAlternate,
    kThingActionDLightSet,
    kThingActionDLightFade,
    kThingActionDLightRandom,
    kThingActionDLightColour,
    kThingActionSetSkin,
    kThingActionFace,
    kThingActionTurn,
    kThingActionTurnRandom,
    kThingActionMlookFace,
    kThingActionMlookTurn,
    kThingActionMoveForward,
    kThingActionMoveRight,
    kThingActionMoveUp,
    kThingActionStop,  // also the weapon keyword
    kThingActionDie,
    kThingActionKeenDie,
    kThingActionMushroom,
    kThingActionNoiseAlert,
    kThingActionDehRadiusDamage,
    kThingActionDehHealChase,
    kThingActionDehSpawnObject,
    kThingActionDehMonsterProjectile,
    kThingActionDehMonsterBullet,
    kThingActionDehMonsterMelee,
    kThingActionClearTracer,
    kThingActionDehHealthJump,
    kThingActionDehSeekTracer,
    kThingActionDehFindTracer,
    kThingActionDehTargetSightJump,
    kThingActionDehTargetCloserJump,
    kThingActionDehTracerSightJump,
    kThingActionDehTracerCloserJump,
    kThingActionJumpIfFlagsSet,  // DEH_FLAG_JUMP
    kThingActionDehAddFlags,
    kThingActionDehRemoveFlags,
    kThingActionBrainSpit,
    kThingActionCubeSpawn,
    kThingActionCubeTracer,
    kThingActionBrainScream,
    kThingActionBrainMissileExplode,
    kThingActionBrainDie,

    // Weapon routines, in the order of the weapon action table.
    kWeaponActionRaise,
    kWeaponActionLower,
    kWeaponActionReady,
    kWeaponActionEmpty,
    kWeaponActionShoot,
    kWeaponActionEject,
    kWeaponActionRefire,
    kWeaponActionRefireTo,
    kWeaponActionNoFire,
    kWeaponActionNoFireReturn,
    kWeaponActionKick,
    kWeaponActionCheckReload,
    kWeaponActionPlaySound,
    kWeaponActionKillSound,
    kWeaponActionSetSkin,
    kWeaponActionJump,
    kWeaponActionUnzoom,
    kWeaponActionDjne,
    kWeaponActionZoom,
    kWeaponActionMoveForward,
    kWeaponActionMoveRight,
    kWeaponActionMoveUp,
    kWeaponActionTurn,
    kWeaponActionTurnRandom,
    kWeaponActionFace,
    kWeaponActionRtsEnableTagged,
    kWeaponActionRtsDisableTagged,
    kWeaponActionLuaRunScript,
    kWeaponActionSecShoot,         // also 2ND_SHOOT
    kWeaponActionSecRefire,        // also 2ND_REFIRE
    kWeaponActionSecRefireTo,      // also 2ND_REFIRE_TO
    kWeaponActionSecNoFire,        // also 2ND_NOFIRE
    kWeaponActionSecNoFireReturn,  // also 2ND_NOFIRE_RETURN
    kWeaponActionSecCheckReload,   // also 2ND_CHECKRELOAD
    kWeaponAction3rdShoot,
    kWeaponAction3rdRefire,
    kWeaponAction3rdRefireTo,
    kWeaponAction3rdNoFire,
    kWeaponAction3rdNoFireReturn,
    kWeaponAction3rdCheckReload,
    kWeaponAction4thShoot,
    kWeaponAction4thRefire,
    kWeaponAction4thRefireTo,
    kWeaponAction4thNoFire,
    kWeaponAction4thNoFireReturn,
    kWeaponAction4thCheckReload,
    kWeaponActionFlash,
    kWeaponActionSecFlash,  // also 2ND_FLASH
    kWeaponAction3rdFlash,
    kWeaponAction4thFlash,
    kWeaponActionLight0,
    kWeaponActionLight1,
    kWeaponActionLight2,
    kWeaponActionTransSet,
    kWeaponActionTransFade,
    kWeaponActionSetCrosshair,
    kWeaponActionTargetJump,
    kWeaponActionFriendJump,
    kWeaponActionSound1,
    kWeaponActionSound2,
    kWeaponActionSound3,
    kWeaponActionBecome,
    kWeaponActionDehCloseShotgun2,
    kWeaponActionDehFireChaingun,
    kWeaponActionDehWeaponMelee,
    kWeaponActionDehWeaponBullet,
    kWeaponActionDehWeaponProjectile,
    kWeaponActionDehWeaponSound,
    kWeaponActionDehWeaponConsumeAmmo,
    kWeaponActionDehWeaponCheckAmmo,
    kWeaponActionDehWeaponGunflashTo,
    kWeaponActionDehWeaponNoiseAlert,

    kTotalActionRoutines
};

// Binds the game's routine to a slot (null unbinds it).
void DDFRegisterActionRoutine(DDFActionRoutineId id, DDFActionRoutine routine);
// The routine bound to a slot; null for kActionRoutineNone and for unbound slots.
DDFActionRoutine DDFGetActionRoutine(DDFActionRoutineId id);
