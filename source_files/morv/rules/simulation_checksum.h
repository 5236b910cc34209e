// The checksum of a level's simulation: every map object in list order (position, momentum,
// angles, health, flags, state number, tics), every player's simulated fields, level_time
// and the game generator's draw index. Two runs of one game from one seed give the same
// value tic by tic; the headless level runner and the test plan's dump both use it.

#pragma once

#include <cstdint>

#include "kri/checksum.h"

struct MapObject;
struct Player;

void FeedMapObjectChecksum(Adler32Sum &sum, const MapObject *mo);
void FeedPlayerChecksum(Adler32Sum &sum, const Player &player);
uint32_t ComputeSimulationChecksum();
