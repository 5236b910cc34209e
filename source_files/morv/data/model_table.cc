/*
 * Finds, loads and keeps the models that DDF states refer to by number. InitializeModels sizes the
 * table from the DDF names and must run before FindOrLoadModel; both fill slots through
 * LoadModelEntry, which picks a format, then looks up skins, then resolves frame names. That last
 * step writes into the shared ddf_states, so loading a model also changes the states that use it.
 * The DDF tables must be complete beforehand, and the skin seam bound, since an MD2 or MD3 model
 * without skin 1 ends the program.
 */
#include "morv/data/model_table.h"

#include <memory>

#include "ddf/image.h"
#include "ddf/states.h"
#include "kri/file.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/console_variable.h"
#include "morv/core/startup_messages.h"
#include "morv/data/data_files.h"
#include "morv/data/renderer_seams.h"
#include "morv/data/wad_directory.h"

ConsoleVariable precache_all_models("precache_all_models", "1", kConsoleVariableFlagArchive);

std::vector<ModelEntry *> model_entries;
int total_models = 0;

ModelTableSeams model_table_seams = {};

namespace
{

enum ModelFormat : int
{
    kModelFormatMD3,
    kModelFormatMD2,
    kModelFormatMDL,
};

// The formats in the order they are tried, with the suffixes of their names: the lump is
// the model name + lump suffix, the package file the name + first or second suffix.
struct ModelFormatRow
{
    ModelFormat format;
    const char *label;  // in the debug lines
    const char *lump_suffix;
    const char *first_path_suffix;
    const char *second_path_suffix;
};

// MDL must stay last, because LoadModelEntry takes its failure to mean that no format is left. For
// a model named ABCD the first row looks for the lump ABCDMD3, then the files ABCD.md3 and
// ABCDMD3.md3.
const ModelFormatRow kModelFormats[] = {
    {kModelFormatMD3, "MD3", "MD3", ".md3", "MD3.md3"},
    {kModelFormatMD2, "MD2", "MD2", ".md2", "MD2.md2"},
    {kModelFormatMDL, "MDL", "MDL", ".mdl", "MDL.mdl"},
};

// MD3 and MD2 models share one pointer, so later code only asks which of the two pointers is set,
// not which format was read.
void LoadWithFormat(ModelEntry *entry, ModelFormat format, File *file)
{
    if (format == kModelFormatMDL)
        entry->mdl_model_ = ReadMDLModel(file, &entry->radius_);
    else if (format == kModelFormatMD3)
        entry->md2_model_ = ReadMD3Model(file, &entry->radius_);
    else
        entry->md2_model_ = ReadMD2Model(file, &entry->radius_);
}

// Tries one format: true when the model was loaded from it; *from_lump tells where.
bool TryModelFormat(ModelEntry *entry, const ModelFormatRow &row, bool *from_lump)
{
    const std::string lump_name = entry->name + row.lump_suffix;
    const int lump_file = CheckFileIndexForLumpName(lump_name);
    std::string path = entry->name + row.first_path_suffix;
    int pack_file = FindPackIndexForPath(path);
    // The second name is tried only when the first is found nowhere, so a first-form file wins
    // even over a second-form file in a later package.
    if (pack_file == -1)
    {
        path = entry->name + row.second_path_suffix;
        pack_file = FindPackIndexForPath(path);
    }
    if (lump_file == -1 && pack_file == -1)
        return false;

    std::unique_ptr<File> file;
    // The higher data file index wins, and -1 for "not found" loses to any real index. A lump in
    // file 2 and a package file in 5 load the package file; with both in 5 the lump is taken.
    if (lump_file < pack_file)
    {
        file.reset(OpenPackedFile(path));
        // Counts as this format not being found, so the caller goes on to the next one.
        if (file == nullptr)
            return false;
        PrintDebug("Loading %s model from pack file : %s\n", row.label, path.c_str());
        *from_lump = false;
    }
    else
    {
        PrintDebug("Loading %s model from lump : %s\n", row.label, lump_name.c_str());
        file.reset(OpenLumpAsFileByName(lump_name));
        *from_lump = true;
    }
    LoadWithFormat(entry, row.format, file.get());
    return true;
}

// Skin i is the sprite image name + i, else name + "SKN" + i; a model from a lump only knows
// the second form.
void FindSkins(ModelEntry *entry, bool from_lump)
{
    for (int i = 0; i < kMaximumModelSkins; i++)
    {
        const std::string number = std::to_string(i);
        Image *skin = nullptr;
        // For model ABCD, slot 1 is looked up as ABCD1 and then ABCDSKN1; from a lump only as
        // ABCDSKN1.
        if (!from_lump)
            skin = FindModelSkinImage((entry->name + number).c_str());
        if (skin == nullptr)
            skin = FindModelSkinImage((entry->name + "SKN" + number).c_str());
        entry->skins_[i] = skin;
    }
    // Slot 1 is the only one required; the other nine may stay null.
    if (entry->skins_[1] == nullptr)
    {
        if (from_lump)
            ExitWithError("Missing model skin: %sSKN1\n", entry->name.c_str());
        ExitWithError("Missing model skin: %s1\n", entry->name.c_str());
    }
}

// Turns the frame names of the model's states into frame numbers; fatal when any is missing.
void FindFrameNames(ModelEntry *entry, int model_num)
{
    PrintDebug("Finding frame names for model '%s'...\n", entry->name.c_str());
    int missing = 0;
    for (int i = 1; i < static_cast<int>(ddf_states.size()); i++)
    {
        State *st = &ddf_states[static_cast<size_t>(i)];
        if (st->sprite != model_num)
            continue;
        // Both flags are needed: a state whose name was already resolved has lost
        // kStateFlagModelName and is passed over.
        if ((st->flags & (kStateFlagModel | kStateFlagModelName)) !=
            (kStateFlagModel | kStateFlagModelName))
            continue;
        if (st->model_frame_name.empty())
            ExitWithError("Assertion '%s' failed (%s:%d).\n", "st->model_frame", __FILE__,
                          __LINE__);
        const char *name = st->model_frame_name.c_str();
        const int frame = entry->md2_model_ != nullptr ? FindMD2ModelFrame(entry->md2_model_, name)
                                                       : FindMDLModelFrame(entry->mdl_model_, name);
        st->frame = static_cast<uint16_t>(frame);
        // Missing frames are counted rather than fatal at once, so the log lists every bad name of
        // this model before the program ends.
        if (frame < 0)
        {
            PrintMessage("-- no such frame '%s'\n", name);
            missing++;
        }
        else
        {
            // From here on the state's frame is a number, and its name is not looked up again.
            st->flags &= static_cast<uint16_t>(~kStateFlagModelName);
        }
    }
    if (missing > 0)
        ExitWithError("Failed to find %d frames for model '%s' (see MORV.LOG)\n", missing,
                      entry->name.c_str());
}

}  // namespace

Image *FindModelSkinImage(const char *name)
{
    if (model_table_seams.find_skin_image == nullptr)
        return nullptr;
    return model_table_seams.find_skin_image(name);
}

void PreloadModelSkinTexture(Image *skin)
{
    if (model_table_seams.preload_skin_texture != nullptr)
        model_table_seams.preload_skin_texture(skin);
}

void InitializeModels()
{
    total_models = static_cast<int>(ddf_model_names.names.size());
    KRI_ASSERT(total_models >= 1);
    AddStartupMessage("Setting up models...");
    PrintMessage("InitializeModels: Setting up\n");
    // Must come before the early return: on-demand loading indexes these slots and takes null as
    // "not loaded yet".
    model_entries.assign(static_cast<size_t>(total_models), nullptr);
    if (precache_all_models.value_ == 0)
        return;
    for (int m = 1; m < total_models; m++)
    {
        model_entries[static_cast<size_t>(m)] = LoadModelEntry(m);
        PreloadModelSkins(model_entries[static_cast<size_t>(m)]);
    }
}

ModelEntry *FindOrLoadModel(int model_num)
{
    KRI_ASSERT(model_num > 0);
    KRI_ASSERT(model_num < total_models);
    // A reference to the slot, so that the assignment below stores the loaded entry in the table
    // and the next call returns it without loading.
    ModelEntry *&entry = model_entries[static_cast<size_t>(model_num)];
    if (entry == nullptr)
        entry = LoadModelEntry(model_num);
    return entry;
}

// Returns a new entry without storing it; the caller must put it in model_entries, or FreeModels
// will not find it.
ModelEntry *LoadModelEntry(int model_num)
{
    ModelEntry *def = new ModelEntry;
    def->name = ddf_model_names.names[static_cast<size_t>(model_num)];
    bool from_lump = false;
    bool found = false;
    for (const ModelFormatRow &row : kModelFormats)
    {
        if (TryModelFormat(def, row, &from_lump))
        {
            found = true;
            break;
        }
        if (row.format == kModelFormatMDL)
            ExitWithError("Missing model lump for: %s\n!", def->name.c_str());
    }
    KRI_ASSERT(found);
    KRI_ASSERT(def->md2_model_ || def->mdl_model_);
    // MDL models skip the skin search, so their skin slots all stay null and PreloadModelSkins
    // does nothing for them.
    if (def->md2_model_ != nullptr)
        FindSkins(def, from_lump);
    // Needs the model already loaded, since the names are searched among its frames.
    FindFrameNames(def, model_num);
    return def;
}

void PreloadModelSkins(const ModelEntry *entry)
{
    for (Image *skin : entry->skins_)
        if (skin != nullptr)
            PreloadModelSkinTexture(skin);
}

void FreeModels()
{
    for (ModelEntry *entry : model_entries)
    {
        if (entry == nullptr)
            continue;
        // The entry holds its models by plain pointers and has no destructor, so they are deleted
        // first. Skins are left alone, as they were only looked up here.
        DeleteMD2Model(entry->md2_model_);
        DeleteMDLModel(entry->mdl_model_);
        delete entry;
    }
    model_entries.clear();
    // With zero models, FindOrLoadModel's range assertion holds for no number until
    // InitializeModels runs again.
    total_models = 0;
}
