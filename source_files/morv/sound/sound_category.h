// The categories that sound channels are shared out by; every sound is started in one.

#pragma once

enum SoundCategory
{
    kCategoryInterface = 0,
    kCategoryLocalPlayer = 1,
    kCategoryLocalWeapon = 2,
    kCategoryOtherPlayer = 3,
    kCategoryMonster = 4,
    kCategoryThing = 5,
    kCategoryLevel = 6,
    kTotalCategories = 7,
};
