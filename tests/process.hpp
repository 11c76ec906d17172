// Runs a child process with real file descriptors for its standard streams and collects
// what it wrote, write by write where the output allows it.
#pragma once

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
  // Fed after `input`, one piece each time laterInputStepMs more have passed.
  std::vector<std::string> laterInputs;
  int laterInputStepMs = 100;
  // Another program's copy of standard input turned non-blocking after this long, and again
  // as each later piece is fed; below 0, never.
  int nonBlockingInputAtMs = -1;
  long addressSpaceLimit = 0;            // the child's RLIMIT_AS in bytes; 0 for none
  std::vector<std::string> environment;  // NAME=value settings added to the child's
  int timeoutSeconds = 20;               // the child is killed after this
};

struct Outcome {
  std::string output;               // everything written to standard output
  std::vector<std::string> writes;  // with StdoutKind::Packets: one entry per write
  std::string errors;               // everything written to standard error
  int exitStatus = -1;              // -1 when ended by a signal
  int signal = 0;
  bool timedOut = false;
};

// Runs `program` as the child.
Outcome runProgram(const std::string& program, const Launch& launch);

// Runs `body` in a forked child instead; the child exits with `body`'s result.
Outcome runFunction(const std::function<int()>& body, const Launch& launch);

// Whether this machine can open a pseudo-terminal.
bool terminalsAvailable();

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
  explicit TerminalSession(const std::string& program, TerminalMode mode = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads the screen until `text` has appeared since the last call; false on timeout
  // or when the terminal closes first.
  bool waitFor(std::string_view text, int timeoutSeconds = 10);
  void type(std::string_view keys);
  // Waits for the child to end; its exit status, or -1 after a signal or timeout.
  int finish(int timeoutSeconds = 10);
  const std::string& screen() const { return seen; }

 private:
  int master = -1;
  int pid = -1;
  std::string seen;
  std::size_t searchFrom = 0;
};
