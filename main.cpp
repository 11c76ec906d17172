// bstree - a binary search tree of integers, shown at the console.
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

#include <poll.h>    // poll(2), to wait for a standard stream left non-blocking
#include <unistd.h>  // read(2) and write(2), for standard input and output

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

// ---- Standard output: everything written waits here until the next flush ----------

// A flush sends all that is pending with one write(2) of its own, so whatever reads
// standard output (a pipe, a terminal) sees exactly our flush points. The stdio and
// iostream layers would do the same with several times the work per line, and printing
// the tree is one flush per line. Only when more is written between two flushes than the
// buffer holds does part of it go out early.
constexpr std::size_t outputCapacity = 1 << 16;
static char pendingOutput[outputCapacity];
static std::size_t pendingLength = 0;        // never more than outputCapacity
static const char* roomEnd = pendingOutput;  // the end of the room outputRoom last gave

[[noreturn]] static void failOutput(const char* reason) {
  std::fprintf(stderr, "bstree: cannot write standard output: %s\n", reason);
  std::exit(1);
}

// Waits until `stream` is ready for `events`, through signals; false if poll(2) itself
// fails, which waiting longer would not mend.
static bool waitUntilReady(int stream, short events) {
  pollfd wanted = {stream, events, 0};
  int ready;
  while ((ready = poll(&wanted, 1, -1)) < 0 && errno == EINTR) {
  }
  return ready >= 0;
}

// After a write that sent nothing: returns when it is worth trying again, or stops the
// program. Kept apart from flushOutput, which runs once per line, so that its rare work
// costs that loop nothing.
[[gnu::noinline]] static void recoverFromFailedWrite(ssize_t written) {
  if (written == 0) failOutput("the write accepted no bytes");  // and errno tells nothing
  if (errno == EINTR) return;
  // Standard output may have been left non-blocking by another program: then a full
  // pipe or terminal means waiting, not failing.
  if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilReady(STDOUT_FILENO, POLLOUT)) return;
  failOutput(std::strerror(errno));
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

// Memory so short that not even std::bad_alloc can be made: the C++ runtime then ends
// the program here. What was written goes out, one line says why, status 1.
[[noreturn]] static void endOutOfMemory() {
  flushOutput();
  std::fputs("bstree: out of memory\n", stderr);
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

static void writeText(std::string_view text);

// Text longer than the whole buffer, written a buffer's worth at a time.
[[gnu::noinline]] static void writeTextInParts(std::string_view text) {
  for (; !text.empty(); text.remove_prefix(std::min(text.size(), outputCapacity))) {
    writeText(text.substr(0, outputCapacity));
  }
}

static void writeText(std::string_view text) {
  if (text.size() > outputCapacity) return writeTextInParts(text);
  char* room = outputRoom(text.size());
  std::memcpy(room, text.data(), text.size());
  keepOutput(room + text.size());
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

// ---- Standard input: read in blocks into a buffer of the program's own -------------

// Numbers are taken straight from the block that read(2) brought, and only the bytes they
// use are taken: the rest stays for the next read, as with the standard streams. The
// program never changes standard input's mode, which it shares with whoever started it.
constexpr std::size_t inputCapacity = 1 << 16;
static char inputBlock[inputCapacity];
static const char* inputNext = inputBlock;  // the first byte not yet taken
static const char* inputEnd = inputBlock;   // the end of what the last read brought
static bool inputEnded = false;             // no more input will come
static bool inputUnreadable = false;        // and that is because a read failed

// Reads the next block; false once input has ended or cannot be read, for good.
[[gnu::noinline]] static bool readInputBlock() {
  while (!inputEnded) {
    const ssize_t got = read(STDIN_FILENO, inputBlock, inputCapacity);
    if (got > 0) {
      inputNext = inputBlock;
      inputEnd = inputBlock + got;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    // Standard input may have been left non-blocking by another program: then no input
    // yet means waiting, not the end.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        waitUntilReady(STDIN_FILENO, POLLIN)) {
      continue;
    }
    inputEnded = true;
    inputUnreadable = got < 0;
  }
  return false;
}

// The next byte of input, left in place, or -1 at the end of input.
static int peekInput() {
  if (inputNext == inputEnd && !readInputBlock()) return -1;
  return static_cast<unsigned char>(*inputNext);
}

// White space as the "C" locale has it: space, \t, \n, \v, \f and \r.
static bool isSpace(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

// Reads an int as `std::cin >> num` does in the "C" locale: skips white space, takes an
// optional sign and decimal digits, and stops before the first byte that cannot continue
// the number. False, with `num` untouched, when no digit comes, when the digits are
// outside int's range (they are taken all the same), and at the end of input.
static bool readInteger(int& num) {
  int c = peekInput();
  for (; isSpace(c); c = peekInput()) ++inputNext;
  const bool negative = c == '-';
  if (c == '-' || c == '+') {
    ++inputNext;
    c = peekInput();
  }
  if (!isDigit(c)) return false;
  // How far from 0 the number may go (the smallest int is one further than the largest);
  // the magnitude stops growing just past it, so that any count of digits fits.
  const long long limit = std::numeric_limits<int>::max() + (negative ? 1ll : 0ll);
  long long magnitude = 0;
  for (; isDigit(c); c = peekInput()) {
    magnitude = std::min(magnitude * 10 + (c - '0'), limit + 1);
    ++inputNext;
  }
  if (magnitude > limit) return false;
  num = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

// Takes input up to and including the next newline; false if input ends first.
static bool discardThroughNewline() {
  for (;;) {
    if (inputNext == inputEnd && !readInputBlock()) return false;
    const auto* newline = static_cast<const char*>(
        std::memchr(inputNext, '\n', static_cast<std::size_t>(inputEnd - inputNext)));
    if (newline != nullptr) {
      inputNext = newline + 1;
      return true;
    }
    inputNext = inputEnd;
  }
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

// The end of input, or input that cannot be read: a newline so that the shell's prompt
// starts on a fresh line, then the end of the program.
[[noreturn]] static void endOfInput() {
  endLine();
  std::exit(inputUnreadable ? 1 : 0);
}

// Reads an int as `std::cin >> num` does; on anything else, discards the rest of the line,
// says so, and reads again. Standard output is flushed before each read, so a prompt shows
// while the program waits.
static int getIntegerInput() {
  int num = 0;
  flushOutput();
  while (!readInteger(num)) {
    if (inputEnded) endOfInput();  // the end of input is no rejected attempt
    if (!discardThroughNewline()) endOfInput();
    writeText("That's not an integer - please try again: ");
    flushOutput();
  }
  return num;
}

// ---- main: the greeting, then one turn per number, for as long as input comes -----

int main() {
  std::set_terminate(endOutOfMemory);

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
