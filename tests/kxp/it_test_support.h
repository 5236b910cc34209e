// What the IT/S3M engine's tests share: the command numbers of pattern cells, the engine's
// player, and the start of a song the test writer made.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/module_writer.h"

namespace kxp_test
{
// Pattern cell commands: 1..26 for A..Z.
enum ItCommand
{
    kA = 1,
    kB,
    kC,
    kD,
    kE,
    kF,
    kG,
    kH,
    kI,
    kJ,
    kK,
    kL,
    kM,
    kN,
    kO,
    kP,
    kQ,
    kR,
    kS,
    kT,
    kU,
    kV,
    kW,
    kX,
    kY,
    kZ,
};

inline kxp::ItPlayer &Player()
{
    return kxp::TheItEngine().player_;
}

// The song written, loaded at `rate` (44100 Hz unless given) and started with looping off.
inline void Start(const ItSongData &song, uint32_t rate = 44100)
{
    ASSERT_TRUE(kxp::PrepareItEngine(rate));
    const std::vector<uint8_t> file = WriteIt(song);
    ASSERT_TRUE(kxp::LoadItModule(file.data(), file.size()));
    kxp::StartItModule(false);
}
}  // namespace kxp_test
