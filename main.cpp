// bst - a binary search tree of integers, shown at the console.
//
// Type whole numbers at the prompt, one per line (or several on a line, separated by
// spaces). A number of zero or more is inserted into the tree, and the whole tree is
// printed twice: an ascending, comma-separated listing and a sideways diagram with the
// root at the left margin, the right subtree above its parent and the left one below.
// A negative number asks for the smallest value held. Anything else is rejected, the
// rest of its line is thrown away, and the number is asked for again.
//
// The dialogue has no command to end it: it ends at the end of input (Ctrl-D on a
// terminal), after writing a newline, with exit status 0; with status 1 if standard
// input cannot be read, standard output cannot be written, or memory is too short for
// the program to go on at all.
//
// Build and run: make run. Tests: make test.

#include <fcntl.h>     // fcntl(2), to make standard input blocking again
#include <poll.h>      // poll(2), to wait for standard output
#include <sys/stat.h>  // fstat(2), to tell a pipe or terminal on standard input
#include <unistd.h>    // write(2), for standard output

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

// ---- Standard output: everything written waits here until the next flush ----------

// A flush sends all that is pending with one write(2) of its own, so the reader sees
// exactly our flush points. The stdio and iostream layers would do the same with several
// times the work per line, and printing the tree is one flush per line. Only when more
// is written between two flushes than the buffer holds does part of it go out early.
constexpr std::size_t outputCapacity = 1 << 16;
static char pendingOutput[outputCapacity];
static std::size_t pendingLength = 0;        // never more than outputCapacity
static const char* roomEnd = pendingOutput;  // the end of the room outputRoom last gave

[[noreturn]] static void failOutput() {
  std::fprintf(stderr, "bst: cannot write standard output: %s\n", std::strerror(errno));
  std::exit(1);
}

// Standard output may have been left non-blocking by another program: then a full pipe
// or terminal means waiting, not failing.
static void waitUntilWritable() {
  pollfd output = {STDOUT_FILENO, POLLOUT, 0};
  while (poll(&output, 1, -1) < 0 && errno == EINTR) {
  }
}

// After a write that sent nothing: returns when it is worth trying again, or stops the
// program. Kept apart from flushOutput, which runs once per line, so that its rare work
// costs that loop nothing.
[[gnu::noinline]] static void recoverFromFailedWrite(ssize_t written) {
  if (written < 0 && errno == EINTR) return;
  if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return waitUntilWritable();
  failOutput();
}

// Sends the pending bytes to standard output; stops the program if they cannot go.
static void flushOutput() {
  assert(pendingLength <= outputCapacity);
  for (const char* next = pendingOutput; pendingLength != 0;) {
    const ssize_t written = write(STDOUT_FILENO, next, pendingLength);
    if (written <= 0) {
      recoverFromFailedWrite(written);
      continue;
    }
    next += written;
    pendingLength -= static_cast<std::size_t>(written);
  }
}

// Memory so short that the program cannot go on: not even std::bad_alloc can be made
// (the C++ runtime then ends the program here), or a number cannot be read. What was
// written goes out, one line says why, status 1.
[[noreturn]] static void endOutOfMemory() {
  flushOutput();
  std::fputs("bst: out of memory\n", stderr);
  std::_Exit(1);
}

// Returns room for `size` bytes (at most the capacity) at the end of the buffer.
static char* outputRoom(std::size_t size) {
  assert(size <= outputCapacity);
  if (outputCapacity - pendingLength < size) flushOutput();
  roomEnd = pendingOutput + pendingLength + size;
  return pendingOutput + pendingLength;
}

// Keeps what was put into the room from outputRoom, up to `end`.
static void keepOutput(const char* end) {
  assert(end <= roomEnd);  // or more was put there than its room was asked for
  pendingLength = static_cast<std::size_t>(end - pendingOutput);
}

static void writeChar(char c) {
  char* room = outputRoom(1);
  *room = c;
  keepOutput(room + 1);
}

static void writeText(std::string_view text) {
  while (!text.empty()) {
    const std::size_t piece = std::min(text.size(), outputCapacity);
    char* room = outputRoom(piece);
    std::memcpy(room, text.data(), piece);
    keepOutput(room + piece);
    text.remove_prefix(piece);
  }
}

static void writeSpaces(std::size_t count) {
  while (count != 0) {
    const std::size_t piece = std::min(count, outputCapacity);
    char* room = outputRoom(piece);
    std::memset(room, ' ', piece);
    keepOutput(room + piece);
    count -= piece;
  }
}

// "00" to "99": decimal numbers are written two digits at a time.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
static constexpr DigitPairs digitPairs;

// The longest number putNumber writes: a sign and every digit of the int farthest from 0.
constexpr std::size_t numberRoom = std::numeric_limits<int>::digits10 + 2;

// Puts `value` in decimal at `out` and returns the end. The digit pairs are found right to
// left and written left to right, so that each byte is stored once, where it stays.
static char* putNumber(char* out, int value) {
  if (value < 0) *out++ = '-';
  unsigned rest = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  unsigned pairs[numberRoom / 2];  // all digits but the first one or two, two by two
  int pairCount = 0;
  for (; rest >= 100; rest /= 100) pairs[pairCount++] = rest % 100;
  if (rest >= 10) {
    std::memcpy(out, digitPairs.text + 2 * rest, 2);
    out += 2;
  } else {
    *out++ = static_cast<char>('0' + rest);
  }
  while (pairCount != 0) {
    std::memcpy(out, digitPairs.text + 2 * pairs[--pairCount], 2);
    out += 2;
  }
  return out;
}

static void writeNumber(int value) {
  keepOutput(putNumber(outputRoom(numberRoom), value));
}

// One entry of the ascending listing: the value and its separator.
constexpr std::string_view listingSeparator = ", ";
constexpr std::size_t listingEntryRoom = numberRoom + listingSeparator.size();

static void writeListingEntry(int value) {
  char* end = putNumber(outputRoom(listingEntryRoom), value);
  std::memcpy(end, listingSeparator.data(), listingSeparator.size());
  keepOutput(end + listingSeparator.size());
}

// One node's line of the diagram: `indent` spaces, the prefix, the value, the marker and
// the newline; all but the spaces take one room.
constexpr std::size_t diagramTailRoom = 1 + numberRoom + 1 + 1;

static void writeDiagramLine(std::size_t indent, char prefix, int value, char marker) {
  writeSpaces(indent);
  char* room = outputRoom(diagramTailRoom);
  room[0] = prefix;
  char* end = putNumber(room + 1, value);
  end[0] = marker;
  end[1] = '\n';
  keepOutput(end + 2);
}

// Ends a line: a newline, then a flush, so that the line is seen at once.
static void endLine() {
  writeChar('\n');
  flushOutput();
}

// ---- Node: one stored number ------------------------------------------------------

class Node {
 public:
  int value;
  Node* left;   // values <= value
  Node* right;  // values > value

  explicit Node(int i) : value(i), left(nullptr), right(nullptr) {}
};

// ---- BinaryTree: an unbalanced search tree; equal values go to the left -----------

// Every operation that takes a `start` node reads a null `start` as the whole tree.
// Nothing here recurses, so a tree as tall as it is long (sorted input) is no danger.
class BinaryTree {
  friend struct TreeInspector;  // the unit tests' window on the private fields

 public:
  BinaryTree() : head(nullptr), currentSize(0) {}
  BinaryTree(const BinaryTree&) = delete;
  BinaryTree& operator=(const BinaryTree&) = delete;
  ~BinaryTree() { releaseNodes(); }

  // The root, or null for an empty tree.
  Node* getHead() const { return head; }

  // Whether `value` is held in the subtree at `start`; walks one path down.
  bool find_optimal(int value, Node* start) const {
    for (Node* node = start ? start : head; node != nullptr;
         node = value <= node->value ? node->left : node->right) {
      if (node->value == value) return true;
    }
    return false;
  }

  // The leftmost node below `start` (the last inserted copy of the minimum), or null.
  Node* get_min_node(Node* start) const {
    Node* node = start ? start : head;
    while (node != nullptr && node->left != nullptr) node = node->left;
    return node;
  }

  // Adds `i` as a new leaf below `start`. If memory runs out, std::bad_alloc leaves the
  // tree as it was.
  void insert(int i, Node* start) {
    Node** link = start ? childLink(start, i) : &head;
    std::size_t depth = start ? 1 : 0;  // counted from `start`
    for (; *link != nullptr; ++depth) link = childLink(*link, i);

    // The printings' stack holds one frame per node of a path. It grows here, before
    // the tree changes, so that printing the whole tree never needs memory.
    if (frames.capacity() <= depth) frames.reserve(std::max(2 * frames.capacity(), depth + 1));
    *link = new Node(i);
    ++currentSize;
  }

  // Ascending listing of the subtree at `start`, every value followed by ", ", and no
  // line end: the diagram's heading ends the line.
  void printTree(Node* start) {
    Node* node = start ? start : head;
    if (node == nullptr) {
      writeText("Empty tree");
      endLine();
      return;
    }
    frames.clear();
    for (;;) {
      for (; node != nullptr; node = node->left) frames.emplace_back(node, 0, '\0');
      if (frames.empty()) break;
      node = frames.back().node;
      frames.pop_back();
      writeListingEntry(node->value);
      node = node->right;
    }
  }

  // Sideways diagram of the subtree at `start`: right subtree above, left below, each
  // level `count` columns further in. `space` is the width of the field for this node's
  // `prefix` character; a subtree printed with `space` 0 gets the heading first.
  void printTreeGeeks(int count, int space, char prefix, Node* start) {
    Node* node = start ? start : head;
    if (node == nullptr) {
      writeText("\nPrinting Tree (Geeks): Empty tree");
      endLine();
      return;
    }
    // A frame stands for the call that prints one subtree; it is entered (and may print
    // the heading) when pushed, and prints its own node when popped.
    frames.clear();
    long long width = space;
    for (;;) {
      for (; node != nullptr; node = node->right, width += count, prefix = '/') {
        if (width == 0) {
          writeText("\nPrinting Tree (Geeks) ****************");
          endLine();
        }
        frames.emplace_back(node, width, prefix);
      }
      if (frames.empty()) break;
      const Frame& top = frames.back();  // not copied whole: see Frame
      printDiagramLine(top);
      node = top.node->left;
      width = top.width + count;
      prefix = '\\';
      frames.pop_back();
    }
  }

 private:
  // Where `i` belongs below `node`: equal values go left.
  static Node** childLink(Node* node, int i) {
    return i <= node->value ? &node->left : &node->right;
  }

  struct Frame {
    // Built in place and read field by field: a frame stored in pieces and then loaded
    // whole (as a braced temporary or a copy is) makes the processor stall on every node.
    Frame(Node* n, long long w, char p) : node(n), width(w), prefix(p) {}
    Node* node;
    long long width;  // of the prefix's field; wide, so that no depth can overflow it
    char prefix;
  };

  // An empty line, then the prefix right-aligned in its field, the value, and a marker
  // telling which children the node has.
  static void printDiagramLine(const Frame& frame) {
    static constexpr char markers[2][2] = {{':', '.'}, {'`', '<'}};  // [has left][has right]
    const Node* node = frame.node;
    endLine();
    writeDiagramLine(frame.width > 1 ? static_cast<std::size_t>(frame.width - 1) : 0, frame.prefix,
                     node->value, markers[node->left != nullptr][node->right != nullptr]);
  }

  // Frees every node without a stack: a left child is rotated up until the root has
  // none, then the root goes and its right child takes its place.
  void releaseNodes() {
    while (head != nullptr) {
      if (Node* left = head->left) {
        head->left = left->right;
        left->right = head;
        head = left;
      } else {
        Node* right = head->right;
        delete head;
        head = right;
      }
    }
    currentSize = 0;
  }

  Node* head;
  int currentSize;
  std::vector<Frame> frames;  // the printings' stack, kept from one printing to the next
};

// ---- getIntegerInput: one whole number from standard input -------------------------

// Standard input is shared with whoever started the program, and any of them may make it
// non-blocking, before the program starts or at any time after; a read would then fail at
// once when nothing has come yet. So a pipe or a terminal is opened afresh, blocking,
// and read through a file description of the program's own, which nobody else changes.
static void readInputOnItsOwn() {
  struct stat input {};
  if (fstat(STDIN_FILENO, &input) != 0) return;
  if (!S_ISFIFO(input.st_mode) && isatty(STDIN_FILENO) == 0) return;
  // Opened without waiting, as a FIFO with no writer would make it wait.
  const int own = open("/proc/self/fd/0", O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (own < 0) return;  // no /proc, or a socket: readWouldHaveBlocked copes instead
  const int flags = fcntl(own, F_GETFL);
  if (flags != -1 && fcntl(own, F_SETFL, flags & ~O_NONBLOCK) == 0) dup2(own, STDIN_FILENO);
  close(own);
}

// After a failed read: whether it failed only because standard input was non-blocking
// with nothing to read. If so, standard input is made blocking, as shells do, and the
// failure is cleared, so that the read can simply be made again.
static bool readWouldHaveBlocked() {
  const bool wouldBlock = errno == EAGAIN || errno == EWOULDBLOCK;  // before any other call
  if (std::ferror(stdin) == 0) return false;
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  const bool nonBlocking = flags != -1 && (flags & O_NONBLOCK) != 0;
  if (!wouldBlock && !nonBlocking) return false;
  if (nonBlocking) fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK);
  std::clearerr(stdin);
  std::cin.clear();
  return true;
}

// Whether the last read met the end of input or a read error. Standard input is read
// through stdio whatever the C++ library, so a read error is always found in the C
// stream, even where std::cin reports it only as the end of input. A stream marked bad
// with no read error could not get memory for its own work (libc++ needs some for a long
// number): that ends the program as out of memory.
static bool inputEnded() {
  if (std::cin.bad() && std::ferror(stdin) == 0) endOutOfMemory();
  return std::cin.eof() || std::cin.bad();
}

// The end of input, or input that cannot be read: a newline so that the shell's prompt
// starts on a fresh line, then the end of the program.
[[noreturn]] static void endOfInput() {
  endLine();
  std::exit(std::ferror(stdin) != 0 ? 1 : 0);
}

// Reads an int as `>>` does; on anything else, discards the rest of the line, says so,
// and reads again. Standard output is flushed before each read, so a prompt shows.
static int getIntegerInput() {
  int num = 0;
  flushOutput();
  for (;;) {
    if (std::cin >> num) return num;
    if (readWouldHaveBlocked()) continue;
    if (inputEnded()) endOfInput();
    std::cin.clear();
    do {
      std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    } while (std::cin.eof() && readWouldHaveBlocked());
    if (inputEnded()) endOfInput();
    writeText("That's not an integer - please try again: ");
    flushOutput();
  }
}

// ---- main: the greeting, then one turn per number, for as long as input comes -----

int main() {
  std::set_terminate(endOutOfMemory);
  readInputOnItsOwn();

  writeText("Binary Tree - GET MIN NODE (Solution)\n");
  writeText("Enter any positive number to insert it (then hit return) ");
  endLine();
  writeText("Enter any negative number to find the MIN NODE in the tree (then hit return) ");
  endLine();

  BinaryTree bt;
  for (;;) {
    writeText("\nEnter an integer value: ");
    const int num = getIntegerInput();
    if (num >= 0) {
      try {
        bt.insert(num, nullptr);
      } catch (const std::bad_alloc&) {
        writeText("Out of memory - the number was not inserted");
        endLine();
        continue;
      }
      bt.printTree(nullptr);
      bt.printTreeGeeks(10, 0, '<', nullptr);
    } else if (const Node* minNode = bt.get_min_node(nullptr)) {
      writeText("The min node is ");
      writeNumber(minNode->value);
      endLine();
    } else {
      writeText("The min node appears broken (ERROR)");
      endLine();
    }
  }
}
