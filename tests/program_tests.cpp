// The built program, end to end: bytes in through a real pipe or terminal, bytes out.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

// The program under test: this build's, or another build named by BST_PROGRAM.
const std::string& program() {
  static const std::string path = [] {
    const char* chosen = std::getenv("BST_PROGRAM");
    return std::string(chosen != nullptr && *chosen != '\0' ? chosen : BST_PROGRAM);
  }();
  return path;
}

bool haveDevFull() {
  return access("/dev/full", W_OK) == 0;
}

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
  return runProgram(program(), launch);
}

// A whole session ends with the end-of-input newline and status 0, and nothing on
// standard error.
void expectCleanEnd(const Outcome& outcome) {
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.errors, "");
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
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
    {"LeadingZerosOfAnyLength", std::string(100, '0') + "42\n" + std::string(100, '0') + "\n",
     kPrompt + oneNode("42") + kPrompt + "0, 42, " + kHeading + "\n<42`\n\n" + spaces(9) +
         "\\0:\n" + kPrompt + "\n"},
    {"DigitsFarPastTheRange", "-" + std::string(100, '9') + "\n", kPrompt + kRetry + "\n"},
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

// Standard input is read in blocks (4 KiB through stdio, 64 KiB in a pipe): a number or a
// rejected word that straddles the end of a block is read as a whole all the same.
TEST(Dialogue, InputStraddlingTheReadBlocks) {
  for (std::size_t block : {std::size_t{4096}, std::size_t{65536}}) {
    for (std::size_t offset = block - 12; offset <= block + 2; ++offset) {
      const std::string input = std::string(offset, ' ') + "1234567890\n" +
                                std::string(offset, '\n') + "xyz\n" + std::string(offset, ' ');
      Outcome outcome = run(input);
      expectCleanEnd(outcome);
      EXPECT_EQ(outcome.output, kBanner + kPrompt + oneNode("1234567890") + kPrompt + kRetry + "\n")
          << "number at " << offset;
    }
  }
}

// Every write the program makes, in order: a line end flushes, and so does every read,
// so the prompt goes out on its own while the program waits.
TEST(Dialogue, FlushPoints) {
  Launch launch;
  launch.input = "50\n30\nx\n";
  launch.out = StdoutKind::Packets;
  Outcome outcome = runProgram(program(), launch);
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
  if (!terminalsAvailable()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  TerminalSession terminal(program());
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
  if (f.launch.out == StdoutKind::DevFull && !haveDevFull()) GTEST_SKIP() << "no /dev/full";
  Outcome outcome = runProgram(program(), f.launch);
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
  if (!haveDevFull()) GTEST_SKIP() << "no /dev/full";
  Outcome outcome = runProgram(program(), faultLaunch(StdoutKind::DevFull, true));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.errors, "bst: cannot write standard output: No space left on device\n");
}

TEST(Faults, UnreadableInputEndsLikeEndOfInput) {
  Outcome outcome = runProgram(program(), faultLaunch(StdoutKind::Pipe, true, "/"));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.output, kBanner + kPrompt + "\n");
  EXPECT_EQ(outcome.errors, "");
}

// ---- Memory too short to start or to go on ----------------------------------------------

// From the least memory in which the program loads at all, to enough for the session: at
// every limit it runs the session, saying so of each number it has no memory for, or ends
// with status 1 and one line saying why; never a signal, an abort or the C++ runtime's
// own words.
TEST(Faults, AnyAddressSpaceLimitEndsCleanly) {
#ifdef BST_SANITIZED
  GTEST_SKIP() << "the sanitizers need far more address space than any limit tried here";
#endif
  constexpr int kLoaderFailed = 127;  // the dynamic loader's status when it cannot map
  Launch launch;
  // A long number too, which some C++ libraries need memory to read.
  launch.input = "5\n3\n" + std::string(40, '0') + "7\n-1\n";
  const std::string full = run(launch.input).output;
  long limit = 1 << 20;
  for (;; limit += 64 << 10) {  // find where the loader first succeeds
    ASSERT_LT(limit, 1L << 30) << "the program never loaded";
    launch.addressSpaceLimit = limit;
    if (runProgram(program(), launch).exitStatus != kLoaderFailed) break;
  }
  bool ranWhole = false;
  for (limit -= 64 << 10; !ranWhole && limit < (1L << 30); limit += 4 << 10) {
    launch.addressSpaceLimit = limit;
    const Outcome outcome = runProgram(program(), launch);
    if (outcome.exitStatus == kLoaderFailed) continue;
    EXPECT_EQ(outcome.signal, 0) << "limit " << limit;
    EXPECT_EQ(outcome.output.rfind(kBanner, 0), 0u) << "limit " << limit;
    if (outcome.exitStatus == 0) {
      ranWhole = outcome.output == full;
      EXPECT_EQ(outcome.errors, "") << "limit " << limit;
      EXPECT_EQ(count(outcome.output, kPrompt), 5u) << "limit " << limit << ": not every turn";
      if (!ranWhole) {
        EXPECT_NE(outcome.output.find("Out of memory - the number was not inserted\n"),
                  std::string::npos)
            << "limit " << limit << ":\n"
            << outcome.output;
      }
    } else {
      EXPECT_EQ(outcome.exitStatus, 1) << "limit " << limit;
      EXPECT_EQ(outcome.errors, "bst: out of memory\n") << "limit " << limit;
    }
  }
  EXPECT_TRUE(ranWhole);
}

// ---- Streams left non-blocking by another program ---------------------------------------

// Enough output to fill a pipe or a terminal many times over, and input in many reads.
std::string longSession() {
  std::mt19937 random(77);
  std::string input = "abc\n-1\n";
  for (int i = 0; i < 150; ++i) input += std::to_string(random() % 100000) + "\n";
  return input + "x 5\n-7\n";
}

struct Blocking {
  const char* name;
  bool nonBlockingInput, nonBlockingOutput;
  int inputDelayMs, outputDelayMs;  // so that reads find no input and writes a full pipe
};

void PrintTo(const Blocking& b, std::ostream* out) {
  *out << b.name;
}

class NonBlockingPipes : public testing::TestWithParam<Blocking> {};

TEST_P(NonBlockingPipes, WaitAndLoseNothing) {
  const Blocking& b = GetParam();
  const Outcome expected = run(longSession());
  expectCleanEnd(expected);
  ASSERT_GT(expected.output.size(), 1u << 19);  // many times a pipe's 64 KiB

  Launch launch;
  launch.input = longSession();
  launch.nonBlockingInput = b.nonBlockingInput;
  launch.nonBlockingOutput = b.nonBlockingOutput;
  launch.inputDelayMs = b.inputDelayMs;
  launch.outputDelayMs = b.outputDelayMs;
  const Outcome outcome = runProgram(program(), launch);
  expectCleanEnd(outcome);
  EXPECT_TRUE(outcome.output == expected.output)
      << outcome.output.size() << " bytes instead of " << expected.output.size();
}

INSTANTIATE_TEST_SUITE_P(Streams, NonBlockingPipes,
                         testing::Values(Blocking{"Input", true, false, 300, 0},
                                         Blocking{"Output", false, true, 0, 300},
                                         Blocking{"Both", true, true, 300, 600}),
                         [](const testing::TestParamInfo<Blocking>& info) {
                           return info.param.name;
                         });

// Another program sharing standard input makes it non-blocking in the middle of the
// session; the rest of the input comes in pieces, each while the program waits for more.
struct LateInput {
  const char* name;
  bool socket;
  std::vector<std::string> pieces;
};

void PrintTo(const LateInput& l, std::ostream* out) {
  *out << l.name;
}

class NonBlockingInput : public testing::TestWithParam<LateInput> {};

TEST_P(NonBlockingInput, MadeSoDuringTheSessionLosesNothing) {
  const LateInput& l = GetParam();
  Launch launch;
  launch.input = "5\n";
  launch.stdinSocket = l.socket;
  launch.nonBlockingInputAtMs = 50;
  launch.laterInputs = l.pieces;
  std::string whole = launch.input;
  for (const std::string& piece : l.pieces) whole += piece;
  const Outcome outcome = runProgram(program(), launch);
  expectCleanEnd(outcome);
  EXPECT_EQ(outcome.output, run(whole).output);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, NonBlockingInput,
    testing::Values(
        // A pipe is read through a file description of the program's own: a number or a
        // word split between two pieces is read whole.
        LateInput{"PipeSplitWords", false, {"1", "2\n-", "7\n9999999999", "9 8\nde", "f\n-1\n"}},
        // A socket shares its description: pieces end between words.
        LateInput{"SocketWholeWords", true, {"def\n", "7 ", "3\n", "-1\n"}}),
    [](const testing::TestParamInfo<LateInput>& info) { return info.param.name; });

TEST(Terminal, NonBlockingTerminalWaitsAndLosesNothing) {
  if (!terminalsAvailable()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const Outcome expected = run(longSession());
  expectCleanEnd(expected);

  TerminalMode mode;
  mode.raw = true;
  mode.nonBlockingInput = true;
  mode.nonBlockingOutput = true;
  TerminalSession terminal(program(), mode);
  ASSERT_TRUE(terminal.waitFor(kPrompt)) << terminal.screen();
  usleep(200 * 1000);  // the program now waits for input that is not there
  terminal.type(longSession());
  usleep(300 * 1000);  // and its output fills the terminal while nobody reads
  terminal.type("\x04");
  EXPECT_EQ(terminal.finish(), 0);
  EXPECT_TRUE(terminal.screen() == expected.output)
      << terminal.screen().size() << " bytes instead of " << expected.output.size();
}

// ---- A whole session under valgrind -------------------------------------------------------

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

TEST(Valgrind, SessionHasNoMemoryErrorsAndLosesNothing) {
#ifdef BST_SANITIZED
  GTEST_SKIP() << "the program is built with the sanitizers, which valgrind cannot run";
#endif
  const std::string valgrind = findOnPath("valgrind");
  if (valgrind.empty()) GTEST_SKIP() << "valgrind not found";
  Launch launch;
  launch.arguments = {"-q", "--error-exitcode=99", "--leak-check=full",
                      "--errors-for-leak-kinds=definite,indirect", program()};
  launch.stdinPath = BST_SESSION;
  launch.timeoutSeconds = 120;
  const Outcome outcome = runProgram(valgrind, launch);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.errors;
  EXPECT_EQ(outcome.errors, "");
  EXPECT_NE(outcome.output.find("The min node is"), std::string::npos);
}

}  // namespace
