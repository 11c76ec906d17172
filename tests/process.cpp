#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void recordStatus(int status, Outcome& outcome) {
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
}

// Kills the child once `deadline` has passed; reaps it either way.
void reap(pid_t pid, double deadline, Outcome& outcome) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return recordStatus(status, outcome);
    if (now() > deadline) {
      outcome.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return recordStatus(status, outcome);
    }
    usleep(1000);
  }
}

Outcome launchChild(const std::function<void()>& becomeChild, const Launch& launch) {
  signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the tests
  std::fflush(nullptr);      // or a forked child would write our buffered output again
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  const bool fedInput = !launch.stdinPath && launch.stdinDescriptor < 0 &&
                        !launch.stdinFromStdout && !launch.stdinClosed;
  if (fedInput && launch.stdinSocket && socketpair(AF_UNIX, SOCK_STREAM, 0, in) != 0) {
    fail("socketpair");
  }
  if (fedInput && !launch.stdinSocket && pipe(in) != 0) fail("pipe");
  if (pipe(err) != 0) fail("pipe");
  switch (launch.out) {
    case StdoutKind::Pipe:
    case StdoutKind::ClosedPipe:
      if (pipe(out) != 0) fail("pipe");
      break;
    case StdoutKind::Packets:
      if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, out) != 0) fail("socketpair");
      break;
    case StdoutKind::DevFull:
      out[1] = open("/dev/full", O_WRONLY);
      if (out[1] < 0) fail("open /dev/full");
      break;
  }
  if (launch.out == StdoutKind::ClosedPipe) {
    close(out[0]);
    out[0] = -1;
  }

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    int inFd = in[0];
    if (launch.stdinPath) inFd = open(launch.stdinPath, launch.stdinPathFlags | O_NOCTTY);
    if (launch.stdinDescriptor >= 0) inFd = launch.stdinDescriptor;
    if (launch.stdinFromStdout) inFd = out[1];
    if (inFd < 0 && !launch.stdinClosed) _exit(126);
    if (launch.nonBlockingInput) setNonBlocking(inFd);
    if (launch.nonBlockingOutput) setNonBlocking(out[1]);
    if (!launch.stdinClosed) dup2(inFd, 0);
    // A packet socket's writing end is out[0]'s peer; either end works, take out[1].
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (launch.stdinClosed) close(0);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    signal(SIGPIPE, launch.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    if (launch.addressSpaceLimit > 0) {
      const rlimit limit = {static_cast<rlim_t>(launch.addressSpaceLimit),
                            static_cast<rlim_t>(launch.addressSpaceLimit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    for (const std::string& setting : launch.environment) {
      const std::size_t equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    becomeChild();
    _exit(127);
  }

  // The parent keeps its copy of the child's reading end only to change its mode later:
  // both copies are one open file description.
  int sharedIn = launch.nonBlockingInputAtMs >= 0 ? in[0] : -1;
  std::size_t flippedAt = static_cast<std::size_t>(-1);  // the step it was last made so at
  if (in[0] >= 0 && sharedIn < 0) close(in[0]);
  close(out[1]);
  close(err[1]);
  int inFd = in[1];
  if (inFd >= 0) setNonBlocking(inFd);
  if (out[0] >= 0) setNonBlocking(out[0]);
  setNonBlocking(err[0]);
  const double started = now();

  // Feeds the input and drains both outputs at once, so that no pipe fills up.
  Outcome outcome;
  std::string feed = launch.input;
  std::vector<std::size_t> feedableAfter;  // how much may be fed once each step has passed
  for (const std::string& piece : launch.laterInputs) {
    feed += piece;
    feedableAfter.push_back(feed.size());
  }
  std::size_t fed = 0;
  if (inFd >= 0 && feed.empty()) {
    close(inFd);
    inFd = -1;
  }
  double deadline = now() + launch.timeoutSeconds;
  bool stopping = false;  // stopWhen has held, and the deadline is now stopAfterMs later
  int outFd = out[0];
  int errFd = err[0];
  std::size_t piecesReleased = 0;  // with feedNextWhen: the later pieces it has let go
  HeldOutput held;
  double heldChangedAt = now();
  std::vector<char> chunk(1 << 20);
  while ((outFd >= 0 || errFd >= 0) && now() < deadline) {
    const double elapsedMs = (now() - started) * 1e3;
    const bool ended = errFd < 0;  // the child has closed standard error: nothing is held
    if (launch.feedNextWhen && piecesReleased < feedableAfter.size() &&
        fed == (piecesReleased == 0 ? launch.input.size() : feedableAfter[piecesReleased - 1]) &&
        (ended || launch.feedNextWhen())) {
      ++piecesReleased;
    }
    const auto stepsPassed =
        launch.feedNextWhen
            ? piecesReleased
            : std::min(static_cast<std::size_t>(elapsedMs / launch.laterInputStepMs),
                       feedableAfter.size());
    // Non-blocking again before every later piece: the program may have made it blocking.
    if (sharedIn >= 0 && elapsedMs >= launch.nonBlockingInputAtMs && stepsPassed != flippedAt) {
      setNonBlocking(sharedIn);
      flippedAt = stepsPassed;
    }
    const std::size_t feedable =
        stepsPassed == 0 ? launch.input.size() : feedableAfter[stepsPassed - 1];
    const int feedFd = elapsedMs >= launch.inputDelayMs && fed < feedable ? inFd : -1;
    if (launch.drainWhen && outFd >= 0) {
      // Where FIONREAD cannot tell, the pipe counts as full.
      int bytes = 0;
      const std::size_t inPipe =
          ioctl(outFd, FIONREAD, &bytes) == 0 ? static_cast<std::size_t>(bytes) : pipeCapacity();
      if (inPipe != held.bytes) {
        held.bytes = inPipe;
        heldChangedAt = now();
      }
      held.unchangedMs = (now() - heldChangedAt) * 1e3;
    }
    const bool drain =
        elapsedMs >= launch.outputDelayMs && (!launch.drainWhen || ended || launch.drainWhen(held));
    const int drainFd = drain ? outFd : -1;
    pollfd fds[3] = {{drainFd, POLLIN, 0}, {errFd, POLLIN, 0}, {feedFd, POLLOUT, 0}};
    if (poll(fds, 3, 10) < 0 && errno != EINTR) fail("poll");
    if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
      ssize_t n = write(inFd, feed.data() + fed, feedable - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) fed = feed.size();  // the child stopped reading
      if (fed == feed.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    for (int which = 0; which < 2; ++which) {
      int& fd = which == 0 ? outFd : errFd;
      if (!(fds[which].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fd, chunk.data(), chunk.size());
      if (n > 0) {
        std::string piece(chunk.data(), static_cast<std::size_t>(n));
        if (which == 1) {
          outcome.errors += piece;
        } else {
          outcome.output += piece;
          if (launch.out == StdoutKind::Packets) outcome.writes.push_back(piece);
          if (launch.onOutput) launch.onOutput(outcome.output);
          if (launch.stopWhen && !stopping && launch.stopWhen(outcome.output)) {
            stopping = true;
            deadline = std::min(deadline, now() + launch.stopAfterMs / 1e3);
          }
        }
      } else if (n == 0 || errno != EAGAIN) {
        close(fd);
        fd = -1;
      }
    }
  }
  for (int fd : {inFd, outFd, errFd, sharedIn}) {
    if (fd >= 0) close(fd);
  }
  reap(pid, deadline, outcome);
  return outcome;
}

// What a fresh pipe takes before a write would have to wait.
std::size_t measurePipeCapacity() {
  int ends[2];
  if (pipe(ends) != 0) fail("pipe");
  setNonBlocking(ends[1]);
  std::size_t held = 0;
  static const char block[4096] = {};
  for (ssize_t n; (n = write(ends[1], block, sizeof block)) > 0;)
    held += static_cast<std::size_t>(n);
  // The last pages may take less than a whole block.
  for (ssize_t n; (n = write(ends[1], block, 1)) > 0;) held += static_cast<std::size_t>(n);
  close(ends[0]);
  close(ends[1]);
  return held;
}

// The words of the command that runs `program` with `arguments`, for execv.
std::vector<char*> commandLine(const std::vector<std::string>& runner, const std::string& program,
                               const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& word : runner) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

const std::vector<std::string>& emulator() {
  static const std::vector<std::string> words = {BSTREE_EMULATOR};
  return words;
}

Outcome runProgram(const std::string& program, const Launch& launch) {
  if (emulator().empty()) {
    std::vector<char*> argv = commandLine({}, program, launch.arguments);
    return launchChild([&] { execv(argv[0], argv.data()); }, launch);
  }
  // The settings go to the emulated program alone (qemu-user's -E), not to the emulator,
  // whose own loader would try to preload a library built for the other architecture.
  std::vector<std::string> runner = emulator();
  for (const std::string& setting : launch.environment)
    runner.insert(runner.end(), {"-E", setting});
  Launch emulated = launch;
  emulated.environment.clear();
  std::vector<char*> argv = commandLine(runner, program, launch.arguments);
  return launchChild([&] { execv(argv[0], argv.data()); }, emulated);
}

Outcome runHostProgram(const std::string& program, const Launch& launch) {
  std::vector<char*> argv = commandLine({}, program, launch.arguments);
  return launchChild([&] { execv(argv[0], argv.data()); }, launch);
}

Outcome runFunction(const std::function<int()>& body, const Launch& launch) {
  return launchChild([&] { std::exit(body()); }, launch);
}

bool HeldOutput::full() const {
  return 2 * bytes >= pipeCapacity() && unchangedMs >= 20;
}

std::size_t pipeCapacity() {
  static const std::size_t capacity = measurePipeCapacity();
  return capacity;
}

bool terminalsAvailable() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  const bool usable = grantpt(master) == 0 && unlockpt(master) == 0 && ptsname(master) != nullptr;
  close(master);
  return usable;
}

TerminalSession::TerminalSession(const std::string& program, TerminalMode mode) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("posix_openpt");
  const std::string slave = ptsname(master);
  std::vector<char*> argv = commandLine(emulator(), program, {});
  pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    setsid();
    int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(126);
    if (mode.raw) {
      termios settings{};
      tcgetattr(fd, &settings);
      settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(fd, TCSANOW, &settings);
    }
    for (int std = 0; std < 3; ++std) dup2(fd, std);
    if (mode.nonBlockingOutput) {
      // A second open is a file description of its own, so that making standard input
      // blocking again leaves this one as it is.
      const int out = open(slave.c_str(), O_RDWR | O_NONBLOCK);
      if (out < 0) _exit(126);
      dup2(out, 1);
    }
    if (mode.nonBlockingInput) setNonBlocking(0);
    for (int other = 3; other < 256; ++other) close(other);
    execv(argv[0], argv.data());
    _exit(127);
  }
  setNonBlocking(master);
}

TerminalSession::~TerminalSession() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (master >= 0) close(master);
}

bool TerminalSession::waitFor(std::string_view text, int timeoutSeconds) {
  const double deadline = now() + timeoutSeconds;
  char buffer[4096];
  for (;;) {
    std::size_t found = seen.find(text, searchFrom);
    if (found != std::string::npos) {
      searchFrom = found + text.size();
      return true;
    }
    if (now() > deadline) return false;
    pollfd fds{master, POLLIN, 0};
    poll(&fds, 1, 50);
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno == EIO) return false;  // the child is gone and the terminal closed
  }
}

void TerminalSession::type(std::string_view keys) {
  if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) fail("write");
}

int TerminalSession::finish(int timeoutSeconds) {
  Outcome outcome;
  char buffer[4096];
  const double deadline = now() + timeoutSeconds;
  // Keep reading so that the child never blocks on a full terminal.
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      recordStatus(status, outcome);
      break;
    }
    if (now() > deadline) {
      reap(pid, deadline, outcome);
      break;
    }
    usleep(1000);
  }
  // What the child wrote just before it ended is still to be read.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  pid = -1;
  return outcome.timedOut ? -1 : outcome.exitStatus;
}
