/*
 * Resolves a map special number in a fixed order, first the DDF table, then the Boom ranges, then
 * entry 0 with a warning; lines and sectors follow the same steps.
 */
#include "morv/level/type_lookups.h"

#include "ddf/boom_types.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "kri/message.h"

const LineType *P_LookupLineType(int number)
{
    if (number <= 0)
        return nullptr;
    // The table is asked before the Boom ranges, so a DDF entry replaces the generated type.
    if (const LineType *const defined = line_types.FindByNumber(number))
        return defined;
    if (DDFIsBoomLineType(number))
        return DDFObtainBoomLineType(number);
    PrintWarning("P_LookupLineType(): Unknown linedef type %d\n", number);
    return line_types.FindByNumber(0);
}

const SectorType *P_LookupSectorType(int number)
{
    if (number <= 0)
        return nullptr;
    if (const SectorType *const defined = sector_types.FindByNumber(number))
        return defined;
    if (DDFIsBoomSectorType(number))
        return DDFObtainBoomSectorType(number);
    PrintWarning("P_LookupSectorType(): Unknown sector type %d\n", number);
    return sector_types.FindByNumber(0);
}
