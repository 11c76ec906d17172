// The built program, end to end: bytes in through a real pipe or terminal, bytes out.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "process.hpp"

namespace {

const std::string kBanner =
    "Binary Tree - GET MIN NODE (Solution)\n"
    "Enter any positive number to insert it (then hit return) \n"
    "Enter any negative number to find the MIN NODE in the tree (then hit return) \n";
const std::string kPrompt = "\nEnter an integer value: ";
const std::string kRetry = "That's not an integer - please try again: ";
const std::string kHeading = "\nPrinting Tree (Geeks) ****************\n";
const std::string kNoMinimum = "The min node appears broken (ERROR)\n";

std::string spaces(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

Outcome run(const std::string& input) {
  Launch launch;
  launch.input = input;
  return runProgram(BST_PROGRAM, launch);
}

// A whole session ends with the end-of-input newline and status 0, and nothing on
// standard error.
void expectCleanEnd(const Outcome& outcome) {
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.errors, "");
}

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

TEST(Dialogue, RejectedWordQueriesAndDuplicates) {
  Outcome outcome = run("abc\n-3\n5\n3\n5\n-1\n");
  expectCleanEnd(outcome);
  EXPECT_EQ(outcome.output,
            kBanner + kPrompt + kRetry + kNoMinimum + kPrompt +                       //
                "5, " + kHeading + "\n<5:\n" + kPrompt +                              //
                "3, 5, " + kHeading + "\n<5`\n\n" + spaces(9) + "\\3:\n" + kPrompt +  //
                "3, 5, 5, " + kHeading + "\n<5`\n\n" + spaces(19) + "/5:\n\n" + spaces(9) +
                "\\3.\n" + kPrompt + "The min node is 3\n" + kPrompt + "\n");
}

TEST(Dialogue, CompleteTreeOfThreeLevels) {
  Outcome outcome = run("50\n30\n70\n20\n40\n60\n80\n-1\n");
  expectCleanEnd(outcome);
  const std::string lastTurn = "20, 30, 40, 50, 60, 70, 80, " + kHeading +  //
                               "\n" + spaces(19) + "/80:\n" +               //
                               "\n" + spaces(9) + "/70<\n" +                //
                               "\n" + spaces(19) + "\\60:\n" +              //
                               "\n<50<\n" +                                 //
                               "\n" + spaces(19) + "/40:\n" +               //
                               "\n" + spaces(9) + "\\30<\n" +               //
                               "\n" + spaces(19) + "\\20:\n" +              //
                               kPrompt + "The min node is 20\n" + kPrompt + "\n";
  EXPECT_TRUE(endsWith(outcome.output, lastTurn)) << outcome.output;
  EXPECT_EQ(outcome.output.rfind(kBanner, 0), 0u);
}

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // what follows the banner, or with `ending`, how the output ends
  bool ending = false;
};

std::string oneNode(const std::string& value) {
  return value + ", " + kHeading + "\n<" + value + ":\n";
}

const std::vector<Case> kCases = {
    {"NoInputAtAll", "", kPrompt + "\n"},
    {"BlankLinesAreSkippedSilently", "\n \t\n\n", kPrompt + "\n"},
    {"NegativeIntoEmptyTree", "-3\n", kPrompt + kNoMinimum + kPrompt + "\n"},
    {"ZeroIsInserted", "0\n", kPrompt + oneNode("0") + kPrompt + "\n"},
    {"MinusZeroIsZero", "-0\n", kPrompt + oneNode("0") + kPrompt + "\n"},
    {"PlusSign", "+5\n", kPrompt + oneNode("5") + kPrompt + "\n"},
    {"LeadingWhiteSpace", "  \t 42\n", kPrompt + oneNode("42") + kPrompt + "\n"},
    {"WindowsLineEnds", "5\r\n-1\r\n",
     kPrompt + oneNode("5") + kPrompt + "The min node is 5\n" + kPrompt + "\n"},
    {"LettersAfterNumberWaitForNextPrompt", "12abc\n",
     kPrompt + oneNode("12") + kPrompt + kRetry + "\n"},
    {"TwoNumbersOnOneLine", "7 8\n",
     kPrompt + oneNode("7") + kPrompt + "7, 8, " + kHeading + "\n" + spaces(9) + "/8:\n\n<7.\n" +
         kPrompt + "\n"},
    {"NumberAfterWordIsLost", "abc 5\n", kPrompt + kRetry + "\n"},
    {"RetryThenNumber", "x\n9\n", kPrompt + kRetry + oneNode("9") + kPrompt + "\n"},
    {"TwoRejectedLines", "x\ny\n", kPrompt + kRetry + kRetry + "\n"},
    {"HexIsReadAsDecimalZero", "0x10\n", kPrompt + oneNode("0") + kPrompt + kRetry + "\n"},
    {"SignAloneIsRejected", "-\n", kPrompt + kRetry + "\n"},
    {"DoubleSignIsRejected", "--5\n", kPrompt + kRetry + "\n"},
    {"ElevenDigits", "12345678901\n", kPrompt + kRetry + "\n"},
    {"LargestInt", "2147483647\n", kPrompt + oneNode("2147483647") + kPrompt + "\n"},
    {"AboveLargestInt", "2147483648\n", kPrompt + kRetry + "\n"},
    {"SmallestIntAsksForMinimum", "-2147483648\n", kPrompt + kNoMinimum + kPrompt + "\n"},
    {"BelowSmallestInt", "-2147483649\n", kPrompt + kRetry + "\n"},
    // The end of input: a newline, and the retry message only after a discarded line.
    {"LastNumberWithoutNewline", "5", kPrompt + oneNode("5") + kPrompt + "\n"},
    {"WordWithoutNewline", "abc", kPrompt + "\n"},
    {"SignAloneAtEnd", "-", kPrompt + "\n"},
    {"HugeNumberAtEnd", "99999999999", kPrompt + "\n"},
    // Shapes of the diagram, seen in the last turn's output.
    {"MinimumOfThree", "50\n30\n20\n-1\n", "The min node is 20\n" + kPrompt + "\n", true},
    {"RootWithTwoChildren", "50\n30\n70\n",
     "30, 50, 70, " + kHeading + "\n" + spaces(9) + "/70:\n\n<50<\n\n" + spaces(9) + "\\30:\n" +
         kPrompt + "\n",
     true},
    {"ChainToTheRight", "1\n2\n3\n",
     "1, 2, 3, " + kHeading + "\n" + spaces(19) + "/3:\n\n" + spaces(9) + "/2.\n\n<1.\n" + kPrompt +
         "\n",
     true},
    {"ChainToTheLeft", "3\n2\n1\n",
     "1, 2, 3, " + kHeading + "\n<3`\n\n" + spaces(9) + "\\2`\n\n" + spaces(19) + "\\1:\n" +
         kPrompt + "\n",
     true},
    {"EqualValuesGoLeft", "5\n5\n5\n",
     "5, 5, 5, " + kHeading + "\n<5`\n\n" + spaces(9) + "\\5`\n\n" + spaces(19) + "\\5:\n" +
         kPrompt + "\n",
     true},
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class EdgeCase : public testing::TestWithParam<Case> {};

TEST_P(EdgeCase, Output) {
  const Case& c = GetParam();
  Outcome outcome = run(c.input);
  expectCleanEnd(outcome);
  ASSERT_EQ(outcome.output.rfind(kBanner, 0), 0u) << outcome.output;
  if (c.ending) {
    EXPECT_TRUE(endsWith(outcome.output, c.expected)) << outcome.output;
  } else {
    EXPECT_EQ(outcome.output.substr(kBanner.size()), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Input, EdgeCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Dialogue, RejectedLineOfAnyLengthIsDiscardedWhole) {
  Outcome outcome = run(std::string(3 << 20, 'x') + " 1 2\n7\n");
  expectCleanEnd(outcome);
  EXPECT_EQ(outcome.output, kBanner + kPrompt + kRetry + oneNode("7") + kPrompt + "\n");
}

// Every write the program makes, in order: a line end flushes, and so does every read,
// so the prompt goes out on its own while the program waits.
TEST(Dialogue, FlushPoints) {
  Launch launch;
  launch.input = "50\n30\nx\n";
  launch.out = StdoutKind::Packets;
  Outcome outcome = runProgram(BST_PROGRAM, launch);
  expectCleanEnd(outcome);
  const std::vector<std::string> expected = {
      "Binary Tree - GET MIN NODE (Solution)\n"
      "Enter any positive number to insert it (then hit return) \n",
      "Enter any negative number to find the MIN NODE in the tree (then hit return) \n",
      kPrompt,
      "50, " + kHeading,
      "\n",
      "<50:\n" + kPrompt,
      "30, 50, " + kHeading,
      "\n",
      "<50`\n\n",
      spaces(9) + "\\30:\n" + kPrompt,
      kRetry,
      "\n",
  };
  EXPECT_EQ(outcome.writes, expected);
}

TEST(Terminal, PromptShowsBeforeTypingAndCtrlDEnds) {
  TerminalSession terminal(BST_PROGRAM);
  ASSERT_TRUE(terminal.waitFor("Enter an integer value: ")) << terminal.screen();
  terminal.type("abc\n");
  ASSERT_TRUE(terminal.waitFor(kRetry)) << terminal.screen();
  terminal.type("5\n");
  ASSERT_TRUE(terminal.waitFor("<5:")) << terminal.screen();
  ASSERT_TRUE(terminal.waitFor("Enter an integer value: ")) << terminal.screen();
  terminal.type("\x04");
  EXPECT_EQ(terminal.finish(), 0) << terminal.screen();
}

struct Fault {
  const char* name;
  Launch launch;
  int exitStatus;
  int signal;
};

Launch faultLaunch(StdoutKind out, bool ignoreSigpipe, const char* stdinPath = nullptr) {
  Launch launch;
  launch.input = "5\n3\n-1\n";
  launch.stdinPath = stdinPath;
  launch.out = out;
  launch.ignoreSigpipe = ignoreSigpipe;
  return launch;
}

void PrintTo(const Fault& f, std::ostream* out) {
  *out << f.name;
}

class Faults : public testing::TestWithParam<Fault> {};

TEST_P(Faults, EndPromptlyWithFailure) {
  const Fault& f = GetParam();
  Outcome outcome = runProgram(BST_PROGRAM, f.launch);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitStatus, f.exitStatus);
  EXPECT_EQ(outcome.signal, f.signal);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Faults,
    testing::Values(Fault{"OutputToFullDisk", faultLaunch(StdoutKind::DevFull, true), 1, 0},
                    Fault{"OutputToClosedPipe", faultLaunch(StdoutKind::ClosedPipe, true), 1, 0},
                    Fault{"OutputToClosedPipeWithSigpipe",
                          faultLaunch(StdoutKind::ClosedPipe, false), -1, SIGPIPE},
                    Fault{"InputIsADirectory", faultLaunch(StdoutKind::Pipe, true, "/"), 1, 0}),
    [](const testing::TestParamInfo<Fault>& info) { return info.param.name; });

TEST(Faults, FailedWriteIsNamedOnceOnStandardError) {
  Outcome outcome = runProgram(BST_PROGRAM, faultLaunch(StdoutKind::DevFull, true));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.errors, "bst: cannot write standard output: No space left on device\n");
}

TEST(Faults, UnreadableInputEndsLikeEndOfInput) {
  Outcome outcome = runProgram(BST_PROGRAM, faultLaunch(StdoutKind::Pipe, true, "/"));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.output, kBanner + kPrompt + "\n");
  EXPECT_EQ(outcome.errors, "");
}

}  // namespace
