/*
 * Walks a constant table of binder functions from top to bottom, so a further rules module joins
 * the start-up binding by gaining one row in that table.
 */
#include "morv/rules/combat_bindings.h"

#include "morv/rules/attacks.h"
#include "morv/rules/boss_brain.h"
#include "morv/rules/damage.h"
#include "morv/rules/homing.h"
#include "morv/rules/missile_hits.h"

namespace
{
struct BindingStep
{
    void (*run)();
};

const BindingStep kCombatBindingSteps[] = {
    {BindDamageSeams},
    {BindHitSeams},
    {BindAttackActionRoutines},
    {BindHomingActionRoutines},
    {BindBossBrainActionRoutines},
};
}  // namespace

void BindCombatRules()
{
    for (const BindingStep &step : kCombatBindingSteps)
        step.run();
}
