// The name table of a record of seams (routine slots bound at start-up by an upper layer):
// one row a slot, its name and whether it is bound, for the record's ListUnbound... call.

#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SeamName
{
    const char *name;
    bool (*is_bound)();
};

// A row of the table for the slot `member` of the record variable `record`.
#define MORV_SEAM_ROW(record, name, member)           \
    {                                                 \
        name, [] { return record.member != nullptr; } \
    }

// The names of the table's slots that are unbound, in the table's order.
std::vector<std::string> ListUnboundSeamNames(const SeamName *rows, size_t count);

template <size_t kCount>
std::vector<std::string> ListUnboundSeamNames(const SeamName (&rows)[kCount])
{
    return ListUnboundSeamNames(rows, kCount);
}
