// The floor for the session benchmark: reads all of standard input in blocks as large as
// the program's, then writes a recorded output to standard output with exactly the
// recorded write calls, and does nothing else.
//
//   bstree_replay SIZES DATA < INPUT
//
// SIZES holds one native uint32_t per write, DATA the bytes of all writes end to end.
// Both are mapped with their pages populated before the first write.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

static const char* mapWhole(const char* path, std::size_t& size) {
  int fd = open(path, O_RDONLY);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return nullptr;
  size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return "";
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  close(fd);
  return map == MAP_FAILED ? nullptr : static_cast<const char*>(map);
}

int main(int argc, char** argv) {
  std::size_t sizesBytes = 0, dataBytes = 0;
  const char* sizes = argc == 3 ? mapWhole(argv[1], sizesBytes) : nullptr;
  const char* data = argc == 3 ? mapWhole(argv[2], dataBytes) : nullptr;
  if (sizes == nullptr || data == nullptr) {
    std::fprintf(stderr, "usage: bstree_replay SIZES DATA\n");
    return 2;
  }
  static char block[1 << 16];
  for (ssize_t n; (n = read(0, block, sizeof block)) != 0;) {
    if (n < 0) return 1;
  }
  const auto* size = reinterpret_cast<const std::uint32_t*>(sizes);
  const std::size_t writes = sizesBytes / sizeof(std::uint32_t);
  for (std::size_t i = 0; i < writes; data += size[i], ++i) {
    if (write(1, data, size[i]) != static_cast<ssize_t>(size[i])) return 1;
  }
  return 0;
}
