// Fuzz target: a COAL text compiled after the shipped API script "coal_api.mq" into a fresh
// VM for every input, then every function the text defined executed in turn. The API's
// natives are registered as recording stand-ins that read each declared parameter (a
// one-double parameter both as a number and as a text, since an add-on may declare any
// type) and leave a result of the declared size. A run-time error ends the input through
// the fatal path, which returns here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "coal/coal_machine.h"
#include "fuzz_support.h"
#include "kri/file.h"
#include "kri/filesystem.h"

namespace
{
double recorded = 0;

void RecordingNative(coal::VM *vm, int)
{
    coal::CoalMachine *machine = static_cast<coal::CoalMachine *>(vm);
    const coal::FunctionRecord &record = machine->Functions()[machine->RunningFunction()];
    for (int i = 0; i < record.parameter_count; i++)
    {
        const double *value = vm->AccessParam(i);
        if (value == nullptr)
            continue;
        recorded += value[0];
        if (record.parameter_sizes[i] == 3)
            recorded += value[1] + value[2];
        else if (const char *text = vm->AccessParamString(i))
            recorded += text[0];
    }
    if (record.return_size == 3)
    {
        const double vector[3] = {1, 2, 3};
        vm->ReturnVector(vector);
    }
    else if (record.return_size == 1)
        vm->ReturnString("fuzz", -1);
}

void IgnorePrinted(const char *, ...) {}

std::string ReadApiText()
{
    const std::string path = std::string(MORV_SOURCE_DIR) + "/morv_defs/coal_api.mq";
    const std::unique_ptr<File> file(OpenFileObject(path, kFileAccessRead));
    return file != nullptr ? file->LoadAsString() : std::string();
}

// The natives the API declares, read from a VM that has compiled it with stand-ins for all:
// every native declaration's record, by module and name.
struct DeleteMachine
{
    void operator()(coal::CoalMachine *machine) const { coal::DeleteVM(machine); }
};
using MachinePointer = std::unique_ptr<coal::CoalMachine, DeleteMachine>;

const char *const kApiModules[] = {"sys", "math", "strings", "hud", "player", "mapobject"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string api_text = ReadApiText();
    const std::string text(reinterpret_cast<const char *>(data), size);

    MachinePointer machine(static_cast<coal::CoalMachine *>(coal::CreateVM()));
    machine->SetPrinter(IgnorePrinted);
    // Every "function NAME(" of the API names a native in one of its modules: registering a
    // name in each module covers them (the extra names bind nothing).
    size_t position = 0;
    while ((position = api_text.find("function ", position)) != std::string::npos)
    {
        position += 9;
        const std::string name = api_text.substr(position, api_text.find('(', position) - position);
        for (const char *module : kApiModules)
            machine->AddNativeFunction((std::string(module) + "." + name).c_str(), RecordingNative);
    }
    RunReader(
        [&]
        {
            machine->CompileFile(api_text.c_str(), "coal_api.mq");
            const size_t first = machine->Functions().size();
            machine->CompileFile(text.c_str(), "fuzz.coal");
            machine->SetTrace((size & 3) == 3);
            for (size_t f = first; f < machine->Functions().size(); f++)
            {
                if (machine->Functions()[f].first_statement > 0)
                    machine->Execute(static_cast<int>(f));
            }
        });
    return 0;
}
