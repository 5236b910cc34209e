// The name tables of the seam records.

#include "morv/core/seam_names.h"

std::vector<std::string> ListUnboundSeamNames(const SeamName *rows, size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count; i++)
    {
        if (!rows[i].is_bound())
            names.push_back(rows[i].name);
    }
    return names;
}
