// The COAL compiler on files, as a process of its own: compiles each file in turn into one
// VM, as the program compiles its script texts. A compile error ends the process with status
// 1 and "file:line: message" on the standard error.
//
// Usage: coal_compile [-listing] [-native NAME]... FILE... [-run FUNCTION]...
//   -listing        prints every function's listing on the standard output
//   -native NAME    registers a native that does nothing, so declarations of NAME compile
//   -run FUNCTION   executes the function of that name after the files before it compiled
//                   (a run-time error ends the process as a compile error does)

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "coal/coal_vm.h"
#include "kri/file.h"
#include "kri/filesystem.h"

namespace
{
void PrintToStandardOutput(const char *format, ...)
{
    va_list values;
    va_start(values, format);
    std::vprintf(format, values);
    va_end(values);
}

void DoNothing(coal::VM *, int) {}

}  // namespace

int main(int argc, char **argv)
{
    coal::VM *vm = coal::CreateVM();
    vm->SetPrinter(PrintToStandardOutput);
    int files = 0;
    for (int i = 1; i < argc; i++)
    {
        if (std::strcmp(argv[i], "-listing") == 0)
        {
            vm->SetAsmDump(true);
            continue;
        }
        if (std::strcmp(argv[i], "-native") == 0 && i + 1 < argc)
        {
            vm->AddNativeFunction(argv[++i], DoNothing);
            continue;
        }
        if (std::strcmp(argv[i], "-run") == 0 && i + 1 < argc)
        {
            vm->Execute(vm->FindFunction(argv[++i]));
            continue;
        }
        const std::unique_ptr<File> file(OpenFileObject(argv[i], kFileAccessRead));
        if (file == nullptr)
        {
            std::fprintf(stderr, "coal_compile: cannot read %s\n", argv[i]);
            return 2;
        }
        vm->CompileFile(file->LoadAsString().c_str(), argv[i]);
        files++;
    }
    if (files == 0)
    {
        std::fprintf(
            stderr,
            "usage: coal_compile [-listing] [-native NAME]... FILE... [-run FUNCTION]...\n");
        return 2;
    }
    coal::DeleteVM(vm);
    return 0;
}
