/*
 * Turns the TEXTMAP text in udmf_text into the level's vertexes, lines and sides. ReadUDMFMap
 * counts the blocks, allocates the arrays from the counts, then walks the text again for each kind
 * of record. WalkTextmap does every walk and hands what it reads to the callbacks of a UdmfPass,
 * whose user pointer carries the state of the pass. The order of passes matters: lines point into
 * the vertex array and enter the blockmap made by the vertex pass, and the sidedef pass uses the
 * side numbers and alphas that the linedef pass leaves in temp_line_sides and udmf_line_alphas.
 */
#include "morv/level/udmf_map_reader.h"

#include <cmath>
#include <vector>

#include "ddf/colourmap.h"
#include "ddf/level.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/level/doom_map_lumps.h"
#include "morv/level/level_setup.h"
#include "morv/level/type_lookups.h"
#include "morv/level/udmf_sector_reader.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "vxbsp/vxbsp.h"

// Carries each line's alpha from the linedef pass to the sidedef pass, because the sides that take
// it as translucency do not exist yet when the lines are read.
float *udmf_line_alphas = nullptr;

namespace
{
constexpr uint32_t kBlockVertex = UdmfNameHash("vertex");
constexpr uint32_t kBlockSector = UdmfNameHash("sector");
constexpr uint32_t kBlockLinedef = UdmfNameHash("linedef");
constexpr uint32_t kBlockSidedef = UdmfNameHash("sidedef");
constexpr uint32_t kBlockThing = UdmfNameHash("thing");

// The node lumps hold positions as 16.16 fixed point: from -32768 up to, not including,
// 32768, the whole range a map may use.
constexpr float kUdmfLowestCoordinate = -32768.0f;
constexpr float kUdmfCoordinateEnd = 32768.0f;

// Gives an empty string while no map is set, so the messages can be formatted in either case.
const char *MapName()
{
    return current_map != nullptr ? current_map->lump_.c_str() : "";
}

bool IsToken(const TokenState &token, char character)
{
    return token.kind == CharacterTokenKind(character);
}

// A fatal fault of the text: the walk's message, then a line that names the level and the
// line of the text where the fault lies. A text that stops inside a block is cut short, and
// the line is the last one it has.
[[noreturn]] void StopMalformedText(const Tokenizer &lexer, const char *fault)
{
    const bool at_end = lexer.current_.kind == kTokenNone;
    const int line = at_end ? lexer.previous_.line : lexer.current_.line;
    if (at_end)
        ExitWithError("Malformed TEXTMAP lump%s\nThe TEXTMAP of level %s is cut short: it ends "
                      "at line %d.\n",
                      fault, MapName(), line);
    ExitWithError("Malformed TEXTMAP lump%s\nThe TEXTMAP of level %s, line %d.\n", fault,
                  MapName(), line);
}

// Every pass skips the blocks that are not its own. A text cut short inside one is fatal in
// the first pass that meets it (the count pass), whichever pass would read the block: cut,
// the text would otherwise be counted short and reported as a map without sectors.
void SkipBlock(Tokenizer &lexer)
{
    // The first '}' ends the block; nesting is not counted.
    while (lexer.ReadToken())
        if (IsToken(lexer.current_, '}'))
            return;
    StopMalformedText(lexer, ": unclosed block");
}

// Reads the `key = value;` entries up to the closing brace; WalkTextmap has already taken the
// opening one. An entry is checked through its semicolon before apply_key sees it, so the
// callbacks need no syntax checks of their own.
void ReadOwnBlock(Tokenizer &lexer, const UdmfPass &pass)
{
    if (pass.begin_block != nullptr)
        pass.begin_block(pass.user);
    while (!lexer.AcceptToken('}'))
    {
        if (!lexer.ReadToken())
            StopMalformedText(lexer, ": unclosed block");
        if (lexer.current_.kind != kTokenIdentifier)
            StopMalformedText(lexer, ": missing key");
        // The name and its hash are taken while the key is still the current token, before the
        // lexer moves on to '='.
        const bool has_name = !lexer.current_.text.empty();
        const uint32_t key = UdmfNameHash(lexer.current_.text.c_str());
        if (!lexer.AcceptToken('='))
            StopMalformedText(lexer, ": missing '='");
        // A brace in the place of the value is refused here; otherwise `x = };` would hand '}' to
        // the pass as a value.
        if (!lexer.ReadToken() || IsToken(lexer.current_, '}'))
            StopMalformedText(lexer, ": missing value");
        // Copied because accepting the ';' moves the lexer past the value.
        const TokenState value = lexer.current_;
        if (!lexer.AcceptToken(';'))
            StopMalformedText(lexer, ": missing ';'");
        // An entry with an empty key name must still be well formed, but it is not applied.
        if (has_name && pass.apply_key != nullptr)
            pass.apply_key(pass.user, key, value);
    }
    if (pass.end_block != nullptr)
        pass.end_block(pass.user);
}

// ---- Count pass -----------------------------------------------------------------------

const char *const kSupportedNamespaces[] = {"doom", "heretic", "morvane", "zdoomtranslated",
                                            "woof"};

// The totals are only incremented, so they must be zero before the count pass. Sidedef blocks are
// left out on purpose of the total: total_level_sides grows in EndLinedef by the sides that lines
// use, not by the blocks in the text.
void CountBlock(void *, uint32_t block)
{
    if (block == kBlockVertex)
        total_level_vertexes++;
    else if (block == kBlockSector)
        total_level_sectors++;
    else if (block == kBlockLinedef)
        total_level_lines++;
    else if (block == kBlockThing)
        total_map_things++;
}

void TakeNamespace(void *, const TokenState &value)
{
    // Only the exact text "morvane" is native. The other supported names count as foreign too,
    // which makes EndLinedef take arg0 from its own key instead of from the tag.
    udmf_foreign_namespace = value.text != "morvane";
    // The foreign flag is already set at this point, so the strict setting affects the warning
    // alone.
    if (udmf_strict_namespace.value_ == 0)
        return;
    for (const char *name : kSupportedNamespaces)
        if (value.text == name)
            return;
    PrintWarning(
        "UDMF: %s uses unsupported namespace \"%s\"!\nSupported namespaces are \"doom\", "
        "\"heretic\", \"morvane\", \"woof\" or \"zdoomtranslated\"!\n",
        MapName(), value.text.c_str());
}

// ---- Vertex pass ----------------------------------------------------------------------

struct VertexPass
{
    // The next free slot of level_vertexes, and the number shown in the error for a bad
    // coordinate.
    int cur_vertex = 0;
    // The bounds start at 0 and so include the origin: with x running from 64 to 512, min_x stays
    // 0 and max_x becomes 512. A block that leaves out x or y keeps the default 0, which these
    // bounds already cover.
    int min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    Vertex vertex;
};

// A coordinate truncated toward zero; one beyond the map limits (or not a number) is fatal.
int VertexCoordinate(const VertexPass &pass, float value)
{
    // The range test is negated as a whole so that NaN, which fails both comparisons, is caught as
    // well. The check must come before the cast, since converting a float that does not fit an int
    // is undefined. A value of 32767.9 passes and gives 32767.
    if (!(value >= kUdmfLowestCoordinate && value < kUdmfCoordinateEnd))
        ExitWithError("Bad WAD: level %s vertex #%d lies outside the map limits.\n", MapName(),
                      pass.cur_vertex);
    return static_cast<int>(value);
}

void BeginVertex(void *user)
{
    // One Vertex is reused for all blocks, so it is reset here; a key missing from this block
    // would otherwise keep the value of the block before. The two heights start at markers that
    // stand for no height given.
    static_cast<VertexPass *>(user)->vertex = {0, 0, kVertexNoFloorHeight, kVertexNoCeilingHeight};
}

void ApplyVertexKey(void *user, uint32_t key, const TokenState &value)
{
    VertexPass &pass = *static_cast<VertexPass *>(user);
    switch (key)
    {
        case UdmfNameHash("x"):
        {
            // The vertex keeps its fraction and only the bounds use the truncated number: x =
            // -10.5 is stored as -10.5, while min_x is compared with -10.
            pass.vertex.x = UdmfNumber(value);
            const int x = VertexCoordinate(pass, pass.vertex.x);
            pass.min_x = x < pass.min_x ? x : pass.min_x;
            pass.max_x = x > pass.max_x ? x : pass.max_x;
            break;
        }
        case UdmfNameHash("y"):
        {
            pass.vertex.y = UdmfNumber(value);
            const int y = VertexCoordinate(pass, pass.vertex.y);
            pass.min_y = y < pass.min_y ? y : pass.min_y;
            pass.max_y = y > pass.max_y ? y : pass.max_y;
            break;
        }
        case UdmfNameHash("zfloor"):
            pass.vertex.zfloor = UdmfNumber(value);
            break;
        case UdmfNameHash("zceiling"):
            pass.vertex.zceiling = UdmfNumber(value);
            break;
        default:
            break;
    }
}

void EndVertex(void *user)
{
    VertexPass &pass = *static_cast<VertexPass *>(user);
    KRI_ASSERT(pass.cur_vertex < total_level_vertexes);
    // Vertexes are stored in text order, so a block's position in the text is the number that v1
    // and v2 of a linedef refer to.
    level_vertexes[pass.cur_vertex++] = pass.vertex;
}

// ---- Linedef pass ---------------------------------------------------------------------

struct LinedefKeys
{
    // For id and arg0, -1 stands for a key that was not given; EndLinedef turns a negative value
    // into 0.
    int id = -1;
    int v1 = 0, v2 = 0;
    int special = 0;
    int arg0 = -1;
    // Here -1 means that the line names no side, which EndLinedef repairs at the front and accepts
    // at the back.
    int side_front = -1, side_back = -1;
    float alpha = 1.0f;
    int flags = 0;
};

struct LinedefPass
{
    int cur_line = 0;
    LinedefKeys keys;
};

struct FlagKey
{
    uint32_t key;
    int bit;
};

constexpr FlagKey kLineFlagKeys[] = {
    {UdmfNameHash("blocking"), 0x0001},      {UdmfNameHash("blockmonsters"), 0x0002},
    {UdmfNameHash("twosided"), 0x0004},      {UdmfNameHash("dontpegtop"), 0x0008},
    {UdmfNameHash("dontpegbottom"), 0x0010}, {UdmfNameHash("secret"), 0x0020},
    {UdmfNameHash("blocksound"), 0x0040},    {UdmfNameHash("dontdraw"), 0x0080},
    {UdmfNameHash("mapped"), 0x0100},        {UdmfNameHash("passuse"), 0x0200},
    {UdmfNameHash("blockplayers"), 0x2000},  {UdmfNameHash("blocksight"), 0x40000},
};

void BeginLinedef(void *user)
{
    // Starts each block from the defaults, so no key or flag carries over from the previous
    // linedef.
    static_cast<LinedefPass *>(user)->keys = LinedefKeys();
}

void ApplyLinedefKey(void *user, uint32_t key, const TokenState &value)
{
    LinedefKeys &keys = static_cast<LinedefPass *>(user)->keys;
    switch (key)
    {
        case UdmfNameHash("id"):
            keys.id = UdmfInteger(value);
            return;
        case UdmfNameHash("v1"):
            keys.v1 = UdmfInteger(value);
            return;
        case UdmfNameHash("v2"):
            keys.v2 = UdmfInteger(value);
            return;
        case UdmfNameHash("special"):
            keys.special = UdmfInteger(value);
            return;
        case UdmfNameHash("arg0"):
            keys.arg0 = UdmfInteger(value);
            return;
        case UdmfNameHash("sidefront"):
            keys.side_front = UdmfInteger(value);
            return;
        case UdmfNameHash("sideback"):
            keys.side_back = UdmfInteger(value);
            return;
        case UdmfNameHash("alpha"):
            keys.alpha = UdmfNumber(value);
            return;
        default:
            break;
    }
    // A key outside the switch is tried as a flag, and an unknown one changes nothing. Bits are
    // only added: blocking and twosided both true give 0x0001 | 0x0004 = 0x0005, while a false
    // value leaves the bits as they are.
    for (const FlagKey &flag : kLineFlagKeys)
        if (flag.key == key && UdmfFlag(value))
            keys.flags |= flag.bit;
}

Vertex *LineVertex(int number, int line_index)
{
    // Both ends of the range are checked because the number comes straight from the text and is
    // used as an index. There is no repair for a bad vertex, unlike for a side.
    if (number < 0 || number >= total_level_vertexes)
        ExitWithError("Bad WAD: level %s linedef #%d has a bad vertex number.\n", MapName(),
                      line_index);
    return &level_vertexes[number];
}

// Builds the line record once all keys of the block are known, so the order of the keys in the
// text does not matter. The vertexes are bound before SetLineShape and AddLineToBlockmap receive
// the line.
void EndLinedef(void *user)
{
    LinedefPass &pass = *static_cast<LinedefPass *>(user);
    LinedefKeys &keys = pass.keys;
    const int index = pass.cur_line;
    KRI_ASSERT(index < total_level_lines);
    line_t *const line = &level_lines[index];

    line->flags = keys.flags;
    line->tag = keys.id < 0 ? 0 : keys.id;
    // A native map ignores the arg0 key and repeats the tag. With id = 7 and arg0 = 3, a foreign
    // map gets tag 7 and arg0 3, a native one gets 7 for both.
    line->arg0 = udmf_foreign_namespace ? (keys.arg0 < 0 ? 0 : keys.arg0) : line->tag;
    line->vert1 = LineVertex(keys.v1, index);
    line->vert2 = LineVertex(keys.v2, index);
    line->special = keys.special < 1 ? nullptr : P_LookupLineType(keys.special);
    // The line type can add the pass-use flag even where the text does not ask for it, so this
    // must follow the assignment of both flags and special.
    if (LinePassesUse(line->special))
        line->flags |= kLineFlagPassUse;
    SetLineShape(line);

    // Every line needs a front side, so a missing one falls back to sidedef 0. Other bad numbers
    // are left to BindSide.
    if (keys.side_front == -1)
    {
        PrintWarning("Bad WAD: level %s linedef #%d is missing RIGHT side\n", MapName(), index);
        keys.side_front = 0;
    }
    // Clearing the flag keeps it from promising a back sector that the line will not get. Only -1
    // counts as missing here; a back number that is merely out of range keeps the flag and is
    // handled in BindSide.
    if ((line->flags & kLineFlagTwoSided) != 0 && keys.side_back == -1)
    {
        PrintWarning(
            "Bad WAD: level %s has linedef #%d marked TWOSIDED, but it has only one side.\n",
            MapName(), index);
        line->flags &= ~kLineFlagTwoSided;
    }
    temp_line_sides[index * 2] = keys.side_front;
    temp_line_sides[index * 2 + 1] = keys.side_back;
    // Counts one record for each side a line names, which later sizes level_sides.
    // LoadUDMFSideDefs asserts that it fills exactly this many, so this rule and the binding in
    // BindSide must change together.
    total_level_sides += keys.side_back == -1 ? 1 : 2;

    ReserveLineExtrafloorSlots(*line);
    AddLineToBlockmap(line);
    udmf_line_alphas[index] = keys.alpha;
    pass.cur_line++;
}

// ---- Sidedef pass ---------------------------------------------------------------------

// The keys of one sidedef block, kept by block index until the lines bind them.
struct SidedefKeys
{
    int offset_x = 0, offset_y = 0;
    // A dash is the Doom name for no texture; FillSide looks it up like any other name.
    std::string top = "-", middle = "-", bottom = "-";
    int sector = 0;
    float scale_x[3] = {1.0f, 1.0f, 1.0f};  // top, middle, bottom
    float scale_y[3] = {1.0f, 1.0f, 1.0f};
    float part_offset_x[3] = {0, 0, 0};
    float part_offset_y[3] = {0, 0, 0};
};

struct SidedefPass
{
    // The index in this vector is the sidedef number that lines refer to, so blocks must stay in
    // text order and none may be dropped.
    std::vector<SidedefKeys> blocks;
};

void BeginSidedef(void *user)
{
    static_cast<SidedefPass *>(user)->blocks.emplace_back();
}

void ApplySidedefKey(void *user, uint32_t key, const TokenState &value)
{
    // The open block is the last one, added by BeginSidedef. Values go straight into it, which is
    // why this pass has no end callback.
    SidedefKeys &keys = static_cast<SidedefPass *>(user)->blocks.back();
    switch (key)
    {
        case UdmfNameHash("offsetx"): keys.offset_x = UdmfInteger(value); break;
        case UdmfNameHash("offsety"): keys.offset_y = UdmfInteger(value); break;
        case UdmfNameHash("texturetop"): keys.top = UdmfTextureName(value); break;
        case UdmfNameHash("texturemiddle"): keys.middle = UdmfTextureName(value); break;
        case UdmfNameHash("texturebottom"): keys.bottom = UdmfTextureName(value); break;
        case UdmfNameHash("sector"): keys.sector = UdmfInteger(value); break;
        case UdmfNameHash("scalex_top"): keys.scale_x[0] = UdmfNumber(value); break;
        case UdmfNameHash("scaley_top"): keys.scale_y[0] = UdmfNumber(value); break;
        case UdmfNameHash("scalex_mid"): keys.scale_x[1] = UdmfNumber(value); break;
        case UdmfNameHash("scaley_mid"): keys.scale_y[1] = UdmfNumber(value); break;
        case UdmfNameHash("scalex_bottom"): keys.scale_x[2] = UdmfNumber(value); break;
        case UdmfNameHash("scaley_bottom"): keys.scale_y[2] = UdmfNumber(value); break;
        case UdmfNameHash("offsetx_top"): keys.part_offset_x[0] = UdmfNumber(value); break;
        case UdmfNameHash("offsety_top"): keys.part_offset_y[0] = UdmfNumber(value); break;
        case UdmfNameHash("offsetx_mid"): keys.part_offset_x[1] = UdmfNumber(value); break;
        case UdmfNameHash("offsety_mid"): keys.part_offset_y[1] = UdmfNumber(value); break;
        case UdmfNameHash("offsetx_bottom"): keys.part_offset_x[2] = UdmfNumber(value); break;
        case UdmfNameHash("offsety_bottom"): keys.part_offset_y[2] = UdmfNumber(value); break;
        default: break;
    }
}

// Fills one side from a block: the shared values are built in the top part, copied to the other
// two, and then each part gets its own texture, scale and offset. The block index serves the error
// message only.
void FillSide(const SidedefKeys &keys, int block_index, side_t *side)
{
    surface_t &top = side->top;
    top.translucency = 1.0f;
    top.offset[0] = static_cast<float>(keys.offset_x);
    top.offset[1] = static_cast<float>(keys.offset_y);
    top.x_mat[0] = 1.0f;
    top.x_mat[1] = 0.0f;
    top.y_mat[0] = 0.0f;
    top.y_mat[1] = 1.0f;
    // The copies must be made before the loop below, so that all three parts start from the same
    // offset and unscaled axes.
    side->middle = top;
    side->bottom = top;

    // Runs only for blocks that a line uses, so a bad sector number in an unused block goes
    // unnoticed and does no harm to the sides.
    if (keys.sector < 0 || keys.sector >= total_level_sectors)
        ExitWithError("Bad WAD: level %s sidedef #%d has a bad sector number.\n", MapName(),
                      block_index);
    side->sector = &level_sectors[keys.sector];

    surface_t *const parts[3] = {&side->top, &side->middle, &side->bottom};
    const std::string *const names[3] = {&keys.top, &keys.middle, &keys.bottom};
    for (int i = 0; i < 3; i++)
    {
        surface_t &part = *parts[i];
        part.image = ImageLookup(names[i]->c_str(), kImageKindTexture);
        // The scales replace the two ones of the identity axes; the zeros stay, so the texture is
        // scaled but not turned.
        part.x_mat[0] = keys.scale_x[i];
        part.y_mat[1] = keys.scale_y[i];
        // The part's own offset is divided by its scale and added to the shared one, which is not
        // scaled: offsetx = 16, offsetx_top = 8 and scalex_top = 2 give 16 + 8 / 2 = 20.
        part.offset[0] += UdmfScaledOffset(keys.part_offset_x[i], keys.scale_x[i]);
        part.offset[1] += UdmfScaledOffset(keys.part_offset_y[i], keys.scale_y[i]);
        part.old_offset[0] = part.offset[0];
        part.old_offset[1] = part.offset[1];
        // In Boom maps a wall texture name may name a colour map instead, so the same name is
        // looked up there too.
        part.boom_colmap = colourmaps.FindByName(names[i]->c_str());
    }
}

// The middle texture of a two-sided line's side is offset by its mask offset instead.
void FinishLineSide(side_t *side, bool two_sided, float alpha)
{
    // Needs a side already filled by FillSide, which sets the image and offset used here. A middle
    // part without an image keeps its offset.
    if (two_sided && side->middle.image != nullptr)
    {
        // The vertical offset is moved, not copied, so it does not count twice: an offset of 24
        // leaves middle_mask_offset at 24 and both texture offsets at 0.
        side->middle_mask_offset = side->middle.offset[1];
        side->middle.offset[1] = side->middle.old_offset[1] = 0;
    }
    // Replaces the 1.0 from FillSide on all three parts, not just the middle one.
    side->top.translucency = side->middle.translucency = side->bottom.translucency = alpha;
}

// The side a line names, bound by the rule the node builder follows too (vxbsp.h).
int BindSide(int number, bool is_right, int block_count, int line_index)
{
    const BoundSide bound = BindLinedefSide(number, is_right, block_count);
    // An out-of-range number is not fatal: the line goes on with the sidedef that the binding
    // chose. The caller reads -1 as no side.
    if (bound.binding == kSideOutOfRange)
        PrintWarning(is_right ? "Bad WAD: level %s linedef #%d has bad RIGHT side.\n"
                              : "Bad WAD: level %s linedef #%d has bad LEFT side.\n",
                     MapName(), line_index);
    return bound.sidedef;
}
}  // namespace

// ---- The walk -------------------------------------------------------------------------

void WalkTextmap(const std::string &text, const UdmfPass &pass)
{
    Tokenizer lexer(text);
    // Two forms may stand at the top level, `name = value;` and `name { ... }`, and both begin
    // with an identifier.
    while (lexer.ReadToken())
    {
        if (lexer.current_.kind != kTokenIdentifier)
            StopMalformedText(lexer, ".");
        const uint32_t name = UdmfNameHash(lexer.current_.text.c_str());
        if (lexer.AcceptToken('='))
        {
            lexer.ReadToken();
            const TokenState value = lexer.current_;
            if (!lexer.AcceptToken(';'))
                StopMalformedText(lexer, ": missing ';'");
            if (pass.global_assignment != nullptr)
                pass.global_assignment(pass.user, value);
            continue;
        }
        if (!lexer.AcceptToken('{'))
            StopMalformedText(lexer, ": missing '{'");
        // Reports each block before it is read or skipped, so the count pass can count blocks
        // without reading any of them.
        if (pass.block_seen != nullptr)
            pass.block_seen(pass.user, name);
        // An own_block of 0 means that the pass reads no blocks, so it must not be compared as a
        // hash.
        if (pass.own_block != 0 && name == pass.own_block)
            ReadOwnBlock(lexer, pass);
        else
            SkipBlock(lexer);
    }
}

float UdmfNumber(const TokenState &value)
{
    return static_cast<float>(value.decimal);
}

int UdmfInteger(const TokenState &value)
{
    return value.number;
}

bool UdmfFlag(const TokenState &value)
{
    return value.boolean;
}

std::string UdmfTextureName(const TokenState &value)
{
    // A shorter name comes back whole, while LONGNAME01 becomes LONGNAME.
    return value.text.substr(0, 8);
}

float UdmfScaledOffset(float offset, float scale)
{
    // The nearly-zero test guards the division: an offset of 8 gives 4 at scale 2, stays 8 at
    // scale 0 and gives -4 at scale -2.
    return offset / (IsNearlyZero(scale) ? 1.0f : scale);
}

void CountUDMFBlocks()
{
    // Set before the walk because TakeNamespace does not run for a text without a global
    // assignment.
    udmf_foreign_namespace = true;
    UdmfPass pass;
    pass.global_assignment = TakeNamespace;
    pass.block_seen = CountBlock;
    WalkTextmap(udmf_text, pass);
}

void WalkTextmapBlocks(uint32_t block, void *user, void (*begin_block)(void *user),
                       void (*apply_key)(void *user, uint32_t key, const TokenState &value),
                       void (*end_block)(void *user))
{
    // The callbacks for global assignments and seen blocks stay null, so a later pass neither
    // counts the blocks again nor changes the namespace flag.
    UdmfPass pass;
    pass.own_block = block;
    pass.user = user;
    pass.begin_block = begin_block;
    pass.apply_key = apply_key;
    pass.end_block = end_block;
    WalkTextmap(udmf_text, pass);
}

void LoadUDMFVertexes()
{
    PrintDebug("LoadUDMFVertexes: parsing TEXTMAP\n");
    VertexPass state;
    WalkTextmapBlocks(kBlockVertex, &state, BeginVertex, ApplyVertexKey, EndVertex);
    KRI_ASSERT(state.cur_vertex == total_level_vertexes);
    // Needs the bounds of all vertexes, so it waits for the end of the walk; it must also come
    // before the linedef pass, which adds each line to the blockmap.
    GenerateBlockmap(state.min_x, state.min_y, state.max_x, state.max_y);
    AllocateThingBlockmaps();
    PrintDebug("LoadUDMFVertexes: finished parsing TEXTMAP\n");
}

void LoadUDMFLineDefs()
{
    PrintDebug("LoadUDMFLineDefs: parsing TEXTMAP\n");
    LinedefPass state;
    WalkTextmapBlocks(kBlockLinedef, &state, BeginLinedef, ApplyLinedefKey, EndLinedef);
    KRI_ASSERT(state.cur_line == total_level_lines);
    PrintDebug("LoadUDMFLineDefs: finished parsing TEXTMAP\n");
}

void LoadUDMFSideDefs()
{
    SidedefPass state;
    WalkTextmapBlocks(kBlockSidedef, &state, BeginSidedef, ApplySidedefKey, nullptr);
    const int block_count = static_cast<int>(state.blocks.size());
    // Must be checked before the binding: a line without a front side falls back to sidedef 0,
    // which needs at least one block to exist.
    if (block_count == 0 && total_level_lines > 0)
        ExitWithError("Bad WAD: level %s contains 0 sidedefs.\n", MapName());

    // Each side of a line is a copy of the block the line names, so blocks shared by several
    // lines or listed out of line order give every line its own sides.
    PrintDebug("LoadUDMFSideDefs: post-processing linedefs & sidedefs\n");
    KRI_ASSERT(temp_line_sides != nullptr);
    // Sized by the sides that lines use, not by block_count: three one-sided lines that share
    // block 0 get three records.
    level_sides = new side_t[total_level_sides]();
    side_t *sd = level_sides;
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t *const line = &level_lines[i];
        const int right = BindSide(temp_line_sides[i * 2], true, block_count, i);
        const int left = BindSide(temp_line_sides[i * 2 + 1], false, block_count, i);
        const float alpha = udmf_line_alphas[i];
        // The right number is used as an index just below, so -1 must not get through.
        KRI_ASSERT(right != -1);

        // Sides are laid out in line order, front before back, so a two-sided line owns two
        // neighbouring records.
        line->side[0] = sd;
        FillSide(state.blocks[right], right, sd);
        // Whether the line is two-sided is judged by the bound left side, not by the flag in
        // line->flags.
        FinishLineSide(sd, left != -1, alpha);
        line->front_sector = sd->sector;
        sd++;
        if (left != -1)
        {
            line->side[1] = sd;
            FillSide(state.blocks[left], left, sd);
            FinishLineSide(sd, true, alpha);
            line->back_sector = sd->sector;
            sd++;
        }
        KRI_ASSERT(sd <= level_sides + total_level_sides);
    }
    KRI_ASSERT(sd == level_sides + total_level_sides);
    delete[] udmf_line_alphas;
    udmf_line_alphas = nullptr;
    PrintDebug("LoadUDMFSideDefs: finished parsing TEXTMAP\n");
}

void ReadUDMFMap()
{
    CountUDMFBlocks();
    // As in a Doom-format map: without a sector nothing of the level can stand.
    if (total_level_sectors == 0)
        ExitWithError("Bad WAD: level %s contains 0 sectors.\n", MapName());
    // Records point into these arrays, as lines do to vertexes and sides to sectors, so the arrays
    // must not be moved or resized once the passes run.
    level_vertexes = new Vertex[total_level_vertexes]();
    level_sectors = new sector_t[total_level_sectors]();
    level_lines = new line_t[total_level_lines]();
    udmf_line_alphas = new float[total_level_lines]();
    // Left uninitialised, since EndLinedef writes both slots of each line before the sidedef pass
    // reads them.
    temp_line_sides = new int32_t[total_level_lines * 2];
    LoadUDMFVertexes();
    LoadUDMFSectors();
    LoadUDMFLineDefs();
    LoadUDMFSideDefs();
}
