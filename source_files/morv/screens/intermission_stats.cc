/*
 * Defines the one shared intermission_stats object, with its default null levels and zero totals.
 */
#include "morv/screens/intermission_stats.h"

IntermissionStats intermission_stats;
