// Fuzz target: a COAL text compiled as the program compiles its HUD scripts, after the
// shipped API script "coal_api.mq", into a fresh VM for every input. The natives the API
// declares are registered first as stand-ins that count their calls, found by reading the
// API's declarations with the COAL lexer: "function NAME(...) ... = native", inside
// "module M { }" as "M.NAME".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coal/coal_lexer.h"
#include "coal/coal_vm.h"
#include "fuzz_support.h"
#include "kri/file.h"
#include "kri/filesystem.h"

namespace
{
int native_calls = 0;

void CountingNative(coal::VM *, int)
{
    native_calls++;
}

void IgnorePrinted(const char *, ...) {}

std::string ReadApiText()
{
    const std::string path = std::string(MORV_SOURCE_DIR) + "/morv_defs/coal_api.mq";
    const std::unique_ptr<File> file(OpenFileObject(path, kFileAccessRead));
    return file != nullptr ? file->LoadAsString() : std::string();
}

// The full names of the natives the API declares.
std::vector<std::string> DeclaredNatives(const std::string &text)
{
    std::vector<std::string> names;
    coal::Lexer lexer;
    lexer.Start(text.c_str(), "coal_api.mq");
    std::string module_name;
    std::string function_name;
    int depth = 0;
    bool after_function = false;
    bool after_module = false;
    std::string previous;
    for (lexer.Lex(); lexer.token_kind != coal::kTokenEndOfText; lexer.Lex())
    {
        const std::string token = lexer.token_text;
        if (after_module && lexer.token_kind == coal::kTokenName)
            module_name = token;
        else if (after_function && lexer.token_kind == coal::kTokenName)
            function_name = token;
        else if (lexer.Is("{"))
            depth++;
        else if (lexer.Is("}") && --depth == 0)
            module_name.clear();
        else if (lexer.Is("native") && previous == "=" && !function_name.empty())
            names.push_back(module_name.empty() ? function_name
                                                : module_name + "." + function_name);
        after_module = lexer.Is("module");
        after_function = lexer.Is("function");
        previous = lexer.token_kind == coal::kTokenImmediate ? "" : token;
    }
    return names;
}

struct DeleteVm
{
    void operator()(coal::VM *vm) const { coal::DeleteVM(vm); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string api_text = ReadApiText();
    static const std::vector<std::string> natives = DeclaredNatives(api_text);
    const std::string text(reinterpret_cast<const char *>(data), size);

    std::unique_ptr<coal::VM, DeleteVm> vm(coal::CreateVM());
    vm->SetPrinter(IgnorePrinted);
    for (const std::string &name : natives)
        vm->AddNativeFunction(name.c_str(), CountingNative);
    RunReader(
        [&]
        {
            vm->CompileFile(api_text.c_str(), "coal_api.mq");
            vm->SetAsmDump((size & 1) != 0);  // the listings read every statement back
            vm->CompileFile(text.c_str(), "fuzz.coal");
            vm->ShowStats();
        });
    return 0;
}
