// Level loading for the node builder: the subset of a UDMF TEXTMAP that the BSP needs.
//
// Three passes over the whole text: vertices and sectors, then sidedefs, then linedefs, so
// that every number a block names refers to records that already exist. Every block is
// parsed in every pass (its syntax is checked even when its contents are not used).

#include <string>

#include "kri/string_utilities.h"
#include "kri/tokenizer.h"
#include "vxbsp/bsp_level.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_wad.h"
#include "vxbsp/vxbsp.h"

namespace vxbsp
{
namespace
{
// 32-bit FNV-1 over the name with a to z folded to upper case: keys and block names are
// matched by this hash.
constexpr uint32_t NameHash(const char *name)
{
    uint32_t hash = 0x811C9DC5u;
    for (; *name != 0; name++)
    {
        const char c =
            (*name >= 'a' && *name <= 'z') ? static_cast<char>(*name - 'a' + 'A') : *name;
        hash = (hash * 16777619u) ^ static_cast<uint8_t>(c);
    }
    return hash;
}

enum UDMFBlockKind
{
    kBlockIgnored,
    kBlockVertex,
    kBlockSector,
    kBlockSidedef,
    kBlockLinedef,
};

// The blocks each pass takes; all others are read and ignored.
UDMFBlockKind BlockKindForPass(const std::string &name, int pass)
{
    const uint32_t hash = NameHash(name.c_str());
    if (pass == 1 && hash == NameHash("vertex"))
        return kBlockVertex;
    if (pass == 1 && hash == NameHash("sector"))
        return kBlockSector;
    if (pass == 2 && hash == NameHash("sidedef"))
        return kBlockSidedef;
    if (pass == 3 && hash == NameHash("linedef"))
        return kBlockLinedef;
    return kBlockIgnored;
}

// The record a block fills while its keys are read.
struct BlockRecord
{
    BuilderVertex *vertex = nullptr;
    BuilderSidedef *sidedef = nullptr;
    BuilderLinedef *linedef = nullptr;
    int side_front = kNoSideNumber;
    int side_back = kNoSideNumber;
};

// A fault of the text at a line: the message, then a line that names the level and that line
// of its TEXTMAP, as the level loader's own UDMF reader gives them.
void ReportTextFaultAt(int line, const std::string &message)
{
    ReportLevelProblem("%sThe TEXTMAP of level %s, line %d.\n", message.c_str(),
                       current_level_name.c_str(), line);
}

// A fault met by the walk at its current token. A text that ends inside a block or a
// statement is cut short, and the line is the last one it has.
void ReportTextFault(const Tokenizer &lexer, const char *message)
{
    if (lexer.current_.kind != kTokenNone)
        return ReportTextFaultAt(lexer.current_.line, message);
    ReportLevelProblem("%sThe TEXTMAP of level %s is cut short: it ends at line %d.\n", message,
                       current_level_name.c_str(), lexer.previous_.line);
}

double NumberValue(const TokenState &token)
{
    return (token.kind == kTokenIntegerConstant || token.kind == kTokenFloatConstant)
               ? token.decimal
               : 0.0;
}

void ApplyKey(const BlockRecord &record, UDMFBlockKind kind, uint32_t key, const TokenState &value,
              BlockRecord *sides)
{
    switch (kind)
    {
        case kBlockVertex:
            if (key == NameHash("x"))
                record.vertex->x_ = NumberValue(value);
            else if (key == NameHash("y"))
                record.vertex->y_ = NumberValue(value);
            break;
        case kBlockSidedef:
            if (key == NameHash("sector"))
            {
                if (value.number < 0 || value.number >= static_cast<int>(builder_sectors.size()))
                    return ReportTextFaultAt(
                        value.line, FormatText("VXBSP: illegal sector number #%d\n", value.number));
                record.sidedef->sector_ = builder_sectors[value.number];
            }
            break;
        case kBlockLinedef:
            if (key == NameHash("v1") || key == NameHash("v2"))
            {
                if (value.number < 0 || value.number >= static_cast<int>(builder_vertices.size()))
                    return ReportTextFaultAt(value.line,
                                             FormatText("VXBSP: illegal vertex number #%zu\n",
                                                        static_cast<size_t>(value.number)));
                BuilderVertex *vertex = builder_vertices[value.number];
                if (key == NameHash("v1"))
                    record.linedef->start_ = vertex;
                else
                    record.linedef->end_ = vertex;
            }
            else if (key == NameHash("sidefront"))
                sides->side_front = value.number;
            else if (key == NameHash("sideback"))
                sides->side_back = value.number;
            else if (key == NameHash("special"))
                record.linedef->type_ = value.number;
            else if (key == NameHash("twosided"))
                record.linedef->two_sided_ = value.boolean;
            break;
        default:
            break;
    }
}

// The line of the text is that of the block's closing brace.
void FinishLinedefBlock(BuilderLinedef *line, const BlockRecord &sides, int text_line)
{
    if (line->start_ == nullptr || line->end_ == nullptr)
        return ReportTextFaultAt(
            text_line, FormatText("VXBSP: Linedef #%d is missing a vertex!\n", line->index_));
    line->right_ = BindBuilderSidedef(sides.side_front, true);
    line->left_ = BindBuilderSidedef(sides.side_back, false);
    FinishBuilderLinedef(line);
}

void ParseUDMFBlock(Tokenizer &lexer, UDMFBlockKind kind)
{
    BlockRecord record;
    switch (kind)
    {
        case kBlockVertex:
            record.vertex = AddBuilderVertex();
            break;
        case kBlockSector:
            AddBuilderSector();
            break;
        case kBlockSidedef:
            record.sidedef = AddBuilderSidedef();
            break;
        case kBlockLinedef:
            record.linedef = AddBuilderLinedef();
            break;
        default:
            break;
    }

    while (!HasLevelProblem() && !lexer.AcceptToken('}'))
    {
        if (!lexer.ReadToken())
            return ReportTextFault(lexer, "VXBSP: Malformed TEXTMAP lump: unclosed block\n");
        if (lexer.current_.kind != kTokenIdentifier)
            return ReportTextFault(lexer, "VXBSP: Malformed TEXTMAP lump: missing key\n");
        const uint32_t key = NameHash(lexer.current_.text.c_str());
        if (!lexer.AcceptToken('='))
            return ReportTextFault(lexer, "VXBSP: Malformed TEXTMAP lump: missing '='\n");
        if (!lexer.ReadToken() || lexer.current_.kind == CharacterTokenKind('}'))
            return ReportTextFault(lexer, "VXBSP: Malformed TEXTMAP lump: missing value\n");
        const TokenState value = lexer.current_;
        if (!lexer.AcceptToken(';'))
            return ReportTextFault(lexer, "VXBSP: Malformed TEXTMAP lump: missing ';'\n");
        ApplyKey(record, kind, key, value, &record);
    }

    if (kind == kBlockLinedef && !HasLevelProblem())
        FinishLinedefBlock(record.linedef, record, lexer.current_.line);
}

void ParseUDMFPass(const std::string &text, int pass)
{
    Tokenizer lexer(text);
    while (!HasLevelProblem() && lexer.ReadToken())
    {
        if (lexer.current_.kind != kTokenIdentifier)
            return ReportTextFault(lexer, "VXBSP: Malformed TEXTMAP lump.\n");
        const std::string identifier = lexer.current_.text;

        if (lexer.AcceptToken('='))
        {
            // A global assignment such as the namespace; its value is not needed.
            lexer.ReadToken();
            if (!lexer.AcceptToken(';'))
                return ReportTextFault(lexer, "VXBSP: Malformed TEXTMAP lump: missing ';'\n");
            continue;
        }
        if (!lexer.AcceptToken('{'))
            return ReportTextFault(lexer, "VXBSP: Malformed TEXTMAP lump: missing '{'\n");
        ParseUDMFBlock(lexer, BlockKindForPass(identifier, pass));
    }
}
}  // namespace

void LoadUDMFLevel()
{
    WadLump *lump = FindCurrentLevelLump("TEXTMAP");
    if (lump == nullptr || !lump->SeekData(0))
        return ReportLevelProblem("VXBSP: Error finding TEXTMAP lump.\n");
    // A length beyond the file is a broken directory, not a reason to allocate it.
    if (lump->Length() > cur_wad->TotalSize())
        return ReportLevelProblem("VXBSP: Error reading TEXTMAP lump.\n");
    std::string text(static_cast<size_t>(lump->Length() > 0 ? lump->Length() : 0), '\0');
    if (!text.empty() && !lump->ReadData(&text[0], lump->Length()))
        return ReportLevelProblem("VXBSP: Error reading TEXTMAP lump.\n");

    for (int pass = 1; pass <= 3 && !HasLevelProblem(); pass++)
        ParseUDMFPass(text, pass);
    map_vertex_count = static_cast<int>(builder_vertices.size());
}

}  // namespace vxbsp
