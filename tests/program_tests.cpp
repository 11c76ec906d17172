// The built program, end to end: bytes in through a real pipe or terminal, bytes out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "process.hpp"

namespace {

// The build named by the environment `variable`, or else this build's.
std::string chosenBuild(const char* variable, const char* thisBuild) {
  const char* chosen = std::getenv(variable);
  return chosen != nullptr && *chosen != '\0' ? chosen : thisBuild;
}

// The program under test: this build's, or another build named by BSTREE_PROGRAM.
const std::string& program() {
  static const std::string path = chosenBuild("BSTREE_PROGRAM", BSTREE_PROGRAM);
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

// ---- The C++ library as the oracle for reading numbers -----------------------------------

// The same dialogue with its numbers read by `std::cin >> num` and `ignore`; BSTREE_REFERENCE
// names another build of it, one with another C++ library, say.
const std::string& reference() {
  static const std::string path = chosenBuild("BSTREE_REFERENCE", BSTREE_REFERENCE);
  return path;
}

void expectSameAsLibrary(const std::string& input, const std::string& label) {
  Launch launch;
  launch.input = input;
  const Outcome expected = runProgram(reference(), launch);
  ASSERT_EQ(expected.exitStatus, 0) << label << ": the reference dialogue failed";
  const Outcome outcome = runProgram(program(), launch);
  expectCleanEnd(outcome);
  EXPECT_EQ(outcome.output, expected.output) << label;
}

std::string printable(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= ' ' && c < 0x7f && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
  }
  return shown;
}

const std::string kNul(1, '\0');

struct Reading {
  const char* name;
  std::string input;
};

void PrintTo(const Reading& r, std::ostream* out) {
  *out << r.name;
}

class LibraryOracle : public testing::TestWithParam<Reading> {};

TEST_P(LibraryOracle, ReadsAsTheLibraryDoes) {
  expectSameAsLibrary(GetParam().input, printable(GetParam().input));
}

INSTANTIATE_TEST_SUITE_P(
    HardCases, LibraryOracle,
    testing::Values(
        Reading{"Signs", "5\n-\n+\n--5\n++5\n+-5\n-+5\n- 5\n+ 5\n5-3\n5+3\n-1-2\n"},
        Reading{"WhiteSpaceOfEveryKind", " 1\t2\n3\v4\f5\r6\r\n\v\f\r\t 7 \n-1\n"},
        Reading{"NulAndHighBytes", kNul + "5\n7" + kNul + "8\n\x80" + "9\n\xff\n3\xa0" +
                                       "4\n\xc2\xa0" + "6\n\xd9\xa1\n-1\n"},
        Reading{"LeadingZeros",
                "007\n-000\n+0\n00000000000000000000000000000000002147483647\n"
                "-000000000000000000000000000000002147483648\n0000000000000000000002147483648\n"},
        Reading{"EdgesOfTheRange",
                "2147483647\n2147483648\n-2147483648\n-2147483649\n4294967295\n4294967296\n"
                "9223372036854775807\n9223372036854775808\n-9223372036854775809\n"
                "18446744073709551615\n18446744073709551616\n-1\n"},
        Reading{"FarPastTheRange", std::string(300, '9') + "\n-" + std::string(300, '9') + "\n5\n" +
                                       std::string(300, '9') + "7 3\n-1\n"},
        Reading{"NotDecimal", "0x1A\n1e5\n3.14\n1,000\n0b1\n07\n"},
        Reading{"NumberAtTheEndWithoutNewline", "5\n-1"}, Reading{"LoneSignAtTheEnd", "5\n-"},
        Reading{"PlusAtTheEnd", "5\n+"}, Reading{"WordAtTheEnd", "5\nabc"},
        Reading{"OutOfRangeAtTheEnd", "5\n2147483648"}, Reading{"SpaceAtTheEnd", "5 "},
        Reading{"RetryThenTheEnd", "x\n"}, Reading{"BlankLinesBetween", "x\n\n\n5\n\n\n-1\n"},
        Reading{"LongRejectedLine", "abc" + std::string(200000, 'x') + " 7\n5\n-1\n"},
        Reading{"LongRunOfWhiteSpace", std::string(200000, ' ') + "5" + std::string(70000, '\n')}),
    [](const testing::TestParamInfo<Reading>& info) { return info.param.name; });

// Random strings made of the pieces the hard cases are made of.
TEST(LibraryOracle, RandomInputs) {
  const std::vector<std::string> pieces = {
      "0",           "7",           "42",          "-",    "+",    "00", "2147483647", "2147483648",
      "-2147483648", "-2147483649", "99999999999", " ",    "\t",   "\n", "\n",         "\v",
      "\f",          "\r",          kNul,          "\x80", "\xff", "a",  "x",          "-1"};
  std::mt19937 random(20261221);
  for (int i = 0; i < 300; ++i) {
    std::string input;
    for (unsigned n = 1 + random() % 16; n != 0; --n) input += pieces[random() % pieces.size()];
    expectSameAsLibrary(input, printable(input));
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
  std::string errors;  // all that is written to standard error
};

Launch faultLaunch(StdoutKind out, bool ignoreSigpipe, const char* stdinPath = nullptr) {
  Launch launch;
  launch.input = "5\n3\n-1\n";
  launch.stdinPath = stdinPath;
  launch.out = out;
  launch.ignoreSigpipe = ignoreSigpipe;
  return launch;
}

// A failure injected into the program (tests/fault_injection.cpp). With `waitFor` the
// program meets it while it waits: for input, in a pipe left non-blocking, open and empty;
// or for room to write, in a non-blocking pipe that is full and read only once the
// program has stopped filling it.
enum class Wait { None, ForInput, ForOutput };

const std::string& longSession();

Launch injectedLaunch(const char* failure, Wait waitFor) {
  Launch launch;
  if (waitFor == Wait::ForInput) {
    launch.nonBlockingInput = true;
    launch.laterInputs = {"5\n"};  // never fed: standard input stays open
    launch.feedNextWhen = [] { return false; };
    launch.timeoutSeconds = 60;  // a program that waits on here has failed
  } else if (waitFor == Wait::ForOutput) {
    launch.input = longSession();
    launch.nonBlockingOutput = true;
    launch.drainWhen = [](const HeldOutput& held) { return held.full(); };
  } else {
    launch.input = "5\n-1\n";
  }
  launch.environment = {std::string("LD_PRELOAD=") + BSTREE_FAULT_INJECTION,
                        std::string("BSTREE_INJECT=") + failure,
                        // the sanitizers' runtime would rather be preloaded first
                        "ASAN_OPTIONS=verify_asan_link_order=0"};
  return launch;
}

const std::string kCannotWrite = "bstree: cannot write standard output: ";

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
  EXPECT_EQ(outcome.errors, f.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Faults,
    testing::Values(
        Fault{"OutputToFullDisk", faultLaunch(StdoutKind::DevFull, true), 1, 0,
              kCannotWrite + "No space left on device\n"},
        Fault{"OutputToClosedPipe", faultLaunch(StdoutKind::ClosedPipe, true), 1, 0,
              kCannotWrite + "Broken pipe\n"},
        Fault{"OutputToClosedPipeWithSigpipe", faultLaunch(StdoutKind::ClosedPipe, false), -1,
              SIGPIPE, ""},
        Fault{"InputIsADirectory", faultLaunch(StdoutKind::Pipe, true, "/"), 1, 0, ""},
        // A wait that poll(2) cannot do is a read error, or a write error, never a spin.
        Fault{"PollFailsWithEinvalWaitingForInput", injectedLaunch("poll-einval", Wait::ForInput),
              1, 0, ""},
        Fault{"PollFailsWithEnomemWaitingForInput", injectedLaunch("poll-enomem", Wait::ForInput),
              1, 0, ""},
        Fault{"PollFailsWithEinvalWaitingToWrite", injectedLaunch("poll-einval", Wait::ForOutput),
              1, 0, kCannotWrite + "Invalid argument\n"},
        Fault{"PollFailsWithEnomemWaitingToWrite", injectedLaunch("poll-enomem", Wait::ForOutput),
              1, 0, kCannotWrite + "Cannot allocate memory\n"},
        // errno says nothing of a write that returns 0.
        Fault{"WriteAcceptsNothing", injectedLaunch("write-zero", Wait::None), 1, 0,
              kCannotWrite + "the write accepted no bytes\n"}),
    [](const testing::TestParamInfo<Fault>& info) { return info.param.name; });

TEST(Faults, FailedWriteIsNamedOnceOnStandardError) {
  if (!haveDevFull()) GTEST_SKIP() << "no /dev/full";
  Outcome outcome = runProgram(program(), faultLaunch(StdoutKind::DevFull, true));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.errors, "bstree: cannot write standard output: No space left on device\n");
}

TEST(Faults, UnreadableInputEndsLikeEndOfInput) {
  Outcome outcome = runProgram(program(), faultLaunch(StdoutKind::Pipe, true, "/"));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.output, kBanner + kPrompt + "\n");
  EXPECT_EQ(outcome.errors, "");
}

// ---- Standard input as the caller opened it ----------------------------------------------

enum class Source {
  Socket,
  DevNull,
  Directory,
  Closed,
  OpenOnlyForWriting,   // as with `bstree 0>&1`
  FifoOpenedReadWrite,  // as with `exec 0<>fifo`: the program is a writer of its own input
  TerminalMasterSide,
};

struct Opened {
  const char* name;
  Source source;
  bool inputArrives;  // "5\n-1\n" is written to it, before or after the start
  int exitStatus;     // below 0: the program must still be waiting for more input
};

void PrintTo(const Opened& o, std::ostream* out) {
  *out << o.name;
}

class StandardInput : public testing::TestWithParam<Opened> {};

TEST_P(StandardInput, IsReadAsItWasOpened) {
  const Opened& o = GetParam();
  const std::string input = "5\n-1\n";
  Launch launch;
  char fifoDir[] = "/tmp/bstree_fifo_XXXXXX";
  std::string fifo;
  int master = -1, slave = -1;
  switch (o.source) {
    case Source::Socket:
      launch.input = input;
      launch.stdinSocket = true;
      break;
    case Source::DevNull:
      launch.stdinPath = "/dev/null";
      break;
    case Source::Directory:
      launch.stdinPath = "/";
      break;
    case Source::Closed:
      launch.stdinClosed = true;
      break;
    case Source::OpenOnlyForWriting:
      launch.stdinFromStdout = true;
      break;
    case Source::FifoOpenedReadWrite:
      ASSERT_NE(mkdtemp(fifoDir), nullptr);
      fifo = std::string(fifoDir) + "/input";
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      launch.stdinPath = fifo.c_str();
      launch.stdinPathFlags = O_RDWR;
      break;
    case Source::TerminalMasterSide: {
      if (!terminalsAvailable()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
      master = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_TRUE(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
      slave = open(ptsname(master), O_RDWR | O_NOCTTY);
      ASSERT_GE(slave, 0);
      termios settings{};
      tcgetattr(slave, &settings);
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // what is written arrives as it is
      tcsetattr(slave, TCSANOW, &settings);
      launch.stdinDescriptor = master;
      break;
    }
  }
  // The FIFO's and the terminal's input comes from another writer once the program has
  // asked for a number, and so has started with the FIFO open.
  bool written = false;
  launch.onOutput = [&](const std::string& output) {
    if (written || output.find(kPrompt) == std::string::npos) return;
    written = true;
    if (!fifo.empty()) {
      // Without waiting: a program that has stopped reading would make the open wait forever.
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      EXPECT_GE(writer, 0) << "nobody reads the FIFO any more";
      if (writer >= 0) {
        EXPECT_EQ(write(writer, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        close(writer);
      }
    }
    if (slave >= 0) {
      EXPECT_EQ(write(slave, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    }
  };
  std::string expected = run(o.inputArrives ? input : "").output;
  if (o.exitStatus < 0) {
    // Still waiting for more input, without the newline of the end of input: given a
    // moment more to end (wrongly) on its own, then stopped.
    expected.pop_back();
    launch.stopWhen = [&](const std::string& output) { return output == expected; };
  }
  const Outcome outcome = runProgram(program(), launch);
  for (int fd : {master, slave}) {
    if (fd >= 0) close(fd);
  }
  if (!fifo.empty()) {
    unlink(fifo.c_str());
    rmdir(fifoDir);
  }

  EXPECT_EQ(outcome.errors, "");
  if (o.exitStatus < 0) {
    EXPECT_TRUE(outcome.timedOut) << "ended with status " << outcome.exitStatus;
  } else {
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitStatus, o.exitStatus);
  }
  EXPECT_EQ(outcome.output, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StandardInput,
    testing::Values(Opened{"Socket", Source::Socket, true, 0},
                    Opened{"DevNull", Source::DevNull, false, 0},
                    Opened{"Directory", Source::Directory, false, 1},
                    Opened{"Closed", Source::Closed, false, 1},
                    Opened{"OpenOnlyForWriting", Source::OpenOnlyForWriting, false, 1},
                    Opened{"FifoOpenedReadWrite", Source::FifoOpenedReadWrite, true, -1},
                    Opened{"TerminalMasterSide", Source::TerminalMasterSide, true, -1}),
    [](const testing::TestParamInfo<Opened>& info) { return info.param.name; });

// ---- Memory too short to start or to go on ----------------------------------------------

// qemu-user leaves RLIMIT_AS unapplied (it needs the address space itself), and a limit
// on the emulator would bound the emulator's memory, not the program's.
const char* const kNoLimitUnderEmulator =
    "the program runs under an emulator, which an address-space limit cannot bound as it "
    "bounds the program";

// From the least memory in which the program loads at all, to enough for the session: at
// every limit it runs the session, saying so of each number it has no memory for, or ends
// with status 1 and one line saying why; never a signal, an abort or the C++ runtime's
// own words.
TEST(Faults, AnyAddressSpaceLimitEndsCleanly) {
#ifdef BSTREE_SANITIZED
  GTEST_SKIP() << "the sanitizers need far more address space than any limit tried here";
#endif
  if (!emulator().empty()) GTEST_SKIP() << kNoLimitUnderEmulator;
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
      EXPECT_EQ(outcome.errors, "bstree: out of memory\n") << "limit " << limit;
    }
  }
  EXPECT_TRUE(ranWhole);
}

// Numbers and rejected lines far longer than any buffer, read in an address space much
// smaller than they are: reading takes no memory that grows with them.
TEST(Faults, LongNumbersAndLinesInLittleMemory) {
#ifdef BSTREE_SANITIZED
  GTEST_SKIP() << "the sanitizers need far more address space than the limit tried here";
#endif
  if (!emulator().empty()) GTEST_SKIP() << kNoLimitUnderEmulator;
  constexpr std::size_t kLength = 100 << 20;
  Launch launch;
  launch.input = "5\n" + std::string(kLength, '0') + "7\n" + std::string(kLength, '9') + "\n" +
                 std::string(kLength, 'x') + "\n-1\n";
  launch.addressSpaceLimit = 32L << 20;
  const Outcome outcome = runProgram(program(), launch);
  expectCleanEnd(outcome);
  EXPECT_EQ(outcome.output, run("5\n7\n99999999999\nx\n-1\n").output);
}

// ---- Streams left non-blocking by another program ---------------------------------------

// Enough output to fill a pipe or a terminal many times over, and input in many reads:
// 150 numbers or more, as many as it takes to make eight times what a pipe holds here.
const std::string& longSession() {
  static const std::string session = [] {
    std::mt19937 random(77);
    std::string numbers;
    for (int count = 1;; ++count) {
      numbers += std::to_string(random() % 100000) + "\n";
      const std::string input = "abc\n-1\n" + numbers + "x 5\n-7\n";
      if (count >= 150 && count % 50 == 0 && run(input).output.size() > 8 * pipeCapacity()) {
        return input;
      }
    }
  }();
  return session;
}

// Standard input is fed only once the program has asked for a number, so that its reads
// find none; output left non-blocking is read only once the pipe is full and has stopped
// filling, again and again, so that its writes find no room. (The unit tests see those
// waits from within the program.)
struct Blocking {
  const char* name;
  bool nonBlockingInput, nonBlockingOutput;
};

void PrintTo(const Blocking& b, std::ostream* out) {
  *out << b.name;
}

class NonBlockingPipes : public testing::TestWithParam<Blocking> {};

TEST_P(NonBlockingPipes, WaitAndLoseNothing) {
  const Blocking& b = GetParam();
  const Outcome expected = run(longSession());
  expectCleanEnd(expected);
  ASSERT_GT(expected.output.size(), 8 * pipeCapacity());

  Launch launch;
  launch.laterInputs = {longSession()};
  launch.nonBlockingInput = b.nonBlockingInput;
  launch.nonBlockingOutput = b.nonBlockingOutput;
  bool asked = false;
  launch.onOutput = [&](const std::string& output) {
    asked = asked || output.find(kPrompt) != std::string::npos;
  };
  launch.feedNextWhen = [&] { return asked; };
  launch.drainWhen = [&](const HeldOutput& held) {
    return !asked || !b.nonBlockingOutput || held.full();
  };
  const Outcome outcome = runProgram(program(), launch);
  expectCleanEnd(outcome);
  EXPECT_TRUE(outcome.output == expected.output)
      << outcome.output.size() << " bytes instead of " << expected.output.size();
}

INSTANTIATE_TEST_SUITE_P(Streams, NonBlockingPipes,
                         testing::Values(Blocking{"Input", true, false},
                                         Blocking{"Output", false, true},
                                         Blocking{"Both", true, true}),
                         [](const testing::TestParamInfo<Blocking>& info) {
                           return info.param.name;
                         });

// Feeds the later pieces of input one every `stepMs`, counted from the first prompt, so
// that the pieces come apart however long the program takes to start (under an emulator,
// on a busy machine).
void paceFromTheFirstPrompt(Launch& launch, int stepMs) {
  struct Pace {
    bool asked = false;
    std::chrono::steady_clock::time_point last;  // the prompt, then the last piece
  };
  const auto pace = std::make_shared<Pace>();
  launch.onOutput = [pace](const std::string& output) {
    if (!pace->asked && output.find(kPrompt) != std::string::npos) {
      pace->asked = true;
      pace->last = std::chrono::steady_clock::now();
    }
  };
  launch.feedNextWhen = [pace, stepMs] {
    const auto now = std::chrono::steady_clock::now();
    if (!pace->asked || now - pace->last < std::chrono::milliseconds(stepMs)) return false;
    pace->last = now;
    return true;
  };
}

// Another program sharing standard input makes it non-blocking in the middle of the
// session, and the input comes in pieces, each while the program waits for more: however
// the bytes are cut, a number, a sign or a word split between two pieces is read whole.
const std::string kSplitInput =
    "5\n-1\n12abc\n+7 -0 -\n99999999999\nxyz 3\n-2147483648\n  \t0042\n--9\n8";

struct Splitting {
  const char* name;
  bool socket;
};

void PrintTo(const Splitting& s, std::ostream* out) {
  *out << s.name;
}

class SplitReads : public testing::TestWithParam<Splitting> {};

Outcome runInPieces(bool socket, const std::string& first, std::vector<std::string> later,
                    int stepMs) {
  Launch launch;
  launch.input = first;
  launch.stdinSocket = socket;
  launch.nonBlockingInputAtMs = 0;
  launch.laterInputs = std::move(later);
  paceFromTheFirstPrompt(launch, stepMs);
  return runProgram(program(), launch);
}

TEST_P(SplitReads, GiveTheSameBytesAsOneRead) {
  const Outcome whole = run(kSplitInput);
  expectCleanEnd(whole);
  for (std::size_t cut = 1; cut < kSplitInput.size(); ++cut) {
    const Outcome outcome =
        runInPieces(GetParam().socket, kSplitInput.substr(0, cut), {kSplitInput.substr(cut)}, 20);
    expectCleanEnd(outcome);
    EXPECT_EQ(outcome.output, whole.output) << "cut after byte " << cut;
  }
  std::vector<std::string> bytes;
  for (char c : kSplitInput.substr(1)) bytes.emplace_back(1, c);
  const Outcome byByte = runInPieces(GetParam().socket, kSplitInput.substr(0, 1), bytes, 3);
  expectCleanEnd(byByte);
  EXPECT_EQ(byByte.output, whole.output) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Streams, SplitReads,
                         testing::Values(Splitting{"Pipe", false}, Splitting{"Socket", true}),
                         [](const testing::TestParamInfo<Splitting>& info) {
                           return info.param.name;
                         });

// Signals whose default is to stop, continue or nothing at all, sent over and over while
// the program waits for input, in read(2) and (once input turns non-blocking) in poll(2):
// none of them may end a read early, lose a byte or take one twice.
TEST(Streams, StopContinueAndIgnoredSignalsLoseNothing) {
  const Outcome whole = run(kSplitInput);
  expectCleanEnd(whole);
  for (const bool nonBlocking : {false, true}) {
    Launch launch;
    launch.input = kSplitInput.substr(0, 1);
    for (char c : kSplitInput.substr(1)) launch.laterInputs.emplace_back(1, c);
    paceFromTheFirstPrompt(launch, 5);
    launch.nonBlockingInputAtMs = nonBlocking ? 0 : -1;
    const Outcome outcome = runFunction(
        [] {
          std::vector<std::string> command = emulator();
          command.push_back(program());
          std::vector<char*> argv;
          for (std::string& word : command) argv.push_back(&word[0]);
          argv.push_back(nullptr);
          const pid_t child = fork();
          if (child == 0) {
            execv(argv[0], argv.data());
            _exit(127);
          }
          const int storm[] = {SIGSTOP, SIGCONT, SIGWINCH, SIGCHLD, SIGURG, SIGCONT};
          int status = 0;
          for (unsigned sent = 0; waitpid(child, &status, WNOHANG) == 0; ++sent) {
            kill(child, storm[sent % (sizeof storm / sizeof storm[0])]);
            if (sent % 8 == 7) usleep(100);
          }
          return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        },
        launch);
    expectCleanEnd(outcome);
    EXPECT_EQ(outcome.output, whole.output) << (nonBlocking ? "non-blocking" : "blocking");
  }
}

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

// The end-of-file key (Ctrl-D) of a terminal in canonical mode ends a read early: at the
// start of a line it is the end of input, in the middle of a line it hands over what was
// typed so far, and a second one then ends the input. Backspace is the terminal's own.
// Whatever is typed, the screen shows what the C++ library's reading shows.
struct Typing {
  const char* name;
  std::string keys;
};

void PrintTo(const Typing& t, std::ostream* out) {
  *out << t.name;
}

class TerminalKeys : public testing::TestWithParam<Typing> {};

std::string typedSession(const std::string& dialogue, const std::string& keys, int& status) {
  TerminalMode mode;
  mode.raw = true;  // no echo: the screen holds only what the program wrote
  TerminalSession terminal(dialogue, mode);
  if (!terminal.waitFor(kPrompt)) return "no prompt: " + terminal.screen();
  terminal.type(keys);
  status = terminal.finish();
  return terminal.screen();
}

TEST_P(TerminalKeys, ReadAsTheLibraryReadsThem) {
  if (!terminalsAvailable()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  int expectedStatus = -2, status = -2;
  const std::string expected = typedSession(reference(), GetParam().keys, expectedStatus);
  ASSERT_EQ(expectedStatus, 0) << expected;
  EXPECT_EQ(typedSession(program(), GetParam().keys, status), expected);
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalKeys,
                         testing::Values(Typing{"AtTheStart", "\x04"},
                                         Typing{"AfterALine", "5\n\x04"},
                                         Typing{"TwiceAfterADigitString", "12\x04\x04"},
                                         Typing{"MidNumberThenMoreDigits",
                                                "12\x04"
                                                "3\n-1\n\x04"},
                                         Typing{"TwiceAfterAWord", "abc\x04\x04"},
                                         Typing{"AfterARejectedLine", "abc\n\x04"},
                                         Typing{"AfterALoneSign", "-\x04\x04"},
                                         Typing{"LoneSignThenTheLine",
                                                "-\x04"
                                                "5\n\x04"},
                                         Typing{"TwiceAfterTooManyDigits", "99999999999\x04\x04"},
                                         Typing{"NumberThenWordThenQuery", "5 abc\n-1\n\x04"},
                                         Typing{"Backspace",
                                                "1\x7f"
                                                "2\n-1\n\x04"},
                                         Typing{"LineKilled",
                                                "77\x15"
                                                "8\n-1\n\x04"}),
                         [](const testing::TestParamInfo<Typing>& info) {
                           return info.param.name;
                         });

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
#ifdef BSTREE_SANITIZED
  GTEST_SKIP() << "the program is built with the sanitizers, which valgrind cannot run";
#endif
  if (!emulator().empty()) {
    GTEST_SKIP() << "the program runs under an emulator, and valgrind cannot run it there";
  }
  const std::string valgrind = findOnPath("valgrind");
  if (valgrind.empty()) GTEST_SKIP() << "valgrind not found";
  Launch launch;
  launch.arguments = {"-q", "--error-exitcode=99", "--leak-check=full",
                      "--errors-for-leak-kinds=definite,indirect", program()};
  launch.stdinPath = BSTREE_SESSION;
  const Outcome outcome = runHostProgram(valgrind, launch);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.errors;
  EXPECT_EQ(outcome.errors, "");
  EXPECT_NE(outcome.output.find("The min node is"), std::string::npos);
}

}  // namespace
