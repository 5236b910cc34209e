// Replacement queries: whether an add-on replaces a stock graphic, sky or resource.
//
// The menus, the intermission, the HUD script start and the sky-box set-up ask whether a
// picture of the game comes from the IWAD or from an add-on (a PWAD, a WAD inside a package,
// a folder or a package), so that replaced pictures are shown as the add-on meant them.
// A name over 8 characters is no lump (after a debug line). Main thread only.

#pragma once

// True when the sky's images.ddf north face or the sky itself comes from an add-on.
bool IsStockSkyboxOverridden(const char *sky);
// True when the graphic of that name is an images.ddf image or comes from an add-on.
bool IsLumpFromPwadOrPack(const char *name);
// True when a lump, or a file of that stem in any package but the last data file, exists.
bool LumpOrPackEntryExists(const char *name);
