// Golden listings of compiled fixture texts, definitions across texts and the statistics.
// Every expected listing is written by hand from the code-generation rules: globals start
// at 56 after the reserved slots, statements at 0x10 after statement 0, and frame slot n
// prints as stack[n + 1].

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "coal_test_support.h"

namespace
{
// Adds nothing to CoalTest, which supplies machine_, ListingOf and TakePrinted; it only gives
// these tests a suite name of their own.
class CoalListingTest : public CoalTest
{
};

// Stands in for a real native: the tests look at compiled records and statements, so only its
// registration under a name counts.
void IgnoreNative(coal::VM *, int) {}

TEST_F(CoalListingTest, ArithmeticUsesTemporariesAndSharesImmediates)
{
    // Globals are 8 bytes a slot and handed out in order: total takes 56, the function first takes
    // 64 and the literal 1.5 takes 72, which second then reads too. The 2 gets no slot besides
    // total, since a global's initial value is written straight into it and needs no statement.
    const char *text =
        "var total = 2\n"
        "\n"
        "function first() : float =\n"
        "{\n"
        "    var a = 1.5\n"
        "    return a * total + 1.5\n"
        "}\n"
        "\n"
        "function second() : float =\n"
        "{\n"
        "    return 1.5\n"
        "}\n";
    // The "+" in a listing only separates two operands, whatever the operation: MUL_F multiplies
    // them. Addresses grow by 0x10 for each statement and run on from one function to the next, so
    // second starts at 0x70.
    EXPECT_EQ(ListingOf(text),
              "Function first()\n"
              "  000010: NULL      \n"
              "  000020: MOVE_F    glob[72] -> stack[1]\n"
              "  000030: MUL_F     stack[1] + glob[56] -> stack[2]\n"
              "  000040: ADD_F     stack[2] + glob[72] -> stack[3]\n"
              "  000050: MOVE_F    stack[3] -> result\n"
              "  000060: RET       \n"
              "\n"
              "Function second()\n"
              "  000070: NULL      \n"
              "  000080: MOVE_F    glob[72] -> result\n"
              "  000090: RET       \n"
              "\n");
    EXPECT_EQ(machine_->GlobalAt(56)[0], 2.0);
    EXPECT_EQ(machine_->GlobalAt(72)[0], 1.5);
    // Entry 0 of the function list is reserved, so first is entry 1. Its three slots are a, the
    // product and the sum; second moves a literal directly to the result and needs none.
    EXPECT_EQ(machine_->Functions()[1].frame_size, 3);
    EXPECT_EQ(machine_->Functions()[1].locals_size, 3);
    EXPECT_EQ(machine_->Functions()[2].frame_size, 0);
}

TEST_F(CoalListingTest, LiteralsModuleMembersAndVectorElements)
{
    // Layout: hud.name at 56, hud.origin at 64 to 87, place at 88, the vector literal at 96 to
    // 119, then "doom" at 120 and "!" at 128. The literal "doom" does not share slot 56, because
    // that is a variable which place assigns to.
    const char *text =
        "module hud\n"
        "{\n"
        "    var name : string = \"doom\"\n"
        "    var origin : vector = '1 2 3'\n"
        "}\n"
        "\n"
        "function place() =\n"
        "{\n"
        "    var spot : vector = '4\t5\t6'\n"
        "    spot.y = hud.origin.z\n"
        "    hud.name = \"doom\" + \"!\"\n"
        "}\n";
    // Picking a vector element costs no statement, only an offset: hud.origin.z is 64 + 2 * 8 =
    // 80, and spot.y is the second of the slots stack[1] to stack[3]. Each pick still uses up a
    // frame slot, which is why the sum lands in stack[6].
    EXPECT_EQ(ListingOf(text),
              "Function place()\n"
              "  000010: NULL      \n"
              "  000020: MOVE_V    glob[96] -> stack[1]\n"
              "  000030: MOVE_F    glob[80] -> stack[2]\n"
              "  000040: ADD_S     glob[120] + glob[128] -> stack[6]\n"
              "  000050: MOVE_S    stack[6] -> glob[56]\n"
              "  000060: RET       \n"
              "\n");
    // The string global holds its permanent handle; the vector literal its three values.
    const int handle = static_cast<int>(machine_->GlobalAt(56)[0]);
    // place is compiled but not run, so the variable still has its initial string and not the
    // joined one.
    EXPECT_STREQ(reinterpret_cast<const char *>(machine_->Strings().Resolve(handle)), "doom");
    EXPECT_EQ(machine_->GlobalAt(96)[0], 4.0);
    EXPECT_EQ(machine_->GlobalAt(96)[1], 5.0);
    EXPECT_EQ(machine_->GlobalAt(96)[2], 6.0);
    EXPECT_EQ(machine_->GlobalAt(80)[0], 3.0);
    // spot (3 slots), the two element temporaries and the sum.
    EXPECT_EQ(machine_->Functions()[1].frame_size, 6);
}

TEST_F(CoalListingTest, AndOrCompileToJumps)
{
    // The operands are constants on purpose: the jumps below show that 1 && 5 is compiled in full
    // and not worked out beforehand.
    const char *text =
        "function logic(x) : float =\n"
        "{\n"
        "    var a = 1 && 5\n"
        "    return 2 || x\n"
        "}\n";
    // Both operands are moved to the same slot, and the jump skips the second move when the first
    // operand decides. The value is therefore an operand and not 0 or 1: for 1 && 5, stack[3]
    // first gets 1, IFNOT does not jump, and 5 overwrites it. || differs only in using IF. The
    // NULL after the second move is the landing place of the jump.
    EXPECT_EQ(ListingOf(text),
              "Function logic()\n"
              "  000010: NULL      \n"
              "  000020: MOVE_F    glob[64] -> stack[3]\n"
              "  000030: IFNOT     stack[3] 00000050\n"
              "  000040: MOVE_F    glob[72] -> stack[3]\n"
              "  000050: NULL      \n"
              "  000060: MOVE_F    stack[3] -> stack[2]\n"
              "  000070: MOVE_F    glob[80] -> stack[4]\n"
              "  000080: IF        stack[4] 000000a0\n"
              "  000090: MOVE_F    stack[1] -> stack[4]\n"
              "  0000a0: NULL      \n"
              "  0000b0: MOVE_F    stack[4] -> result\n"
              "  0000c0: RET       \n"
              "\n");
}

// Also shows how frame slots are given out: parameters first, then each variable before the
// temporaries of its initial value, with no slot used twice. With a, b and c in 1 to 3, x is 4 and
// its temporaries 5 and 6, so y is 7.
TEST_F(CoalListingTest, PrioritiesGroupTheOperators)
{
    // a + b * c multiplies first, a & 1 + 2 is (a & 1) + 2, a < b == c is (a < b) == c and
    // a || b && c is (a || b) && c; "!" binds tightest; equal literals share one global.
    const char *text =
        "function p(a, b, c) : float =\n"
        "{\n"
        "    var x = a + b * c\n"
        "    var y = a & 1 + 2\n"
        "    var z = a < b == c\n"
        "    return a || b && c\n"
        "}\n"
        "function n() : float =\n"
        "{\n"
        "    var s : string = \"hi\" + \"hi\"\n"
        "    return !'0 0 0' + !\"\"\n"
        "}\n";
    // The operand's type picks the opcode of "!": NOT_V for the vector, NOT_S for the string. Both
    // give a float, so the two results are joined by ADD_F. The string sum names glob[88] twice
    // because both "hi" literals are one global.
    EXPECT_EQ(ListingOf(text),
              "Function p()\n"
              "  000010: NULL      \n"
              "  000020: MUL_F     stack[2] + stack[3] -> stack[5]\n"
              "  000030: ADD_F     stack[1] + stack[5] -> stack[6]\n"
              "  000040: MOVE_F    stack[6] -> stack[4]\n"
              "  000050: BITAND    stack[1] + glob[64] -> stack[8]\n"
              "  000060: ADD_F     stack[8] + glob[72] -> stack[9]\n"
              "  000070: MOVE_F    stack[9] -> stack[7]\n"
              "  000080: LT        stack[1] + stack[2] -> stack[11]\n"
              "  000090: EQ_F      stack[11] + stack[3] -> stack[12]\n"
              "  0000a0: MOVE_F    stack[12] -> stack[10]\n"
              "  0000b0: MOVE_F    stack[1] -> stack[13]\n"
              "  0000c0: IF        stack[13] 000000e0\n"
              "  0000d0: MOVE_F    stack[2] -> stack[13]\n"
              "  0000e0: NULL      \n"
              "  0000f0: MOVE_F    stack[13] -> stack[14]\n"
              "  000100: IFNOT     stack[14] 00000120\n"
              "  000110: MOVE_F    stack[3] -> stack[14]\n"
              "  000120: NULL      \n"
              "  000130: MOVE_F    stack[14] -> result\n"
              "  000140: RET       \n"
              "\n"
              "Function n()\n"
              "  000150: NULL      \n"
              "  000160: ADD_S     glob[88] + glob[88] -> stack[2]\n"
              "  000170: MOVE_S    stack[2] -> stack[1]\n"
              "  000180: NOT_V     glob[96] -> stack[3]\n"
              "  000190: NOT_S     glob[120] -> stack[4]\n"
              "  0001a0: ADD_F     stack[3] + stack[4] -> stack[5]\n"
              "  0001b0: MOVE_F    stack[5] -> result\n"
              "  0001c0: RET       \n"
              "\n");
    EXPECT_EQ(machine_->GlobalAt(120)[0], 0.0);  // the empty string is handle 0
}

TEST_F(CoalListingTest, ControlStatementsAndTheHiddenForEnd)
{
    // "var i" without a value still compiles to a move from default, so that the slot does not
    // start with leftovers. The end value 3 of the for loop has no name in the text and gets a
    // hidden frame slot.
    const char *text =
        "function loops(n) =\n"
        "{\n"
        "    var i\n"
        "    if (n) i = 1\n"
        "    else i = 2\n"
        "    while (i < n) i = i + 1\n"
        "    repeat\n"
        "        i = i - 1\n"
        "    until (i)\n"
        "    for (i = 1, 3) n = n + i\n"
        "}\n";
    // Forward jumps land on a NULL, as at 0x60 for the else part and 0x80 behind it. While jumps
    // back to the NULL before its condition; repeat tests at the end, so its body runs at least
    // once. For stores its end value in stack[6] once, before the loop, and jumps back to the
    // comparison at 0x160. LE includes the end value, so i takes 1, 2 and 3.
    EXPECT_EQ(ListingOf(text),
              "Function loops()\n"
              "  000010: NULL      \n"
              "  000020: MOVE_F    default -> stack[2]\n"
              "  000030: IFNOT     stack[1] 00000060\n"
              "  000040: MOVE_F    glob[64] -> stack[2]\n"
              "  000050: GOTO      00000080\n"
              "  000060: NULL      \n"
              "  000070: MOVE_F    glob[72] -> stack[2]\n"
              "  000080: NULL      \n"
              "  000090: NULL      \n"
              "  0000a0: LT        stack[2] + stack[1] -> stack[3]\n"
              "  0000b0: IFNOT     stack[3] 000000f0\n"
              "  0000c0: ADD_F     stack[2] + glob[64] -> stack[4]\n"
              "  0000d0: MOVE_F    stack[4] -> stack[2]\n"
              "  0000e0: GOTO      00000090\n"
              "  0000f0: NULL      \n"
              "  000100: NULL      \n"
              "  000110: SUB_F     stack[2] + glob[64] -> stack[5]\n"
              "  000120: MOVE_F    stack[5] -> stack[2]\n"
              "  000130: IFNOT     stack[2] 00000100\n"
              "  000140: MOVE_F    glob[64] -> stack[2]\n"
              "  000150: MOVE_F    glob[80] -> stack[6]\n"
              "  000160: LE        stack[2] + stack[6] -> stack[7]\n"
              "  000170: IFNOT     stack[7] 000001c0\n"
              "  000180: ADD_F     stack[1] + stack[2] -> stack[8]\n"
              "  000190: MOVE_F    stack[8] -> stack[1]\n"
              "  0001a0: INC       stack[2] + glob[0] -> stack[2]\n"
              "  0001b0: GOTO      00000160\n"
              "  0001c0: NULL      \n"
              "  0001d0: RET       \n"
              "\n");
    // One parameter and seven locals: i, the temporaries 3 to 5, the hidden end value in 6, and
    // the temporaries 7 and 8. The frame size is the sum of the two sizes checked next.
    EXPECT_EQ(machine_->Functions()[1].frame_size, 8);
    EXPECT_EQ(machine_->Functions()[1].parameters_size, 1);
    EXPECT_EQ(machine_->Functions()[1].locals_size, 7);
}

TEST_F(CoalListingTest, CallsRecursionOptionalParametersAndNatives)
{
    // Registered before compiling, so that the declaration "= native" in the text finds its
    // function.
    machine_->AddNativeFunction("show", IgnoreNative);
    // countdown calls itself, which works because its global has an address before the body is
    // compiled. show is called with one argument out of three to bring out how missing optional
    // parameters are passed.
    const char *text =
        "function show(text : string, optional x, optional y) = native\n"
        "\n"
        "function countdown(n) : float =\n"
        "{\n"
        "    if (n) return countdown(n - 1)\n"
        "    show(\"zero\")\n"
        "    return n\n"
        "}\n"
        "\n"
        "function report(flag) =\n"
        "{\n"
        "    if (flag) return\n"
        "    else return\n"
        "}\n";
    // Each omitted parameter becomes a PARM_NULL whose second operand is the parameter's offset,
    // printed as if it were a global: glob[1] and glob[2] mean offsets 1 and 2. They count in the
    // (3) of the CALL. A float result is copied to the frame right after the call; show returns
    // nothing, so no copy follows. countdown already ends in a RET and gets no other, while report
    // ends in the landing NULL at 0x160 and has one added at 0x170.
    EXPECT_EQ(ListingOf(text),
              "Function show()\n"
              "  native #1\n"
              "\n"
              "Function countdown()\n"
              "  000010: NULL      \n"
              "  000020: IFNOT     stack[1] 00000090\n"
              "  000030: SUB_F     stack[1] + glob[72] -> stack[2]\n"
              "  000040: PARM_F    stack[2] -> future[0]\n"
              "  000050: CALL      glob[64] (1)  \n"
              "  000060: MOVE_F    result -> stack[3]\n"
              "  000070: MOVE_F    stack[3] -> result\n"
              "  000080: RET       \n"
              "  000090: NULL      \n"
              "  0000a0: PARM_F    glob[80] -> future[0]\n"
              "  0000b0: PARM_NULL glob[0] + glob[1] -> glob[0]\n"
              "  0000c0: PARM_NULL glob[0] + glob[2] -> glob[0]\n"
              "  0000d0: CALL      glob[56] (3)  \n"
              "  0000e0: MOVE_F    stack[1] -> result\n"
              "  0000f0: RET       \n"
              "\n"
              "Function report()\n"
              "  000100: NULL      \n"
              "  000110: IFNOT     stack[1] 00000140\n"
              "  000120: RET       \n"
              "  000130: GOTO      00000160\n"
              "  000140: NULL      \n"
              "  000150: RET       \n"
              "  000160: NULL      \n"
              "  000170: RET       \n"
              "\n");
    // The function globals hold their indexes; the native's record its native index.
    EXPECT_EQ(machine_->GlobalAt(56)[0], 1.0);
    // 72 and 80 lie between the functions because they hold the literals 1 and "zero" from
    // countdown's body.
    EXPECT_EQ(machine_->GlobalAt(64)[0], 2.0);
    EXPECT_EQ(machine_->GlobalAt(88)[0], 3.0);
    const coal::FunctionRecord &show = machine_->Functions()[1];
    // A native has no statements, so this field holds the complement of its index: index 0 becomes
    // ~0, which is -1. The negative value keeps it apart from a statement address, as 0 itself is
    // the address of a real statement. The listing shows it as #1.
    EXPECT_EQ(show.first_statement, ~0);
    // The position of the first optional parameter, here x; a function without any has -1, as
    // countdown shows below.
    EXPECT_EQ(show.first_optional, 1);
    EXPECT_EQ(show.parameter_count, 3);
    EXPECT_EQ(show.parameters_size, 3);
    EXPECT_EQ(show.parameter_offsets[2], 2);
    const coal::FunctionRecord &countdown = machine_->Functions()[2];
    EXPECT_EQ(countdown.name, "countdown");
    EXPECT_EQ(countdown.source_name, "listing.coal");
    EXPECT_EQ(countdown.line, 4);
    EXPECT_EQ(countdown.first_statement, 0x10);
    // The address of the last statement itself, the RET, and not the one after it.
    EXPECT_EQ(countdown.last_statement, 0xf0);
    EXPECT_EQ(countdown.first_optional, -1);
}

TEST_F(CoalListingTest, VectorParametersTakeThreeSlotsOfTheCall)
{
    // The registered name carries the module, although the listing prints only "draw".
    machine_->AddNativeFunction("hud.draw", IgnoreNative);
    const char *text =
        "module hud\n"
        "{\n"
        "    function draw(at : vector, size, optional colour : vector) = native\n"
        "}\n"
        "function f(v : vector) =\n"
        "{\n"
        "    hud.draw(v, 2)\n"
        "}\n";
    // Offsets count slots, so size comes at 3 after the vector's 0 to 2. A missing vector takes a
    // single PARM_NULL naming its first slot, 4. The number in the CALL counts parameters, which
    // is why it is 3 and not 7.
    EXPECT_EQ(ListingOf(text),
              "Function draw()\n"
              "  native #1\n"
              "\n"
              "Function f()\n"
              "  000010: NULL      \n"
              "  000020: PARM_V    stack[1] -> future[0]\n"
              "  000030: PARM_F    glob[72] -> future[3]\n"
              "  000040: PARM_NULL glob[0] + glob[4] -> glob[0]\n"
              "  000050: CALL      glob[56] (3)  \n"
              "  000060: RET       \n"
              "\n");
    // Seven slots: three for at, one for size and three for colour, which starts at offset 4.
    EXPECT_EQ(machine_->Functions()[1].parameters_size, 7);
    EXPECT_EQ(machine_->Functions()[1].parameter_offsets[2], 4);
}

TEST_F(CoalListingTest, RedeclaringAParameterWithVarZeroesIt)
{
    // The variable takes over the parameter's slot stack[1] instead of getting a new one, so the
    // argument passed in is lost.
    EXPECT_EQ(ListingOf("function reset(level) =\n{\n    var level\n}\n"),
              "Function reset()\n"
              "  000010: NULL      \n"
              "  000020: MOVE_F    default -> stack[1]\n"
              "  000030: RET       \n"
              "\n");
}

TEST_F(CoalListingTest, TextsExtendModulesAndLaterFunctionsReplaceEarlierOnes)
{
    // This test calls CompileFile itself, as it needs two texts in one machine, and so switches
    // the dump on and collects the output by hand.
    machine_->SetAsmDump(true);
    machine_->CompileFile(
        "module m\n{\n    var a = 1\n}\n"
        "function helper() : float =\n{\n    return 1\n}\n"
        "function caller() : float =\n{\n    return helper()\n}\n",
        "first.coal");
    // Takes the first listing away, so that the exact comparison after the second text sees that
    // text alone.
    const std::string first = TakePrinted();
    EXPECT_THAT(first, ::testing::HasSubstr("Function caller()\n"
                                            "  000040: NULL      \n"
                                            "  000050: CALL      glob[64] (0)  \n"
                                            "  000060: MOVE_F    result -> stack[1]\n"
                                            "  000070: MOVE_F    stack[1] -> result\n"
                                            "  000080: RET       \n"));
    EXPECT_EQ(machine_->GlobalAt(64)[0], 1.0);

    // Reads m.a, which only the first text declares, so it compiles only if the module is extended
    // and not started anew. b gets the next free global, 88, after m.a, helper, the literal 1 and
    // caller at 56 to 80.
    machine_->CompileFile(
        "module m\n{\n    var b = 2\n}\n"
        "function helper() : float =\n{\n    return m.a + m.b\n}\n",
        "second.coal");
    // Statements continue at 0x90, behind those of the first text, which stay in place.
    EXPECT_EQ(TakePrinted(),
              "Function helper()\n"
              "  000090: NULL      \n"
              "  0000a0: ADD_F     glob[56] + glob[88] -> stack[1]\n"
              "  0000b0: MOVE_F    stack[1] -> result\n"
              "  0000c0: RET       \n"
              "\n");
    // The caller compiled before reads the same global, which now names the new record.
    EXPECT_EQ(machine_->GlobalAt(64)[0], 3.0);
    // The reserved entry, the old helper, caller and the new helper: replacing a function adds a
    // record and leaves the old one in the list. ASSERT is used because the next line reads entry
    // 3.
    ASSERT_EQ(machine_->Functions().size(), 4u);
    EXPECT_EQ(machine_->Functions()[3].source_name, "second.coal");
    EXPECT_EQ(machine_->GlobalAt(88)[0], 2.0);
}

TEST_F(CoalListingTest, FunctionTypesAreInternedAndFunctionValuesMoveAsFloats)
{
    // The parameter is called x, y, name and s in the four types, to show that the names do not
    // take part in the comparison.
    const char *text =
        "function a(x : string) : float = { return 1 }\n"
        "function b(y : string) : float = { return 2 }\n"
        "var pick : float(string name)\n"
        "function choose() =\n"
        "{\n"
        "    pick = b\n"
        "    var local : float(string s) = a\n"
        "    local(\"x\")\n"
        "}\n";
    // A function value is the number held in its global, so a plain MOVE_F copies it, and CALL
    // takes a frame slot as readily as a global. The result of local is moved to stack[2] although
    // the text drops it.
    EXPECT_THAT(ListingOf(text), ::testing::HasSubstr("Function choose()\n"
                                                      "  000070: NULL      \n"
                                                      "  000080: MOVE_F    glob[72] -> glob[88]\n"
                                                      "  000090: MOVE_F    glob[56] -> stack[1]\n"
                                                      "  0000a0: PARM_F    glob[104] -> future[0]\n"
                                                      "  0000b0: CALL      stack[1] (1)  \n"
                                                      "  0000c0: MOVE_F    result -> stack[2]\n"
                                                      "  0000d0: RET       \n"));
    // pick = b and local = a type-check: equal function types are one record, whatever
    // their parameters are called.
    EXPECT_EQ(machine_->Functions().size(), 4u);
}

TEST_F(CoalListingTest, ShowStatsOnAFreshMachine)
{
    machine_->ShowStats();
    // The area's own header, one page's header and one block; of a block's 4100 bytes 4096 can
    // hold data.
    const int page_with_one_block = 1028 + 1028 + 4100;
    // Reserving the first entries already uses memory: 16 bytes are the one statement and 56 bytes
    // the seven global slots.
    EXPECT_EQ(machine_->Strings().UsedBytes(), 2);
    EXPECT_EQ(machine_->Instructions().UsedBytes(), 16);
    EXPECT_EQ(machine_->Globals().UsedBytes(), 56);
    EXPECT_EQ(machine_->Globals().TotalBytes(), page_with_one_block);
    char expected[256];
    // The printed figures must agree with what the accessors return; the checks above pin most of
    // those to fixed numbers.
    std::snprintf(expected, sizeof(expected),
                  "functions: 1\n"
                  "string memory: %d / %d\n"
                  "instruction memory: %d / %d\n"
                  "globals memory: %d / %d\n",
                  machine_->Strings().UsedBytes(), machine_->Strings().TotalBytes(),
                  machine_->Instructions().UsedBytes(), machine_->Instructions().TotalBytes(),
                  machine_->Globals().UsedBytes(), machine_->Globals().TotalBytes());
    EXPECT_EQ(TakePrinted(), expected);
}

TEST_F(CoalListingTest, ReservedEntriesOfANewMachine)
{
    // Function record 0 starts at statement 0, which is this RET, so the function index 0 leads to
    // code that returns at once.
    EXPECT_EQ(machine_->StatementAt(0)->op, coal::OP_RET);
    for (int slot = 0; slot < 7; slot++)
        EXPECT_EQ(machine_->GlobalAt(slot * 8)[0], 0.0);
    ASSERT_EQ(machine_->Functions().size(), 1u);
    EXPECT_EQ(machine_->Functions()[0].first_statement, 0);
    // The empty string is stored already and is found again at 0. The area begins with 2 bytes in
    // use, so "abc" goes to 2, and its three characters and terminator put "d" at 6.
    EXPECT_EQ(machine_->StoreString(""), 0);
    EXPECT_EQ(machine_->StoreString("abc"), 2);
    EXPECT_EQ(machine_->StoreString("d"), 6);
}

TEST_F(CoalListingTest, NativesAreFoundByFullNameAndReplacedInPlace)
{
    machine_->AddNativeFunction("sys.print", IgnoreNative);
    machine_->AddNativeFunction("print", IgnoreNative);
    // Registering a name again must keep its index, because compiled native records refer to
    // functions by index. "sys.print" therefore stays 0 and "print" stays 1.
    machine_->AddNativeFunction("sys.print", IgnoreNative);
    // The module and the name are joined to "sys.print" for the search, so the plain "print" at
    // index 1 is not what comes back. The comparison respects case, and a name that is not found
    // gives -1.
    EXPECT_EQ(machine_->FindNative("print", "sys"), 0);
    EXPECT_EQ(machine_->FindNative("print", nullptr), 1);
    EXPECT_EQ(machine_->FindNative("sys.print", nullptr), 0);
    EXPECT_EQ(machine_->FindNative("Print", "sys"), -1);
}

TEST(CoalMachineTest, DeleteVMOfNullStops)
{
    // Must come before EXPECT_EXIT, whose child process inherits the environment. No machine is
    // needed here, hence TEST without the fixture.
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    EXPECT_EXIT(coal::DeleteVM(nullptr), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("Assertion 'vm' failed"));
}
}  // namespace
