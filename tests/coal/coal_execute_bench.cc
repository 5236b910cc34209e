// The COAL interpreter's speed: a counting loop and a recursive function, each executed
// ROUNDS times in a fresh VM; prints the median statements per second of each (the
// statements of one run counted once through the trace). Used by bench/coal.
//
// Usage: coal_execute_bench [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coal/coal_machine.h"

namespace
{
// Written by CountLines and reset by CountStatements; a plain global because the printer callback
// carries no context argument.
long counted_lines = 0;

// Counts calls whose format holds a newline, not the newlines themselves, and formats nothing, so
// one trace line adds one however many pieces it is printed in.
void CountLines(const char *format, ...)
{
    if (std::strchr(format, '\n') != nullptr)
        counted_lines++;
}

void IgnorePrinted(const char *, ...) {}

struct DeleteMachine
{
    // Machines come from CreateVM, so they go back through DeleteVM rather than a plain delete.
    void operator()(coal::CoalMachine *machine) const { coal::DeleteVM(machine); }
};
using MachinePointer = std::unique_ptr<coal::CoalMachine, DeleteMachine>;

struct Workload
{
    const char *name;
    const char *text;
};

// Each main must finish within the interpreter's budget, which stops an Execute at its millionth
// statement, and within 95 active functions. fib(19) makes 13529 calls but nests only 20 deep,
// main included.
const Workload kWorkloads[] = {
    {"loop",
     "var total\nfunction main() =\n{\n    var i = 0\n    while (i < 100000)\n    {\n"
     "        total = total + i * 2\n        i = i + 1\n    }\n}\n"},
    {"recursion",
     "var total\nfunction fib(n) : float = { if (n < 2) return n; return fib(n - 1) + fib(n - 2) "
     "}\n"
     "function main() = { total = fib(19) }\n"},
};

MachinePointer Compile(const Workload &workload, coal::PrintFunction printer)
{
    MachinePointer machine(static_cast<coal::CoalMachine *>(coal::CreateVM()));
    machine->SetPrinter(printer);
    machine->CompileFile(workload.text, workload.name);
    return machine;
}

long CountStatements(const Workload &workload)
{
    MachinePointer machine = Compile(workload, CountLines);
    machine->SetTrace(true);
    // Cleared after compiling and switching the trace on, so that only lines printed during
    // Execute count.
    counted_lines = 0;
    machine->Execute(machine->FindFunction("main"));
    return counted_lines;
}
}  // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    for (const Workload &workload : kWorkloads)
    {
        const long statements = CountStatements(workload);
        std::vector<double> seconds;
        for (int round = 0; round < rounds; round++)
        {
            // A fresh machine per round starts with total unset by earlier rounds; compiling and
            // the name lookup stay outside the timed span.
            MachinePointer machine = Compile(workload, IgnorePrinted);
            const int main_function = machine->FindFunction("main");
            const auto start = std::chrono::steady_clock::now();
            machine->Execute(main_function);
            const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
            seconds.push_back(taken.count());
        }
        std::sort(seconds.begin(), seconds.end());
        // With 9 rounds this is index 4, the fifth fastest; an even count takes the slower of the
        // middle two.
        const double median = seconds[seconds.size() / 2];
        std::printf("%s_statements %ld\n", workload.name, statements);
        std::printf("%s_statements_per_second %.0f\n", workload.name, statements / median);
    }
    return 0;
}
