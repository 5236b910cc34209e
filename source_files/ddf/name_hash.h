// The DDF name hash: 32-bit FNV-1 over a name folded to upper case, with blanks and '_'
// dropped, so abc, ABC and A_B C hash alike. Language tables, the reverb map and the level
// loader's sector keys are keyed by it.
//
// Names longer than 255 characters are fatal. Main thread only (one static buffer).

#pragma once

#include <cstdint>
#include <string_view>

constexpr uint32_t kDDFEmptyNameHash = 0x811C9DC5;  // the FNV offset basis

uint32_t DDFCreateStringHash(std::string_view name);
