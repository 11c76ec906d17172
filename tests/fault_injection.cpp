// Failures that no real stream can be made to give on demand, injected into the program
// under test by preloading this library (LD_PRELOAD). BSTREE_INJECT chooses one:
//   poll-einval  every poll(2) fails with EINVAL, as when RLIMIT_NOFILE is lowered to 0
//   poll-enomem  every poll(2) fails with ENOMEM
//   write-zero   every write(2) to standard output returns 0, accepting nothing
// Everything else goes to the C library's own functions.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool injected(const char* failure) {
  const char* chosen = std::getenv("BSTREE_INJECT");
  return chosen != nullptr && std::strcmp(chosen, failure) == 0;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int poll(pollfd* streams, nfds_t count, int timeout) {
  if (injected("poll-einval") || injected("poll-enomem")) {
    errno = injected("poll-einval") ? EINVAL : ENOMEM;
    return -1;
  }
  static const auto realPoll = next<int (*)(pollfd*, nfds_t, int)>("poll");
  return realPoll(streams, count, timeout);
}

extern "C" ssize_t write(int stream, const void* bytes, size_t size) {
  if (stream == STDOUT_FILENO && injected("write-zero")) return 0;
  static const auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
  return realWrite(stream, bytes, size);
}
