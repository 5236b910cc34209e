// Start-up binding of the combat rules: damage and death, the hit rules, attacks, homing and
// blasts, the boss brain and the special deaths, into their game-rules seams and action
// slots. Runs once before any level; running it again changes nothing.

#pragma once

void BindCombatRules();
