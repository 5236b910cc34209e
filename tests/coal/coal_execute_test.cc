// The interpreter on small COAL programs: values computed by fixtures and read back through
// the global accessors, the string rules, the statement budget, the call depth and the
// locals stack, natives with their parameters and results, and every run-time error with
// its stack trace (in a death test, then three as processes of their own).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "coal_test_support.h"

namespace
{
using ::testing::HasSubstr;

// Compiles the text as "fix.coal" and runs its function main.
void RunMain(coal::CoalMachine &machine, const std::string &text)
{
    machine.CompileFile(text.c_str(), "fix.coal");
    machine.Execute(machine.FindFunction("main"));
}

struct ValueCase
{
    const char *body;  // of main, which sets the global r (a float) or t (a string)
    double number;
    const char *text;  // null for a float case
};

TEST_F(CoalTest, FixturesComputeTheirValues)
{
    const ValueCase cases[] = {
        {"r = fact(10)", 3628800, nullptr},
        {"r = -1 % 3", 2, nullptr},
        {"r = 7 % 2.5", 2, nullptr},
        {"r = 5.9 & 3.2", 1, nullptr},
        {"r = -1.5 & 7", 7, nullptr},
        {"r = 5 | 2.7", 7, nullptr},
        {"r = !'0 0 0'", 1, nullptr},
        {"r = !'0 0 1'", 0, nullptr},
        {"r = !\"\"", 1, nullptr},
        {"r = !\"a\"", 0, nullptr},
        {"r = 2 ^ 10", 1024, nullptr},
        {"r = '1 2 3' * '4 5 6'", 32, nullptr},
        {"var v : vector = '1 2 3' * 2; r = v.z", 6, nullptr},
        {"var v : vector = '2 4 6' / 2; r = v.y", 2, nullptr},
        {"r = (1 + 2) == 3", 1, nullptr},
        {"r = \"ab\" == \"a\" + \"b\"", 1, nullptr},
        {"r = \"ab\" != \"ab\"", 0, nullptr},
        {"r = 1 < 2 && 2 <= 2 && 3 > 2 && 3 >= 4", 0, nullptr},
        {"var i = 0; while (i < 5) i = i + 1; r = i", 5, nullptr},
        {"t = \"a\" + 3", 0, "a3"},
        {"t = \"a\" + 2.5", 0, "a2.500000"},
        {"t = \"a\" + -0.5", 0, "a-0.500000"},
        {"t = \"a\" + '1 2 3'", 0, "a'1 2 3'"},
        {"t = \"a\" + '0.5 1 2'", 0, "a'0.5000 1.0000 2.0000'"},
        {"t = \"\" + \"\"", 0, ""},
        {"t = greet(\"x\")", 0, "hello x"},
    };
    for (const ValueCase &c : cases)
    {
        MachinePointer machine = MakeRecordingMachine();
        RunMain(*machine,
                "var r\nvar t : string\n"
                "function fact(n) : float = { if (n <= 1) return 1; return n * fact(n - 1) }\n"
                "function greet(s : string) : string = { return \"hello \" + s }\n"
                "function main() =\n{\n" +
                    std::string(c.body) + "\n}\n");
        if (c.text == nullptr)
            EXPECT_DOUBLE_EQ(machine->GetFloat(nullptr, "r"), c.number) << c.body;
        else
            EXPECT_STREQ(machine->GetString(nullptr, "t"), c.text) << c.body;
        EXPECT_EQ(TakePrinted(), "") << c.body;
    }
}

// A text built with + and stored in a global is permanent; the next Execute empties the
// temporary strings and builds new ones over them.
TEST_F(CoalTest, StringsStoredInGlobalsSurviveTheNextExecute)
{
    RunMain(
        *machine_,
        "var kept : string\nvar moved : string\nvar scratch : string\n"
        "function build(s : string) : string = { return s + \"-built\" }\n"
        "function main() = { kept = \"abc\" + 1; var local : string = build(\"x\"); moved = local "
        "}\n"
        "function other() = { var a : string = \"zzzzzzzzzzzz\" + 2; var b : string = a + a; }\n");
    machine_->Execute(machine_->FindFunction("other"));
    EXPECT_STREQ(machine_->GetString(nullptr, "kept"), "abc1");
    EXPECT_STREQ(machine_->GetString(nullptr, "moved"), "x-built");
    EXPECT_STREQ(machine_->GetString(nullptr, "scratch"), "");
    machine_->SetString(nullptr, "scratch", "set by the host");
    EXPECT_STREQ(machine_->GetString(nullptr, "scratch"), "set by the host");
}

// ---- Natives ----------------------------------------------------------------------

std::vector<std::string> &NativeLog()
{
    static std::vector<std::string> log;
    return log;
}

// Logs its argument count and each parameter: "-" when absent, else the number or the text.
void LogParameters(coal::VM *vm, int argument_count)
{
    std::string line = std::to_string(argument_count) + ":";
    for (int i = 0; i < 3; i++)
    {
        const double *value = vm->AccessParam(i);
        char text[64];
        if (value == nullptr)
            std::snprintf(text, sizeof(text), " -");
        else
            std::snprintf(text, sizeof(text), " %g", value[0]);
        line += text;
    }
    NativeLog().push_back(line);
    vm->ReturnFloat(argument_count * 10);
}

void LogText(coal::VM *vm, int)
{
    const char *text = vm->AccessParamString(0);
    NativeLog().push_back(text != nullptr ? text : "(absent)");
    vm->ReturnString("returned text", 8);
}

void ReturnVector(coal::VM *vm, int)
{
    const double v[3] = {1, 2, 3};
    vm->ReturnVector(v);
}

TEST_F(CoalTest, NativesReadParametersAndSetResults)
{
    NativeLog().clear();
    machine_->AddNativeFunction("test.params", LogParameters);
    machine_->AddNativeFunction("text", LogText);
    machine_->AddNativeFunction("test.vec", ReturnVector);
    machine_->AddNativeFunction("number_as_text", LogText);
    RunMain(*machine_,
            "module test\n{\n"
            "function params(a, optional b, optional c) : float = native\n"
            "function vec() : vector = native\n}\n"
            "function text(s : string) : string = native\n"
            "function number_as_text(x) : string = native\n"
            "var r\nvar t : string\nvar v : vector\n"
            "function main() =\n{\n"
            "r = test.params(1) + test.params(1, 2) + test.params(1, 2, 3)\n"
            "test.params(1, -340282346638528859811704183484516925440)\n"
            "t = text(\"in\" + 5)\n"
            "v = test.vec()\n"
            "number_as_text(123456)\n"
            "number_as_text(-99999)\n"
            "}\n");
    // The count includes the optional parameters the call fills with the null marker.
    const std::vector<std::string> expected = {"3: 1 - -", "3: 1 2 -", "3: 1 2 3", "3: 1 - -",
                                               "in5",      "(absent)", "(absent)"};
    EXPECT_EQ(NativeLog(), expected);
    EXPECT_DOUBLE_EQ(machine_->GetFloat(nullptr, "r"), 90);
    EXPECT_STREQ(machine_->GetString(nullptr, "t"), "returned");
    EXPECT_DOUBLE_EQ(machine_->GetVectorY(nullptr, "v"), 2);
    EXPECT_DOUBLE_EQ(machine_->GetVector(nullptr, "v")[2], 3);
}

// An omitted optional vector takes its three slots, so the parameter after it is found.
TEST_F(CoalTest, AnOmittedOptionalVectorKeepsTheLaterParametersInPlace)
{
    NativeLog().clear();
    machine_->AddNativeFunction("params", LogParameters);
    RunMain(*machine_,
            "function params(a, optional v : vector, optional c) : float = native\n"
            "function main() = { params(7); params(7, '1 2 3', 9) }\n");
    const std::vector<std::string> expected = {"3: 7 - -", "3: 7 1 9"};
    EXPECT_EQ(NativeLog(), expected);
}

// ---- Functions and globals by name ------------------------------------------------

TEST_F(CoalTest, FindFunctionTakesTheLastDefinitionAndLooksIntoModules)
{
    machine_->CompileFile("module hud { function draw_all() = { } }\nfunction f() = { }\n",
                          "one.coal");
    const int first = machine_->FindFunction("draw_all");
    EXPECT_GT(first, 0);
    EXPECT_EQ(machine_->FindFunction("hud.draw_all"), 0);
    EXPECT_EQ(machine_->FindFunction("missing"), 0);
    machine_->CompileFile("module hud { function draw_all() = { } }\n", "two.coal");
    EXPECT_GT(machine_->FindFunction("draw_all"), first);
}

TEST_F(CoalTest, HostReadsAndWritesModuleGlobals)
{
    machine_->CompileFile(
        "module sys { var gametic }\nmodule player { var handler : vector }\n"
        "var plain = 4\n",
        "globals.coal");
    machine_->SetFloat("sys", "gametic", 12);
    EXPECT_DOUBLE_EQ(machine_->GetFloat("sys", "gametic"), 12);
    machine_->SetVector("player", "handler", 1, 2, 3);
    machine_->SetVectorZ("player", "handler", 9);
    EXPECT_DOUBLE_EQ(machine_->GetVectorX("player", "handler"), 1);
    EXPECT_DOUBLE_EQ(machine_->GetVectorZ("player", "handler"), 9);
    EXPECT_DOUBLE_EQ(machine_->GetFloat(nullptr, "plain"), 4);
    EXPECT_EQ(TakePrinted(), "");

    // A Set of something missing only says so.
    machine_->SetFloat("sys", "missing", 1);
    machine_->SetFloat("nomodule", "gametic", 1);
    machine_->SetVectorY(nullptr, "gametic", 1);
    EXPECT_EQ(TakePrinted(),
              "SetFloat failed: Could not find variable missing\n"
              "SetFloat failed: Could not find module nomodule\n"
              "SetVectorY failed: Could not find variable gametic\n");
    EXPECT_DOUBLE_EQ(machine_->GetFloat("sys", "gametic"), 12);
}

// ---- The statement budget, the call depth and the locals stack ----------------------

// How many statements an Execute of main runs, counted through the trace.
int CountedStatements(const std::string &text)
{
    MachinePointer machine = MakeRecordingMachine();
    machine->CompileFile(text.c_str(), "count.coal");
    machine->SetTrace(true);
    TakePrinted();
    machine->Execute(machine->FindFunction("main"));
    const std::string printed = TakePrinted();
    int lines = 0;
    for (char ch : printed)
        lines += ch == '\n';
    return lines;
}

// main with a loop of n rounds and then `padding` one-statement assignments.
std::string LoopProgram(int rounds, int padding)
{
    std::string text = "var x\nvar n = " + std::to_string(rounds) +
                       "\nfunction main() =\n{\nvar i = 0\nwhile (i < n) i = i + 1\n";
    for (int i = 0; i < padding; i++)
        text += "x = 1\n";
    return text + "}\n";
}

TEST_F(CoalTest, TheStatementBudgetEndsTheMillionthStatement)
{
    const int fixed = CountedStatements(LoopProgram(0, 0));
    const int per_round = CountedStatements(LoopProgram(1, 0)) - fixed;
    ASSERT_EQ(CountedStatements(LoopProgram(3, 2)), fixed + 3 * per_round + 2);
    const int rounds = (999999 - fixed) / per_round;
    const int padding = (999999 - fixed) % per_round;

    machine_->CompileFile(LoopProgram(rounds, padding).c_str(), "budget.coal");
    machine_->Execute(machine_->FindFunction("main"));  // 999,999 statements
    machine_->Execute(machine_->FindFunction("main"));  // and the same again
    EXPECT_EQ(TakePrinted(), "");

    EXPECT_EXIT(RunMain(*MakeRecordingMachine(), LoopProgram(rounds, padding + 1)),
                ::testing::ExitedWithCode(1), HasSubstr("runaway loop error"));
}

TEST_F(CoalTest, NinetyFiveActiveFunctionsWorkAndTheNinetySixthOverflows)
{
    const char *text =
        "var n\nvar deepest\n"
        "function down() = { if (n > 0) { n = n - 1; deepest = deepest + 1; down() } }\n";
    machine_->CompileFile(text, "depth.coal");
    machine_->SetFloat(nullptr, "n", 94);
    machine_->Execute(machine_->FindFunction("down"));
    EXPECT_DOUBLE_EQ(machine_->GetFloat(nullptr, "deepest"), 94);
    // The depth is back to 0: the same again works.
    machine_->SetFloat(nullptr, "n", 94);
    machine_->Execute(machine_->FindFunction("down"));
    EXPECT_EQ(TakePrinted(), "");

    EXPECT_EXIT(
        {
            MachinePointer deep = MakeRecordingMachine();
            deep->CompileFile(text, "depth.coal");
            deep->SetFloat(nullptr, "n", 95);
            deep->Execute(deep->FindFunction("down"));
        },
        ::testing::ExitedWithCode(1), HasSubstr("stack overflow"));
}

// ---- Run-time errors ----------------------------------------------------------------

void PrintToStandardError(const char *format, ...)
{
    va_list values;
    va_start(values, format);
    std::vfprintf(stderr, format, values);
    va_end(values);
}

void NothingNative(coal::VM *, int) {}

// Runs main (or the function named) of a fixture in a fresh machine that prints to stderr.
void RunFixtureToError(const std::string &text, const char *function = "main")
{
    MachinePointer machine = MakeRecordingMachine();
    machine->SetPrinter(PrintToStandardError);
    machine->AddNativeFunction("nothing", NothingNative);
    machine->AddNativeFunction("wide", NothingNative);
    machine->CompileFile(text.c_str(), "fix.coal");
    machine->Execute(machine->FindFunction(function));
}

struct RunErrorCase
{
    const char *name;
    std::string text;
    std::string printed;  // everything the printer receives
};

std::string RepeatedText(const std::string &text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; i++)
        repeated += text;
    return repeated;
}

// The trace of `count` active calls of one function, all at one line.
std::string SameLineTrace(const char *function, int line, int count)
{
    std::string trace = "Stack Trace:\n";
    for (int n = 1; n <= count; n++)
    {
        char entry[64];
        std::snprintf(entry, sizeof(entry), "%-2d %s() at fix.coal:%d\n", n, function, line);
        trace += entry;
    }
    return trace + "\n";
}

// Lines count from 1 at the first line of the text. The message and every line of the trace
// name the line that the running statement begins on: the failing one innermost, the call
// for every caller.
const std::vector<RunErrorCase> &RunErrors()
{
    static const std::vector<RunErrorCase> cases = {
        {"division",
         "var zero\nfunction inner() =\n{\nvar x = 1 / zero; x = 2\n}\n"
         "function main() =\n{\ninner(); zero = 1\n}\n",
         "COAL ERROR: Division by zero in inner() at fix.coal:4\nStack Trace:\n"
         "1  inner() at fix.coal:4\n2  main() at fix.coal:8\n\n"},
        {"negative zero",
         "var zero\nvar m = -1\nfunction main() =\n{\nvar x = 5 % (zero * m); x = 2\n}\n",
         "COAL ERROR: Division by zero in main() at fix.coal:5\nStack Trace:\n"
         "1  main() at fix.coal:5\n\n"},
        {"vector", "var zero\nfunction main() =\n{\nvar v : vector = '1 2 3' / zero; v.x = 1\n}\n",
         "COAL ERROR: Division by zero in main() at fix.coal:4\nStack Trace:\n"
         "1  main() at fix.coal:4\n\n"},
        {"assert", "var a\nfunction main() =\n{\nassert (a == 1)\na = 2\n}\n",
         "COAL ERROR: Assertion failed @ fix.coal:4 in main() at fix.coal:4\n\nStack Trace:\n"
         "1  main() at fix.coal:4\n\n"},
        {"null function", "var f : void()\nfunction main() =\n{\nf(); f = main\n}\n",
         "COAL ERROR: NULL function in main() at fix.coal:4\nStack Trace:\n"
         "1  main() at fix.coal:4\n\n"},
        // Statements over several lines, the last call on the text's last line, and a body on
        // the line after its if.
        {"nested calls",
         "var zero\n"
         "function divide(a, b) : float =\n{\n    if (a > 0)\n        return a /\n"
         "            b\n    return 0\n}\n"
         "function middle() : float =\n{\n    var r = 1\n    r = divide(r,\n        zero)\n"
         "    return r\n}\n"
         "function main() =\n{\n    middle() }",
         "COAL ERROR: Division by zero in divide() at fix.coal:5\nStack Trace:\n"
         "1  divide() at fix.coal:5\n2  middle() at fix.coal:12\n3  main() at fix.coal:18\n\n"},
        {"runaway loop", "var x\nfunction main() =\n{\nwhile (1) x = x + 1\nx = 0\n}\n",
         "COAL ERROR: runaway loop error in main() at fix.coal:4\nStack Trace:\n"
         "1  main() at fix.coal:4\n\n"},
        // The 96th active function is refused at the call: the trace holds the 95 that run.
        {"call stack", "var n\nfunction main() =\n{\n    n = n + 1\n    main()\n}\n",
         "COAL ERROR: stack overflow in main() at fix.coal:5\n" + SameLineTrace("main", 5, 95)},
        // A callee whose frame does not fit after its caller's is named with its size.
        {"callee frame",
         "var r\nfunction big() =\n{\nvar a\n" + RepeatedText("a = a + 1\n", 999) +
             "}\nfunction main() =\n{\nvar b\n" + RepeatedText("b = b + 1\n", 1099) + "big()\n}\n",
         "COAL ERROR: PR_ExecuteProgram: locals stack overflow entering big() of fix.coal:3 "
         "(1000 slots) in main() at fix.coal:2107\n\nStack Trace:\n1  main() at fix.coal:2107\n\n"},
        {"locals stack",
         "function wide(a : vector, b : vector, c : vector, d : vector, e : vector, f : vector,"
         " g : vector, h : vector, i : vector, j : vector, k : vector, l : vector, m : vector,"
         " n : vector, o : vector, p : vector) = native\n"
         "var level\n"
         "function main() =\n{\nvar v : vector = '1 1 1'\nvar w : vector = v + v\nlevel = level + "
         "1\n"
         "var a : vector; var b : vector; var c : vector; var d : vector; var e : vector\n"
         "var f : vector; var g : vector\n"
         "wide(v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, w)\nmain()\n}\n",
         ""},
    };
    return cases;
}

TEST(CoalRunErrorTest, EveryErrorPrintsItsTraceAndEndsTheProgram)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    for (const RunErrorCase &c : RunErrors())
    {
        const std::string expected =
            c.printed.empty() ? "PR_ExecuteProgram: locals stack overflow" : c.printed;
        EXPECT_EXIT(RunFixtureToError(c.text), ::testing::ExitedWithCode(1), HasSubstr(expected))
            << c.name;
    }
}

// A string grown inside one Execute fills the temporary area, whether it lives in a module
// variable (each step also copied into the permanent area) or in a local; strings kept
// across many Executes fill the permanent area. Each stops at its bound, long before the
// machine's memory, as an ordinary run-time error at the growing statement.
TEST(CoalRunErrorTest, StringsPastTheirBoundsStopWithOutOfStringMemory)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    const char *const grown[] = {
        "var s : string\nfunction main() =\n{\n    var i = 0\n    while (i < 20000)\n    {\n"
        "        s = s + \"0123456789\"\n        i = i + 1\n    }\n}\n",
        "function main() =\n{\n    var s : string\n    var i = 0\n    while (i < 20000)\n    {\n"
        "        s = s + \"0123456789\"\n        i = i + 1\n    }\n}\n",
    };
    for (const char *text : grown)
        EXPECT_EXIT(RunFixtureToError(text), ::testing::ExitedWithCode(1),
                    HasSubstr("COAL ERROR: out of string memory in main() at fix.coal:7\n"
                              "Stack Trace:\n1  main() at fix.coal:7\n\n"));

    // About 1.3 MB kept a call: the permanent area's bound ends it after some 200 calls.
    const char *kept =
        "var s : string\nvar calls\nfunction keep() =\n{\n    var t : string = \"0123456789\"\n"
        "    var i = 0\n    while (i < 17)\n    {\n        t = t + t\n        i = i + 1\n    }\n"
        "    calls = calls + 1\n    s = t\n}\n";
    EXPECT_EXIT(
        {
            MachinePointer machine = MakeRecordingMachine();
            machine->SetPrinter(PrintToStandardError);
            machine->CompileFile(kept, "fix.coal");
            const int keep = machine->FindFunction("keep");
            for (int call = 0; call < 1000; call++)
                machine->Execute(keep);
        },
        ::testing::ExitedWithCode(1),
        HasSubstr("COAL ERROR: out of string memory in keep() at fix.coal:13\n"));
}

TEST(CoalRunErrorTest, ExecuteRefusesWhatIsNoCompiledFunction)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    const std::string text = "function nothing() = native\nfunction main() = { }\n";
    EXPECT_EXIT(RunFixtureToError(text, "no such function"), ::testing::ExitedWithCode(1),
                HasSubstr("COAL ERROR: VM::Execute: NULL function\n"));
    // A native's index: its first statement is no address.
    EXPECT_EXIT(RunFixtureToError(text, "nothing"), ::testing::ExitedWithCode(1),
                HasSubstr("COAL ERROR: VM::Execute: NULL function\n"));
    EXPECT_EXIT(
        {
            MachinePointer machine = MakeRecordingMachine();
            machine->SetPrinter(PrintToStandardError);
            machine->CompileFile("var r\n", "fix.coal");
            machine->GetFloat(nullptr, "missing");
        },
        ::testing::ExitedWithCode(1),
        HasSubstr("COAL ERROR: GetFloat failed: Could not find variable missing\n"));
    EXPECT_EXIT(
        {
            MachinePointer machine = MakeRecordingMachine();
            machine->SetPrinter(PrintToStandardError);
            machine->GetString("hud", "name");
        },
        ::testing::ExitedWithCode(1),
        HasSubstr("COAL ERROR: GetString failed: Could not find module hud\n"));
}

// A native reading a parameter past its count is a run-time error.
void ReadsTooFar(coal::VM *vm, int)
{
    vm->AccessParam(1);
}

TEST(CoalRunErrorTest, ANativeReadingPastItsParametersStops)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    EXPECT_EXIT(
        {
            MachinePointer machine = MakeRecordingMachine();
            machine->SetPrinter(PrintToStandardError);
            machine->AddNativeFunction("far", ReadsTooFar);
            machine->CompileFile("function far(a) = native\nfunction main() =\n{\nfar(1)\n}\n",
                                 "fix.coal");
            machine->Execute(machine->FindFunction("main"));
        },
        ::testing::ExitedWithCode(1),
        HasSubstr("COAL ERROR: PR_Parameter: p=1 out of range in main() at fix.coal:4\n\n"
                  "Stack Trace:\n1  far() at fix.coal:4\n2  main() at fix.coal:4\n\n"));
}

TEST_F(CoalTest, TheTracePrintsEveryStatementBeforeItRuns)
{
    machine_->CompileFile("var r\nfunction main() = { r = 1 }\n", "trace.coal");
    machine_->SetTrace(true);
    TakePrinted();
    machine_->Execute(machine_->FindFunction("main"));
    const std::string trace = TakePrinted();
    EXPECT_THAT(trace, HasSubstr(": NULL"));
    EXPECT_THAT(trace, HasSubstr(": MOVE_F"));
    EXPECT_THAT(trace, HasSubstr(": RET"));
}

// Three errors as processes of their own: status 1, never a signal.
TEST(CoalRunErrorTest, ThreeErrorsEndTheProcessWithStatusOne)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    const std::vector<RunErrorCase> &cases = RunErrors();
    for (size_t i = 0; i < 3; i++)
    {
        const CoalProcessResult result = RunCoalCompileProcess(cases[i].text, "-run main");
        const int status = result.status;
        const std::string &output = result.output;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << output;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_THAT(output, HasSubstr("COAL ERROR: ")) << cases[i].name;
        EXPECT_THAT(output, HasSubstr("Stack Trace:\n1  ")) << cases[i].name;
    }
}
}  // namespace
