/*
 * Defines the shared record, with totals at zero and pointers null.
 */
#include "morv/world/intermission_stats.h"

IntermissionStats intermission_stats;
