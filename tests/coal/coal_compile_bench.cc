// The COAL compiler's speed: the shipped API script and a generated script of 5,000 lines,
// each compiled into a fresh VM holding the engine's natives (as start-up makes it), ROUNDS
// times; prints the median time of each and the
// statements the generated script emits per millisecond (used by bench/coal_compile).
//
// Usage: coal_compile_bench [ROUNDS] [API_SCRIPT]

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "coal/coal_machine.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "morv/script/coal_core.h"
#include "morv/script/coal_hud.h"
#include "morv/script/coal_player.h"

namespace
{
constexpr int kGeneratedLines = 5000;

void IgnorePrinted(const char *, ...) {}

std::string ReadWholeFile(const char *path)
{
    const std::unique_ptr<File> file(OpenFileObject(path, kFileAccessRead));
    if (file == nullptr)
    {
        std::fprintf(stderr, "coal_compile_bench: cannot read %s\n", path);
        std::exit(2);
    }
    return file->LoadAsString();
}

// A HUD-like script: a module of state, then functions with every statement form, each
// calling the one before it, padded with comment lines to exactly 5,000 lines.
std::string GenerateScript()
{
    std::vector<std::string> lines = {
        "module gen",
        "{",
        "    var counter = 0",
        "    var label : string = \"gen\"",
        "    var where : vector = '1 2 3'",
        "}",
        "function step_0(a, optional b) : float = { return a }",
    };
    for (int n = 1; lines.size() + 14 <= kGeneratedLines; n++)
    {
        const std::string number = std::to_string(n);
        const std::string previous = std::to_string(n - 1);
        const std::vector<std::string> body = {
            "// step " + number + ": arithmetic, strings, vectors and every loop",
            "function step_" + number + "(a, optional b) : float =",
            "{",
            "    var total = a * " + number + ".5 + gen.counter",
            "    var v : vector = gen.where * 2 + '0.5 0.25 " + number + "'",
            "    if (total > 10 && b || a == " + number + ") total = total - 1",
            "    else total = total + v.x",
            "    while (total < 100) total = total * 2 + (a & 3)",
            "    var i",
            "    for (i = 1, " + number + " % 7) total = total + i",
            "    repeat total = total - 1; until (total < 50)",
            "    gen.label = \"step \" + total",
            "    return step_" + previous + "(total, b)",
            "}",
        };
        lines.insert(lines.end(), body.begin(), body.end());
    }
    while (lines.size() < kGeneratedLines)
        lines.push_back("// padding");
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

struct Measurement
{
    double milliseconds;
    int statements;
};

Measurement CompileOnce(const std::string &text, const char *name)
{
    const auto start = std::chrono::steady_clock::now();
    coal::VM *vm = coal::CreateVM();
    coal::CoalMachine *machine = static_cast<coal::CoalMachine *>(vm);
    machine->SetPrinter(IgnorePrinted);
    // The API declares the engine's natives, and a declaration compiles only against a
    // registered native.
    RegisterCOALCoreNatives(vm);
    RegisterCOALHudNatives(vm);
    RegisterCOALPlayerNatives(vm);
    if (!machine->CompileFile(text.c_str(), name))
    {
        std::fprintf(stderr, "coal_compile_bench: %s does not compile\n", name);
        std::exit(2);
    }
    const auto end = std::chrono::steady_clock::now();
    // Statement 0 is reserved; every other 16 bytes are one emitted statement.
    const int statements = machine->Instructions().UsedBytes() / 16 - 1;
    coal::DeleteVM(vm);
    return {std::chrono::duration<double, std::milli>(end - start).count(), statements};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}  // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string api_path =
        argc > 2 ? argv[2] : std::string(MORV_SOURCE_DIR) + "/morv_defs/coal_api.mq";
    const std::string api = ReadWholeFile(api_path.c_str());
    const std::string generated = GenerateScript();

    std::vector<double> api_times;
    std::vector<double> generated_times;
    int api_statements = 0;
    int generated_statements = 0;
    // Interleaved, so that both see the same state of the machine.
    for (int round = 0; round < rounds; round++)
    {
        const Measurement a = CompileOnce(api, "coal_api.mq");
        const Measurement g = CompileOnce(generated, "generated.coal");
        api_times.push_back(a.milliseconds);
        generated_times.push_back(g.milliseconds);
        api_statements = a.statements;
        generated_statements = g.statements;
    }
    const double api_median = Median(api_times);
    const double generated_median = Median(generated_times);
    std::printf("coal_api.mq (%zu bytes): %.4f ms, %d statements (median of %d)\n", api.size(),
                api_median, api_statements, rounds);
    std::printf("generated script (%d lines, %zu bytes): %.3f ms, %d statements (median of %d)\n",
                kGeneratedLines, generated.size(), generated_median, generated_statements, rounds);
    std::printf("statements per millisecond: %.0f\n", generated_statements / generated_median);
    std::printf("api_ms %.6f\n", api_median);
    std::printf("generated_ms %.6f\n", generated_median);
    return 0;
}
