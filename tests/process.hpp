// Runs a child process with real file descriptors for its standard streams and collects
// what it wrote, write by write where the output allows it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class StdoutKind {
  Pipe,        // an ordinary pipe, read to the end
  Packets,     // a SOCK_SEQPACKET socket: every write(2) arrives as one packet
  DevFull,     // /dev/full: every write fails with ENOSPC
  ClosedPipe,  // a pipe whose reading end is closed before the child starts
};

// How long a child may take before it is taken to hang and killed: far more than any run
// takes on a slow machine or under an emulator, and less than CTest's own limit.
constexpr int kHangSeconds = 300;

// Standard output's pipe while nobody reads it.
struct HeldOutput {
  std::size_t bytes = 0;   // in the pipe now
  double unchangedMs = 0;  // since that last changed
  // Half full or more and no longer filling: the program waits for room to write.
  bool full() const;
};

struct Launch {
  std::vector<std::string> arguments;  // after the program's name
  std::string input;                   // bytes fed to standard input, which then ends
  const char* stdinPath = nullptr;     // instead of `input`: a file opened for reading,
  int stdinPathFlags = 0;              // or opened with these flags (O_RDWR, say)
  bool stdinSocket = false;            // a stream socket instead of a pipe
  int stdinDescriptor = -1;            // instead of `input`: a descriptor the test opened
  bool stdinFromStdout = false;        // instead of `input`: standard output's own descriptor
  bool stdinClosed = false;            // instead of `input`: no standard input at all
  StdoutKind out = StdoutKind::Pipe;
  bool ignoreSigpipe = false;
  // The child's ends of the standard input and output pipes in non-blocking mode, as
  // another program may leave them.
  bool nonBlockingInput = false;
  bool nonBlockingOutput = false;
  int inputDelayMs = 0;   // nothing is fed before this
  int outputDelayMs = 0;  // nothing is read before this
  // Fed after `input`, one piece each time laterInputStepMs more have passed; or, with
  // feedNextWhen, each piece once all before it are fed and feedNextWhen() holds.
  std::vector<std::string> laterInputs;
  int laterInputStepMs = 100;
  std::function<bool()> feedNextWhen;
  // Standard output is read only once this holds (and outputDelayMs have passed).
  std::function<bool(const HeldOutput&)> drainWhen;
  // Both conditions are asked again and again while the child runs, and hold no longer
  // once it has ended (closed its standard error).
  // Another program's copy of standard input turned non-blocking after this long, and again
  // as each later piece is fed; below 0, never.
  int nonBlockingInputAtMs = -1;
  long addressSpaceLimit = 0;            // the child's RLIMIT_AS in bytes; 0 for none
  std::vector<std::string> environment;  // NAME=value settings added to the child's
  // Called with all that standard output brought so far, each time more arrives.
  std::function<void(const std::string& output)> onOutput;
  // Once this holds for the output so far, the child has stopAfterMs more to end on its
  // own, and is then killed: for a child that must go on waiting.
  std::function<bool(const std::string& output)> stopWhen;
  int stopAfterMs = 500;
  int timeoutSeconds = kHangSeconds;  // the child is killed after this
};

struct Outcome {
  std::string output;               // everything written to standard output
  std::vector<std::string> writes;  // with StdoutKind::Packets: one entry per write
  std::string errors;               // everything written to standard error
  int exitStatus = -1;              // -1 when ended by a signal
  int signal = 0;
  bool timedOut = false;  // still running at its time limit or after stopWhen, and killed
};

// The command that runs this build's programs: empty, or in a cross build the emulator
// (qemu-user) that runs the tests too.
const std::vector<std::string>& emulator();

// Runs `program` (a program of this build, under emulator()) as the child.
Outcome runProgram(const std::string& program, const Launch& launch);

// Runs `program`, a program of this machine (never under emulator()), as the child.
Outcome runHostProgram(const std::string& program, const Launch& launch);

// Runs `body` in a forked child instead; the child exits with `body`'s result.
Outcome runFunction(const std::function<int()>& body, const Launch& launch);

// Whether this machine can open a pseudo-terminal.
bool terminalsAvailable();

// How many bytes a pipe holds before a write must wait (16 pages on Linux, so 64 KiB or
// 1 MiB), measured on a pipe of its own.
std::size_t pipeCapacity();

struct TerminalMode {
  // No echo and no output processing: the screen then holds exactly what was written.
  bool raw = false;
  // Standard output opened on its own and non-blocking, and standard input non-blocking.
  bool nonBlockingOutput = false;
  bool nonBlockingInput = false;
};

// A session at a pseudo-terminal: the child's three standard streams are the terminal.
class TerminalSession {
 public:
  // `program` is a program of this build, run under emulator().
  explicit TerminalSession(const std::string& program, TerminalMode mode = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads the screen until `text` has appeared since the last call; false on timeout
  // or when the terminal closes first.
  bool waitFor(std::string_view text, int timeoutSeconds = kHangSeconds);
  void type(std::string_view keys);
  // Waits for the child to end; its exit status, or -1 after a signal or timeout.
  int finish(int timeoutSeconds = kHangSeconds);
  const std::string& screen() const { return seen; }

 private:
  int master = -1;
  int pid = -1;
  std::string seen;
  std::size_t searchFrom = 0;
};
