// Session benchmark: how much the program costs beyond the writes it has to make.
//
// Each standard session (fixed seed) is run once with standard output a SOCK_SEQPACKET
// socket, which keeps every write(2) apart: that records the bytes and the write calls.
// Then the program and the floor (bstree_replay, which reads the same input and makes the
// same write calls with the recorded bytes, and nothing else) are timed as whole
// processes, interleaved, with standard output to /dev/null and to a pipe drained by this
// process, the measured process on one core and this one on another. Medians are shown.
//
//   bstree_bench [RUNS]      (default 15 runs of each)
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Session {
  std::string name;
  std::string input;
};

std::vector<Session> standardSessions() {
  std::mt19937 random(1000003);
  auto value = [&] { return std::to_string(random() % 1000001); };

  Session randomSession{"1000 random", ""};
  for (int i = 0; i < 1000; ++i) randomSession.input += value() + "\n";

  Session ascending{"300 ascending", ""};
  for (int i = 1; i <= 300; ++i) ascending.input += std::to_string(i) + "\n";

  // Mostly insertions, with rejected words and minimum queries among them.
  Session mixed{"2000 mixed", ""};
  const char* words[] = {"abc", "twelve", "1e5x", "--3", "99999999999"};
  for (int i = 0; i < 2000; ++i) {
    const unsigned kind = random() % 10;
    if (kind == 0) {
      mixed.input += std::string(words[random() % 5]) + "\n";
    } else if (kind == 1) {
      mixed.input += "-" + std::to_string(1 + random() % 1000) + "\n";
    } else {
      mixed.input += value() + "\n";
    }
  }
  // Sessions where reading is most of the work: each turn is one short number or word and
  // two writes.
  const int turns = 500000;
  Session queries{"0.5M queries", "5\n"};
  Session rejected{"0.5M rejected", ""};
  Session oneLine{"0.5M one line", "5\n"};
  for (int i = 0; i < turns; ++i) {
    queries.input += "-1\n";
    rejected.input += "x\n";
    oneLine.input += "-1 ";
  }
  oneLine.input += "\n";
  return {randomSession, ascending, mixed, queries, rejected, oneLine};
}

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(2);
}

double seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string temporaryFile(const std::string& contents) {
  char path[] = "/tmp/bstree_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) die("mkstemp");
  for (std::size_t done = 0; done < contents.size();) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) die("write");
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  return path;
}

// The benchmark runs the measured process on one core and itself (the pipe's consumer) on
// another, so that neither is moved around or shares its core with the other.
cpu_set_t programCore, consumerCore;

void chooseCores() {
  cpu_set_t allowed;
  CPU_ZERO(&programCore);
  CPU_ZERO(&consumerCore);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) die("sched_getaffinity");
  int found = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, found++ == 0 ? &consumerCore : &programCore);
  }
  if (found < 2) programCore = consumerCore;  // a single core: both share it
  if (sched_setaffinity(0, sizeof consumerCore, &consumerCore) != 0) die("sched_setaffinity");
}

// Starts `argv` with standard input from `inputPath` and standard output on `outFd`.
pid_t start(const std::vector<std::string>& argv, const std::string& inputPath, int outFd) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    const int in = open(inputPath.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(outFd, 1) < 0) _exit(126);
    close(in);
    close(outFd);
    sched_setaffinity(0, sizeof programCore, &programCore);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void expectSuccess(pid_t pid, const std::string& what) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s did not end with status 0\n", what.c_str());
    std::exit(2);
  }
}

struct Recording {
  std::string sizesPath, dataPath;
  std::uint64_t bytes = 0, writes = 0;
};

Recording record(const std::string& inputPath) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets) != 0) die("socketpair");
  pid_t pid = start({BSTREE_PROGRAM}, inputPath, sockets[1]);
  close(sockets[1]);
  std::string data, sizes;
  std::vector<char> packet(1 << 22);
  for (ssize_t n; (n = recv(sockets[0], packet.data(), packet.size(), MSG_TRUNC)) > 0;) {
    if (static_cast<std::size_t>(n) > packet.size()) die("a write larger than the packet buffer");
    const auto size = static_cast<std::uint32_t>(n);
    data.append(packet.data(), size);
    sizes.append(reinterpret_cast<const char*>(&size), sizeof size);
  }
  close(sockets[0]);
  expectSuccess(pid, "the recorded session");
  Recording recording{temporaryFile(sizes), temporaryFile(data), data.size(),
                      sizes.size() / sizeof(std::uint32_t)};
  return recording;
}

// One whole run, in seconds: to /dev/null, or to a pipe that this process drains.
double timeRun(const std::vector<std::string>& argv, const std::string& inputPath, bool toPipe) {
  static std::vector<char> sink(1 << 16);
  int fds[2];
  if (toPipe) {
    if (pipe(fds) != 0) die("pipe");
  } else {
    fds[0] = -1;
    fds[1] = open("/dev/null", O_WRONLY);
  }
  const double begin = seconds();
  pid_t pid = start(argv, inputPath, fds[1]);
  close(fds[1]);
  if (toPipe) {
    // The consumer never sleeps: it polls with reads that do not block, so that no write
    // has to wake it. A sleeping consumer makes the cost of a write depend on whether the
    // writer is just faster or just slower than the reader, and swamps the comparison.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    for (;;) {
      const ssize_t n = read(fds[0], sink.data(), sink.size());
      if (n == 0 || (n < 0 && errno != EAGAIN)) break;
    }
    close(fds[0]);
  }
  expectSuccess(pid, argv[0]);
  return seconds() - begin;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  chooseCores();
  struct Row {
    Session session;
    std::string inputPath;
    Recording recording;
    std::vector<double> times[4];  // program null, floor null, program pipe, floor pipe
  };
  std::vector<Row> rows;
  for (Session& session : standardSessions()) {
    Row row{session, temporaryFile(session.input), {}, {}};
    row.recording = record(row.inputPath);
    rows.push_back(row);
  }

  for (int run = 0; run < runs; ++run) {
    for (Row& row : rows) {
      const std::vector<std::string> program = {BSTREE_PROGRAM};
      const std::vector<std::string> floor = {BSTREE_REPLAY, row.recording.sizesPath,
                                              row.recording.dataPath};
      for (bool toPipe : {false, true}) {
        row.times[toPipe ? 2 : 0].push_back(timeRun(program, row.inputPath, toPipe));
        row.times[toPipe ? 3 : 1].push_back(timeRun(floor, row.inputPath, toPipe));
      }
    }
  }

  std::printf(
      "Medians of %d runs, in milliseconds; floor = the same input read and the same write calls "
      "replayed.\n\n",
      runs);
  std::printf("%-14s %12s %9s | %9s %9s %7s | %9s %9s %7s\n", "session", "bytes", "writes", "null",
              "floor", "ratio", "pipe", "floor", "ratio");
  for (const Row& row : rows) {
    double m[4];
    for (int i = 0; i < 4; ++i) m[i] = median(row.times[i]) * 1e3;
    std::printf("%-14s %12llu %9llu | %9.1f %9.1f %7.3f | %9.1f %9.1f %7.3f\n",
                row.session.name.c_str(), static_cast<unsigned long long>(row.recording.bytes),
                static_cast<unsigned long long>(row.recording.writes), m[0], m[1], m[0] / m[1],
                m[2], m[3], m[2] / m[3]);
    for (const std::string& path :
         {row.inputPath, row.recording.sizesPath, row.recording.dataPath}) {
      unlink(path.c_str());
    }
  }
  return 0;
}
