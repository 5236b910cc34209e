// The model table: one slot per model name of the DDF state tables (ddf_model_names),
// filled with the model found for that name among lumps and package files in the formats
// MD3, MD2 and MDL, its skins among the sprite images, and the frame numbers of the states
// that name their model frames.
//
// With precache_all_models set every model loads at start-up (InitializeModels); otherwise a
// model loads on first use (FindOrLoadModel) and the level precache loads the models of the
// level's things and of every weapon (PrecacheLevelModels). Entries live for the run.
// A missing model, a missing skin 1 or unknown frame names are fatal. The skins are found and
// preloaded through the seams below, which the image code binds. Main thread only.

#pragma once

#include <string>
#include <vector>

class ConsoleVariable;
class Image;
class MD2Model;
class MDLModel;

constexpr int kMaximumModelSkins = 10;

struct ModelEntry
{
    std::string name;                        // the model name, kept whole whatever its length
    float radius_ = 1.0f;                    // the largest frame vertex distance, from the loader
    MD2Model *md2_model_ = nullptr;          // loaded from MD3 or MD2
    MDLModel *mdl_model_ = nullptr;          // loaded from MDL
    Image *skins_[kMaximumModelSkins] = {};  // MD3 and MD2 only; null where missing
};

extern ConsoleVariable precache_all_models;

// total_models slots; slot 0 is never used, a null slot is a model not loaded yet.
extern std::vector<ModelEntry *> model_entries;
extern int total_models;

void InitializeModels();
// The entry of the model, loaded on first use; the number must be in 1..total_models - 1.
ModelEntry *FindOrLoadModel(int model_num);
ModelEntry *LoadModelEntry(int model_num);
// The plain textures of the entry's skins, built now.
void PreloadModelSkins(const ModelEntry *entry);
// Deletes every entry and empties the table (for the tests).
void FreeModels();

// The image code sits above the model table: it binds the skin lookups here when it starts
// (InitializeImages). Null while unbound.
struct ModelTableSeams
{
    Image *(*find_skin_image)(const char *name);
    void (*preload_skin_texture)(Image *skin);
};

extern ModelTableSeams model_table_seams;

// The sprite image of that name, null when there is none (no placeholder, no message).
// Unbound: null, so the model finds no skin.
Image *FindModelSkinImage(const char *name);
// Builds the skin's plain texture now. Unbound: nothing.
void PreloadModelSkinTexture(Image *skin);
