// Every compile error, each from a bad snippet: the program stops with status 1 and
// "source:line: message", the line being that of the token the compiler looks at when it
// finds the fault (its one token of look-ahead). Three of them also through the compiler
// as a process of its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "coal_test_support.h"

namespace
{
using ::testing::HasSubstr;

// One bad script and the report it must cause. The tables below hold these, and both the
// in-process checks and the separate-process test compare against them.
struct ErrorCase
{
    std::string text;
    std::string message;  // after "bad.coal:"
};

// Joins `count` copies of the text with nothing between them: Repeated("g(", 3) gives "g(g(g(". A
// count of 0 or less gives an empty string, which FunctionOfSlots relies on for a single slot.
std::string Repeated(const char *text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; i++)
        repeated += text;
    return repeated;
}

// Builds a comma-separated parameter list with names numbered from 0, so that no two are the same
// and the redeclaration error cannot come first. Parameters(3, "a") gives "a0, a1, a2"; with the
// prefix "float a" it gives "float a0, float a1, float a2", the form a function type takes. A
// count of 17 is one above the limit of 16.
std::string Parameters(int count, const char *prefix)
{
    std::string list;
    // The prefix is turned into a std::string because two plain C strings cannot be joined with +.
    for (int i = 0; i < count; i++)
        list += (i > 0 ? ", " : "") + std::string(prefix) + std::to_string(i);
    return list;
}

const std::vector<ErrorCase> &DefinitionErrors()
{
    static const std::vector<ErrorCase> cases = {
        {"var s : string = \"abc\n\"", "1: unfinished string\n"},
        {"var s : string = \"\\\x7f\"", "1: bad escape in string\n"},
        {"var s : string = \"a\\tb\"", "1: unknown escape char: t\n"},
        {"var v : vector = '1 2'", "1: bad vector\n"},
        {"var v : vector = '1", "1: bad vector\n"},
        {"var x = 1 @", "1: unknown punctuation: @\n"},
        {"var 5", "1: expected identifier, got 5\n"},
        {"var " + std::string(63, 'a'), "1: identifier too long\n"},
        {"var x = 1\nvar " + std::string(3000, 'a'), "2: token too long\n"},
        {"var s : string = \"" + std::string(3000, 'a') + "\"", "1: token too long\n"},
        {"function f) = {}", "1: expected ( got )\n"},
        {"function f() {}", "1: expected = got {\n"},
        {"function f() = native x", "1: no such native function: f\n"},
        {"var x = 1 2", "1: expected ; got 2\n"},
        {"var x : int", "1: unknown type: int\n"},
        {"var x\nvar x : string", "2: type mismatch on redeclaration of x\n"},
        {"var m\nmodule m { }", "2: type mismatch on redeclaration of m\n"},
        {"function f() = {}\nfunction f(a) = {}", "2: type mismatch on redeclaration of f\n"},
        {"x = 1", "1: expected global definition, got x\n"},
        {";", "1: expected global definition, got ;\n"},
        {"module a\n{\nmodule b { }\n}", "3: modules cannot contain other modules\n"},
        {"module a\n{\nvar x\n", "4: unfinished module (hit EOF)\n"},
        {"module a", "1: expected { got (EOF)\n"},
        {"constant c = x", "1: expected value for constant, got x\n"},
        {"constant k = 1\nvar k", "2: k previously defined as a constant\n"},
        {"var x = y", "1: expected value for var, got y\n"},
        {"var x = \"a\"", "1: type mismatch for x\n"},
        {"var v : vector = 1", "1: type mismatch for v\n"},
        {"function f(" + Parameters(17, "a") + ") = {}", "1: too many parameters (over 16)\n"},
        {"var f : void(" + Parameters(17, "float a") + ")", "1: too many parameters (over 16)\n"},
        {"function f(optional a, b) = {}",
         "1: Function f has required parameters declared after optional parameters!\n"},
        {"function f(a, a) = {}", "1: parameter a redeclared\n"},
        {"function f(a, a : string) = {}", "1: type mismatch on redeclaration of a\n"},
        {"module sys { function f() = native }", "1: no such native function: sys.f\n"},
        {"function f() =\n{\nvar x\n", "4: unfinished function body (hit EOF)\n"},
        {"function f() : float =\n{\n}", "3: missing return at end of function f\n"},
        {"function f(a) : float =\n{\nif (a) return 1\nelse return 2\n}",
         "5: missing return at end of function f\n"},
    };
    return cases;
}

const std::vector<ErrorCase> &StatementErrors()
{
    // A ";" after a faulty statement keeps the look-ahead token on that statement's line; without
    // it the next token may be the "}" one line down, and the expected number would change. In the
    // mixed nesting cases neither kind passes 256 alone: 150 times "g((" is 150 calls and 150
    // brackets, 300 levels together, and 200 times "!(" is 400. They fail to report an error if
    // only one kind is counted.
    static const std::vector<ErrorCase> cases = {
        {"function f() =\n{\n;\n}", "3: expected value, got ;\n"},
        {"function f() =\n{\nassert (1);\n}", "3: expected value, got ;\n"},
        {"function f() =\n{\n{ };\n}", "3: expected value, got ;\n"},
        {"function f() =\n{\nvar a\nvar b\na + b\n}", "5: expected = got +\n"},
        {"function f() =\n{\ny = 1\n}", "3: unknown identifier: y\n"},
        {"function f() =\n{\nif (1) var x\n}", "3: unknown identifier: var\n"},
        {"function f() =\n{\nvar s : string = 1 + \"a\";\n}", "3: type mismatch for +\n"},
        {"function f() =\n{\nvar x = !f();\n}", "3: type mismatch for !\n"},
        {"function f() =\n{\nvar x = \"a\" && 1;\n}", "3: type mismatch for &&\n"},
        {"function f() =\n{\nvar x = 1 || \"a\";\n}", "3: type mismatch for ||\n"},
        {"module m { var a }\nfunction f() =\n{\nm.b = 1\n}", "4: unknown identifier: m.b\n"},
        {"function f() =\n{\nvar x = '1 2 3'.x;\n}", "3: unknown identifier: CONSTANT VALUE.x\n"},
        {"function f(v : vector) =\n{\nvar x = (v + v).y;\n}", "3: unknown identifier: .y\n"},
        {"function f() =\n{\nvar v : vector\nv.w = 1\n}", "4: Bad element access!\n"},
        {"function f() =\n{\nvar x\nx.y = 1\n}", "4: type mismatch with . operator\n"},
        {"function f() =\n{\nvar x\nx()\n}", "4: not a function before ()\n"},
        {"function g() = {}\nfunction f() =\n{\ng(1)\n}", "4: too many parameters (expected 0)\n"},
        {"function g(a) = {}\nfunction f() =\n{\ng(1, 2)\n}",
         "4: too many parameters (expected 1)\n"},
        {"var g : void(...)\nfunction f() =\n{\ng(1)\n}", "4: too many parameters (expected -1)\n"},
        {"function g(a, b : string) = {}\nfunction f() =\n{\ng(1, 2)\n}",
         "4: type mismatch on parameter 2\n"},
        {"function v() = {}\nfunction g(a : void) = {}\nfunction f() =\n{\ng(v())\n}",
         "5: type mismatch on parameter 1\n"},
        {"function g(a) = {}\nfunction f() =\n{\ng();\n}",
         "4: COAL: Too few parameters for function g (needed 1)\n"},
        {"function f() =\n{\nfunction g() = {}\n}", "3: functions must be global\n"},
        {"function f() =\n{\nconstant c = 1\n}", "3: constants must be global\n"},
        {"function f() =\n{\nreturn 1\n}", "3: return with value in void function\n"},
        {"function f() : float =\n{\nreturn \"a\";\n}", "3: type mismatch for return\n"},
        {"function f() : float =\n{\nreturn\n}", "4: missing value for return\n"},
        // A value on the next line is no part of the return.
        {"function f() : float =\n{\nreturn\n1\n}", "4: missing value for return\n"},
        {"constant k = 1\nfunction f() =\n{\nk = 2\n}", "4: assignment to a constant\n"},
        {"function f() =\n{\n1 = 2\n}", "3: assignment to a constant\n"},
        {"function f() =\n{\nvar x\nx = \"a\";\n}", "4: type mismatch in assignment\n"},
        {"var g\nfunction f() =\n{\nfor (g = 1, 2) g = g\n}",
         "4: unknown variable in for loop: g\n"},
        {"function f() =\n{\nvar s : string\nfor (s = 1, 2) s = s\n}",
         "4: type mismatch on redeclaration of s\n"},
        {"function f() =\n{\nvar i\nfor (i = \"a\", 2) i = i\n}", "4: type mismatch in for loop\n"},
        {"function f() =\n{\nvar i\nfor (i = 1, '1 2 3') i = i\n}",
         "4: type mismatch in for loop\n"},
        {"function f() =\n{\nwhile 1\n}", "3: expected ( got 1\n"},
        {"function f() =\n{\nrepeat { } while (1)\n}", "3: expected until got while\n"},
        {"function f() =\n{\nvar x = (1;\n}", "3: expected ) got ;\n"},
        // Our own limit, so that no text runs the compiler out of stack.
        {"function f() =\n{\nvar x = " + std::string(300, '(') + "1\n}",
         "3: too deeply nested (over 256 levels)\n"},
        {"function f() =\n{\nvar x = " + std::string(300, '!') + "1\n}",
         "3: too deeply nested (over 256 levels)\n"},
        {"function f() =\n{\n" + std::string(300, '{') + "\n}",
         "3: too deeply nested (over 256 levels)\n"},
        // A call's argument list counts as a level too, alone or mixed with brackets.
        {"function g(a) : float = { return a }\nfunction f() =\n{\nvar x = " + Repeated("g(", 300) +
             "1\n}",
         "4: too deeply nested (over 256 levels)\n"},
        {"function g(a) : float = { return a }\nfunction f() =\n{\nvar x = " +
             Repeated("g((", 150) + "1\n}",
         "4: too deeply nested (over 256 levels)\n"},
        {"function g(a) = { }\nfunction f() =\n{\ng(" + Repeated("!(", 200) + "1\n}",
         "4: too deeply nested (over 256 levels)\n"},
    };
    return cases;
}

// Meant to run as the statement of EXPECT_EXIT, in the child process. The result of CompileFile is
// ignored because an error must end the process there; if the compile returns, the death test
// fails for not having exited. The name "bad.coal" is the one the expected messages begin with.
void CompileOnFreshMachine(const std::string &text)
{
    MachinePointer machine = MakeRecordingMachine();
    machine->CompileFile(text.c_str(), "bad.coal");
}

// Runs each case in a child of its own, so one exit does not stop the others, and a failed
// expectation lets the loop go on to the next case. The message is looked for anywhere in the
// child's stderr. Only the first 60 characters of the script are shown on failure, as some scripts
// are thousands of characters long.
void ExpectEveryError(const std::vector<ErrorCase> &cases)
{
    // Set before the children start, since they inherit the environment of this process.
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    for (const ErrorCase &c : cases)
        EXPECT_EXIT(CompileOnFreshMachine(c.text), ::testing::ExitedWithCode(1),
                    HasSubstr("bad.coal:" + c.message))
            << "text: " << c.text.substr(0, 60);
}

TEST(CoalCompileErrorTest, EveryDefinitionErrorStopsWithItsLine)
{
    ExpectEveryError(DefinitionErrors());
}

TEST(CoalCompileErrorTest, EveryStatementErrorStopsWithItsLine)
{
    ExpectEveryError(StatementErrors());
}

// Gives the native names something to bind to. The test only compiles the declarations, so it is
// not called.
void NoOperation(coal::VM *, int) {}

// The counterpart of the "no such native function" cases: the same declarations compile once the
// names are registered, which has to happen before CompileFile. A native inside a module is
// registered under its full name, "sys.f".
TEST(CoalCompileErrorTest, NativeDeclarationsBindOnceRegistered)
{
    MachinePointer machine = MakeRecordingMachine();
    machine->AddNativeFunction("sys.f", NoOperation);
    machine->AddNativeFunction("f", NoOperation);
    EXPECT_TRUE(
        machine->CompileFile("module sys { function f() = native }\n"
                             "function f() = native\n",
                             "good.coal"));
    // A bound native has the bitwise complement of its number, counted from 0, as its first
    // statement: ~0 is -1 and ~1 is -2. These are negative, so native 0 cannot be confused with
    // statement 0. The first function a script declares has index 1, not 0.
    EXPECT_EQ(machine->Functions()[1].first_statement, ~0);
    EXPECT_EQ(machine->Functions()[2].first_statement, ~1);
}

// Guards the other side of the error tables: forms close to the rejected ones that must go on
// compiling.
TEST(CoalCompileErrorTest, WellFormedEdgesCompile)
{
    // Nesting up to the limit is fine.
    MachinePointer nested = MakeRecordingMachine();
    // 250 brackets lie a little under the limit of 256, while 300 are rejected in StatementErrors.
    // The exact last level is not pinned here.
    EXPECT_TRUE(nested->CompileFile(("function f() =\n{\n    var x = " + std::string(250, '(') +
                                     "1" + std::string(250, ')') + "\n}\n")
                                        .c_str(),
                                    "good.coal"));
    // Statements end at a new line, a "}" or a ";"; a text may end without a newline; a
    // vector element of a named constant may be assigned; a void function may return early.
    MachinePointer machine = MakeRecordingMachine();
    // Here g calls f() without an argument, which is allowed because a is optional; a required
    // parameter left out is an error. Setting origin.x is accepted although assigning to a whole
    // constant, as in "k = 2", is not.
    EXPECT_TRUE(
        machine->CompileFile("constant origin = '0 0 0'\n"
                             "var count = 1; var name : string = \"x\"\n"
                             "function f(optional a) = { if (a) { return } origin.x = 2 }\n"
                             "function g() : float =\n{\n    f()\n    return 1;\n}\n"
                             "function h(v : vector) : vector = { return v }\n"
                             "var last = 3",
                             "good.coal"));
}

// A function of `slots` frame slots: one local, then a statement of one temporary each.
std::string FunctionOfSlots(int slots)
{
    return "var r\nfunction big() =\n{\nvar a\n" + Repeated("a = a + 1\n", slots - 1) +
           "r = a\n}\n";
}

// Checks the frame limit from both sides. The expected messages spell out 2047 and 2048, so they
// must be changed together with coal::kMaximumFrameSlots, and the 3000 used in the module case
// must stay above it. That case puts two lines in front of the text, which moves the reported line
// from 3 to 5.
TEST(CoalCompileErrorTest, AFrameTheStackCannotHoldStopsAtCompileTime)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    // The largest frame compiles and runs from the host.
    MachinePointer machine = MakeRecordingMachine();
    EXPECT_TRUE(
        machine->CompileFile(FunctionOfSlots(coal::kMaximumFrameSlots).c_str(), "big.coal"));
    const int big = machine->FindFunction("big");
    EXPECT_EQ(machine->Functions()[big].frame_size, coal::kMaximumFrameSlots);
    machine->Execute(big);
    // Counts the additions that really ran: a starts at 0 and is raised once per temporary, so
    // 2047 slots leave 2046 in r.
    EXPECT_DOUBLE_EQ(machine->GetFloat(nullptr, "r"), coal::kMaximumFrameSlots - 1);
    EXPECT_EQ(TakePrinted(), "");
    // One slot more is reported at the function's line, before anything runs.
    EXPECT_EXIT(CompileOnFreshMachine(FunctionOfSlots(coal::kMaximumFrameSlots + 1)),
                ::testing::ExitedWithCode(1),
                HasSubstr("bad.coal:3: function big needs 2048 local slots, more than 2047\n"));
    // Inside a module, after other functions, the line is still the function's own.
    EXPECT_EXIT(CompileOnFreshMachine("function small() = { }\nmodule m {\n" +
                                      FunctionOfSlots(3000) + "}\n"),
                ::testing::ExitedWithCode(1),
                HasSubstr("bad.coal:5: function big needs 3000 local slots, more than 2047\n"));
}

// The compiler as its own process: status 1, never a signal, and the message on stderr.
struct ProcessResult
{
    // The raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS; it is not the exit
    // code itself.
    int status;
    std::string output;
};

// Compiles the text in a separate process and puts "bad.coal:" in place of the real path at the
// start of the output, so that the same ErrorCase messages can be compared.
ProcessResult CompileInProcess(const std::string &text)
{
    const CoalProcessResult result = RunCoalCompileProcess(text, "");
    std::string output = result.output;
    // The message names the file as the compiler was given it.
    const std::string prefix = result.path + ":";
    // Only a prefix at the very start is replaced. Output that begins in another way, or is
    // shorter than the prefix, is left as it is, and the comparison in the test then shows it
    // unchanged.
    if (output.compare(0, prefix.size(), prefix) == 0)
        output = "bad.coal:" + output.substr(prefix.size());
    return {result.status, output};
}

TEST(CoalCompileErrorTest, ThreeErrorsEndTheProcessWithStatusOne)
{
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    // The unfinished string here runs into the end of the text, while the one in DefinitionErrors
    // is cut off by a newline.
    const ErrorCase cases[] = {
        {"function f() : float =\n{\n}", "3: missing return at end of function f\n"},
        {"function f() =\n{\nvar a\nvar b\na + b\n}", "5: expected = got +\n"},
        {"var s : string = \"abc", "1: unfinished string\n"},
        // Deep enough to have run the compiler out of stack before argument lists counted.
        {"module math { function floor(a) : float = { return a } }\nfunction f() =\n{\nvar x "
         "= " +
             Repeated("math.floor(", 20000) + "1\n}\n",
         "4: too deeply nested (over 256 levels)\n"},
    };
    for (const ErrorCase &c : cases)
    {
        const ProcessResult result = CompileInProcess(c.text);
        // An ASSERT, because WEXITSTATUS has a meaning only after a normal exit. A signal
        // therefore ends the whole test, and the remaining cases do not run.
        ASSERT_TRUE(WIFEXITED(result.status)) << "ended by a signal: " << result.output;
        EXPECT_EQ(WEXITSTATUS(result.status), 1);
        // Compares the whole output, stricter than the substring match of ExpectEveryError: extra
        // text before or after the message fails.
        EXPECT_EQ(result.output, "bad.coal:" + c.message);
    }
    // A good script must give status 0, which shows that the status 1 above comes from the errors
    // and not from a process that fails on any input.
    EXPECT_EQ(CompileInProcess("function f() = { }\n").status, 0);
}
}  // namespace
