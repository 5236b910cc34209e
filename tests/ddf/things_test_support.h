// Shared set-up of the state, thing and benefit tests: a fresh state table and thing
// container for every test, and a way to read a things.ddf text.

#pragma once

#include <string>

#include "ddf/benefits_and_conditions.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf_test_support.h"

class ThingsTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFStatesStartup();
        DDFMobjInit();
        ddf_dlight_warning_count = 0;
        DDFSetWeaponFinder(nullptr);
        DDFSetPickupAmmoReplacement(nullptr);
    }
    void TearDown() override
    {
        DDFSetWeaponFinder(nullptr);
        DDFSetPickupAmmoReplacement(nullptr);
        DDFTest::TearDown();
    }

    // Reads the entries as one things.ddf text.
    static void Read(const std::string &entries) { DDFReadThings("<THINGS>\n" + entries); }
    static MapObjectDefinition *Thing(const char *name)
    {
        return mapobject_definitions.FindByName(name, true);
    }
};
