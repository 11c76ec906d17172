// The tree on its own, for what the program's output cannot show: its shape and size,
// searches below a given node, tall chains, and running out of memory.
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "process.hpp"

// ---- The program's calls to read(2), write(2) and poll(2), watched ----------------------

// What those calls did, in memory shared with the process that started the program, so
// that a test can see which waits a signal interrupted while the program runs.
struct CallsSeen {
  std::atomic<long> interruptedReads{0};
  std::atomic<long> interruptedWrites{0};
  std::atomic<long> interruptedInputPolls{0};
  std::atomic<long> interruptedOutputPolls{0};
};
CallsSeen* callsSeen = nullptr;  // null: nothing is counted

ssize_t watchedRead(int fd, void* buffer, std::size_t size) {
  const ssize_t got = read(fd, buffer, size);
  if (got < 0 && errno == EINTR && callsSeen) ++callsSeen->interruptedReads;
  return got;
}

ssize_t watchedWrite(int fd, const void* buffer, std::size_t size) {
  const ssize_t written = write(fd, buffer, size);
  if (written < 0 && errno == EINTR && callsSeen) ++callsSeen->interruptedWrites;
  return written;
}

int watchedPoll(pollfd* fds, nfds_t count, int timeout) {
  const int ready = poll(fds, count, timeout);
  if (ready < 0 && errno == EINTR && callsSeen) {
    ++(fds[0].fd == STDIN_FILENO ? callsSeen->interruptedInputPolls
                                 : callsSeen->interruptedOutputPolls);
  }
  return ready;
}

// The program's own source, with its entry point renamed so that it can run in a child,
// and its system calls watched; every header it includes is already in.
#define main bstree_main
#define read(...) watchedRead(__VA_ARGS__)
#define write(...) watchedWrite(__VA_ARGS__)
#define poll(...) watchedPoll(__VA_ARGS__)
#include "main.cpp"
#undef poll
#undef write
#undef read
#undef main

// The tree's private fields, which no output of the program shows.
struct TreeInspector {
  static int size(const BinaryTree& tree) { return tree.currentSize; }
};

// ---- Allocation that fails on request ------------------------------------------------

// The replacements below pair malloc with free, which GCC cannot see through once they
// are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
long allocationsBeforeFailure = -1;  // below 0: never fail
std::size_t failingSize = 0;         // 0: allocations of any size count
}  // namespace

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure >= 0 && (failingSize == 0 || size == failingSize)) {
    if (allocationsBeforeFailure == 0) throw std::bad_alloc();
    --allocationsBeforeFailure;
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace {

struct FailAllocations {
  explicit FailAllocations(long succeedFirst, std::size_t ofSize = 0) {
    allocationsBeforeFailure = succeedFirst;
    failingSize = ofSize;
  }
  ~FailAllocations() { allocationsBeforeFailure = -1; }
};

// ---- Helpers ---------------------------------------------------------------------------

// What `print` writes to standard output.
std::string captured(const std::function<void()>& print) {
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* file = std::tmpfile();
  dup2(fileno(file), 1);
  print();
  flushOutput();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  std::rewind(file);
  std::vector<char> buffer(1 << 16);  // on the heap: this may run on a small stack
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) != 0;) {
    text.append(buffer.data(), n);
  }
  std::fclose(file);
  return text;
}

void insertAll(BinaryTree& tree, const std::vector<int>& values) {
  for (int value : values) tree.insert(value, nullptr);
}

std::string listing(BinaryTree& tree) {
  return captured([&] { tree.printTree(nullptr); });
}

// The renderings written the plain recursive way, straight from their one-line rules.
void referenceListing(const Node* node, std::ostream& out) {
  if (node->left) referenceListing(node->left, out);
  out << node->value << ", ";
  if (node->right) referenceListing(node->right, out);
}

void referenceDiagram(int count, int space, char prefix, const Node* node, std::ostream& out) {
  if (space == 0) out << "\nPrinting Tree (Geeks) ****************\n";
  if (node->right) referenceDiagram(count, space + count, '/', node->right, out);
  out << "\n" << std::setw(space) << prefix << node->value;
  out << (node->left ? (node->right ? '<' : '`') : (node->right ? '.' : ':')) << "\n";
  if (node->left) referenceDiagram(count, space + count, '\\', node->left, out);
}

// The smallest thread stack of 64 KiB or more that this system grants: at least its
// minimum (PTHREAD_STACK_MIN, which newer glibc takes from sysconf: 128 KiB on arm64 and
// ppc64el), in whole pages (64 KiB on ppc64el).
std::size_t smallStackSize() {
  std::size_t size = 64 * 1024;
#ifdef PTHREAD_STACK_MIN
  size = std::max(size, static_cast<std::size_t>(PTHREAD_STACK_MIN));
#endif
#ifdef _SC_THREAD_STACK_MIN
  const long least = sysconf(_SC_THREAD_STACK_MIN);
  if (least > 0) size = std::max(size, static_cast<std::size_t>(least));
#endif
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) size = (size + static_cast<std::size_t>(page) - 1) / page * page;
  // Any other minimum the system has: twice as much until it is granted.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  while (pthread_attr_setstacksize(&attributes, size) == EINVAL && size < (std::size_t{1} << 26)) {
    size *= 2;
  }
  pthread_attr_destroy(&attributes);
  return size;
}

// Runs `body` on a thread with a stack of smallStackSize(), where deep recursion would
// crash.
void onSmallStack(const std::function<void()>& body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, smallStackSize()), 0);
  pthread_t thread;
  auto run = [](void* task) -> void* {
    (*static_cast<const std::function<void()>*>(task))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// ---- Shape and size --------------------------------------------------------------------

TEST(Insert, CompleteTreeOfThreeLevels) {
  BinaryTree tree;
  insertAll(tree, {50, 30, 70, 20, 40, 60, 80});
  const Node* root = tree.getHead();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->value, 50);
  EXPECT_EQ(root->left->value, 30);
  EXPECT_EQ(root->right->value, 70);
  EXPECT_EQ(root->left->left->value, 20);
  EXPECT_EQ(root->left->right->value, 40);
  EXPECT_EQ(root->right->left->value, 60);
  EXPECT_EQ(root->right->right->value, 80);
  for (const Node* leaf :
       {root->left->left, root->left->right, root->right->left, root->right->right}) {
    EXPECT_EQ(leaf->left, nullptr);
    EXPECT_EQ(leaf->right, nullptr);
  }
  EXPECT_EQ(TreeInspector::size(tree), 7);
}

TEST(Insert, EqualValuesChainToTheLeftAndMinimumIsTheLastCopy) {
  BinaryTree tree;
  insertAll(tree, {5, 5, 5});
  const Node* root = tree.getHead();
  ASSERT_NE(root->left, nullptr);
  ASSERT_NE(root->left->left, nullptr);
  EXPECT_EQ(root->right, nullptr);
  EXPECT_EQ(root->left->right, nullptr);
  EXPECT_EQ(root->left->left->left, nullptr);
  EXPECT_EQ(tree.get_min_node(nullptr), root->left->left);
  EXPECT_EQ(TreeInspector::size(tree), 3);
}

TEST(Insert, BelowAGivenNode) {
  BinaryTree tree;
  insertAll(tree, {50, 30, 70});
  Node* thirty = tree.getHead()->left;
  tree.insert(60, thirty);  // the ordering is applied from `start` down, as asked
  tree.insert(10, thirty);
  EXPECT_EQ(thirty->right->value, 60);
  EXPECT_EQ(thirty->left->value, 10);
  EXPECT_EQ(TreeInspector::size(tree), 5);
}

TEST(MinNode, FollowsLeftLinks) {
  struct Row {
    std::vector<int> values;
    int minimum;
  };
  for (const Row& row :
       {Row{{1, 2, 3}, 1}, Row{{3, 2, 1}, 1}, Row{{0}, 0}, Row{{9, 4, 12, 4, 7}, 4}}) {
    BinaryTree tree;
    insertAll(tree, row.values);
    const Node* minimum = tree.get_min_node(nullptr);
    ASSERT_NE(minimum, nullptr);
    EXPECT_EQ(minimum->value, row.minimum);
    EXPECT_EQ(minimum->left, nullptr);
  }
  BinaryTree tree;
  insertAll(tree, {50, 30, 70, 60, 80});
  EXPECT_EQ(tree.get_min_node(tree.getHead()->right)->value, 60);
}

TEST(EmptyTree, HasNothingAndSaysSo) {
  BinaryTree tree;
  EXPECT_EQ(tree.getHead(), nullptr);
  EXPECT_EQ(tree.get_min_node(nullptr), nullptr);
  EXPECT_FALSE(tree.find_optimal(0, nullptr));
  EXPECT_EQ(TreeInspector::size(tree), 0);
  EXPECT_EQ(listing(tree), "Empty tree\n");
  EXPECT_EQ(captured([&] { tree.printTreeGeeks(10, 0, '<', nullptr); }),
            "\nPrinting Tree (Geeks): Empty tree\n");
}

TEST(FindOptimal, AnswersForTheWholeTreeAndForSubtrees) {
  BinaryTree tree;
  insertAll(tree, {50, 30, 70, 20, 40, 60, 80, 30, -5, 2147483647});
  Node* thirty = tree.getHead()->left;
  struct Row {
    int value;
    Node* start;
    bool held;
  };
  const Row rows[] = {
      {50, nullptr, true}, {30, nullptr, true},           {80, nullptr, true},
      {-5, nullptr, true}, {2147483647, nullptr, true},   {35, nullptr, false},
      {0, nullptr, false}, {-2147483648, nullptr, false}, {20, thirty, true},
      {40, thirty, true},  {70, thirty, false},           {50, thirty, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tree.find_optimal(row.value, row.start), row.held) << row.value;
  }
}

// ---- Renderings against the recursive rules ---------------------------------------------

TEST(Renderings, MatchTheRecursiveRulesOnRandomTrees) {
  std::mt19937 random(20261220);
  const int counts[] = {10, 0, 1, 3, -2};
  const int spaces[] = {0, 1, 2, 7};
  const char prefixes[] = {'<', '*'};
  for (int round = 0; round < 200; ++round) {
    BinaryTree tree;
    const int size = 1 + static_cast<int>(random() % 40);
    const int range = 1 + static_cast<int>(random() % 60);  // small ranges give repeats
    for (int i = 0; i < size; ++i) tree.insert(static_cast<int>(random() % range), nullptr);

    Node* start = tree.getHead();
    if (round % 3 == 1 && start->right) start = start->right;
    if (round % 3 == 2 && start->left) start = start->left;

    std::ostringstream expectedListing;
    referenceListing(start, expectedListing);
    EXPECT_EQ(captured([&] { tree.printTree(start); }), expectedListing.str());

    const int count = counts[round % 5];
    const int space = spaces[(round / 5) % 4];
    const char prefix = prefixes[round % 2];
    std::ostringstream expectedDiagram;
    referenceDiagram(count, space, prefix, start, expectedDiagram);
    EXPECT_EQ(captured([&] { tree.printTreeGeeks(count, space, prefix, start); }),
              expectedDiagram.str())
        << "count " << count << ", space " << space << ", round " << round;
  }
}

// ---- The output buffer's edges ------------------------------------------------------------

// Every kind of piece the program writes, with the bytes it must come to.
struct Piece {
  std::string name;
  std::function<void()> write;
  std::string expected;
};

std::vector<Piece> everyKindOfPiece() {
  std::vector<Piece> pieces;
  // Listing entries of 1 to 10 digits: 9, 99, ... 999999999, then the largest int.
  for (long long value = 9; value <= 999999999; value = value * 10 + 9) {
    const int v = static_cast<int>(value);
    pieces.push_back(
        {"entry " + std::to_string(v), [v] { writeListingEntry(v); }, std::to_string(v) + ", "});
  }
  pieces.push_back({"entry 2147483647", [] { writeListingEntry(2147483647); }, "2147483647, "});
  pieces.push_back({"entry 0", [] { writeListingEntry(0); }, "0, "});
  pieces.push_back({"number -2147483648", [] { writeNumber(-2147483647 - 1); }, "-2147483648"});

  // Diagram lines with short prefixes, and with runs of spaces up to and past the buffer.
  const std::size_t indents[] = {0,
                                 9,
                                 19,
                                 outputCapacity - diagramTailRoom,
                                 outputCapacity - 1,
                                 outputCapacity,
                                 outputCapacity + 1,
                                 2 * outputCapacity + 5};
  for (std::size_t indent : indents) {
    for (int value : {7, 2147483647}) {
      pieces.push_back(
          {"diagram line, indent " + std::to_string(indent) + ", value " + std::to_string(value),
           [indent, value] { writeDiagramLine(indent, '\\', value, '<'); },
           std::string(indent, ' ') + "\\" + std::to_string(value) + "<\n"});
    }
  }

  for (std::size_t count :
       {std::size_t{1}, outputCapacity, outputCapacity + 3, 3 * outputCapacity + 1}) {
    pieces.push_back({"spaces " + std::to_string(count), [count] { writeSpaces(count); },
                      std::string(count, ' ')});
  }
  std::string longText;
  for (int i = 0; longText.size() <= outputCapacity + 20; ++i) longText += std::to_string(i);
  for (const std::string& text : {std::string("\nEnter an integer value: "), longText}) {
    pieces.push_back({"text of " + std::to_string(text.size()), [text] { writeText(text); }, text});
  }
  pieces.push_back({"char", [] { writeChar('x'); }, "x"});
  pieces.push_back({"line end", [] { endLine(); }, "\n"});
  return pieces;
}

// For every fill level near the end of the buffer, each piece comes out whole and exact,
// and the buffer never holds more than its capacity.
TEST(OutputBuffer, EveryPieceAtEveryFillLevelNearTheEnd) {
  const std::vector<Piece> pieces = everyKindOfPiece();
  for (std::size_t fill = outputCapacity - 20; fill <= outputCapacity; ++fill) {
    const std::string filler(fill, '.');
    for (const Piece& piece : pieces) {
      std::size_t mostPending = 0;
      const std::string written = captured([&] {
        writeText(filler);
        mostPending = std::max(mostPending, pendingLength);
        piece.write();
        mostPending = std::max(mostPending, pendingLength);
        writeText("|");
      });
      EXPECT_LE(mostPending, outputCapacity) << piece.name << " after " << fill;
      // Compared in parts: a mismatch of a whole buffer is no help to print.
      ASSERT_EQ(written.size(), fill + piece.expected.size() + 1)
          << piece.name << " after " << fill;
      EXPECT_TRUE(written.compare(0, fill, filler) == 0) << piece.name << " after " << fill;
      EXPECT_TRUE(written.compare(fill, piece.expected.size(), piece.expected) == 0)
          << piece.name << " after " << fill;
      EXPECT_EQ(written.back(), '|') << piece.name << " after " << fill;
    }
  }
}

// A listing line longer than the buffer, and diagram lines whose indent alone is wider.
TEST(OutputBuffer, PrintingsLongerThanTheBufferMatchTheRecursiveRules) {
  std::mt19937 random(6000);
  BinaryTree tree;
  for (int i = 0; i < 6000; ++i) {
    const unsigned draw = random();
    // Mostly ten digits, some short values, and repeats of the largest.
    const int value = i % 50 == 0   ? static_cast<int>(draw % 1000)
                      : i % 97 == 0 ? 2147483647
                                    : 1000000000 + static_cast<int>(draw % 1147483648u);
    tree.insert(value, nullptr);
  }
  std::ostringstream expectedListing;
  referenceListing(tree.getHead(), expectedListing);
  ASSERT_GT(expectedListing.str().size(), outputCapacity);
  EXPECT_TRUE(captured([&] { tree.printTree(nullptr); }) == expectedListing.str());

  std::ostringstream expectedDiagram;
  referenceDiagram(10, 0, '<', tree.getHead(), expectedDiagram);
  EXPECT_TRUE(captured([&] { tree.printTreeGeeks(10, 0, '<', nullptr); }) == expectedDiagram.str());

  // Steps around the capacity put the lines of depth 1 to 3 across the buffer's end.
  BinaryTree small;
  insertAll(small, {50, 30, 70, 20, 40, 60, 80, 10});
  for (int step : {static_cast<int>(outputCapacity) - 13, static_cast<int>(outputCapacity),
                   static_cast<int>(outputCapacity) + 1}) {
    std::ostringstream expected;
    referenceDiagram(step, 0, '<', small.getHead(), expected);
    EXPECT_TRUE(captured([&] { small.printTreeGeeks(step, 0, '<', nullptr); }) == expected.str())
        << "step " << step;
  }
}

// ---- Tall trees --------------------------------------------------------------------------

// Sorted input makes the tree as tall as it is long; nothing may need stack for that.
// The chain has a node for every 4 bytes of the stack, at least 20,000: a call takes 8
// bytes or more on every architecture (a return address and a saved register), so one
// call per level would not fit.
TEST(TallChains, EveryOperationRunsOnASmallStack) {
  const int kNodes = static_cast<int>(std::max<std::size_t>(20000, smallStackSize() / 4));
  for (bool ascending : {true, false}) {
    std::string list, diagram;
    int minimum = -1, size = 0;
    bool holdsTop = false, holdsMissing = true;
    onSmallStack([&] {
      BinaryTree tree;
      for (int i = 0; i < kNodes; ++i) tree.insert(ascending ? i : kNodes - 1 - i, nullptr);
      minimum = tree.get_min_node(nullptr)->value;
      holdsTop = tree.find_optimal(kNodes - 1, nullptr);
      holdsMissing = tree.find_optimal(kNodes, nullptr);
      size = TreeInspector::size(tree);
      list = captured([&] { tree.printTree(nullptr); });
      // A step of 0 keeps the lines short, and heads every subtree with the heading.
      diagram = captured([&] { tree.printTreeGeeks(0, 0, '<', nullptr); });
    });  // the tree is released here, on the small stack too

    EXPECT_EQ(minimum, 0);
    EXPECT_TRUE(holdsTop);
    EXPECT_FALSE(holdsMissing);
    EXPECT_EQ(size, kNodes);
    std::string expectedList;
    for (int i = 0; i < kNodes; ++i) expectedList += std::to_string(i) + ", ";
    EXPECT_EQ(list, expectedList);

    // With a step of 0 every subtree is entered with the heading. Ascending: all subtrees
    // are entered down the right links before the deepest node prints, then the lines
    // come up to the root. Descending: each left child is entered after its parent's line.
    const std::string heading = "\nPrinting Tree (Geeks) ****************\n";
    std::string expectedDiagram;
    if (ascending) {
      for (int i = 0; i < kNodes; ++i) expectedDiagram += heading;
    }
    for (int i = 0; i < kNodes; ++i) {
      const bool first = i == 0;
      const bool last = i == kNodes - 1;
      if (!ascending) expectedDiagram += heading;
      expectedDiagram += "\n";
      expectedDiagram += ascending ? (last ? '<' : '/') : (first ? '<' : '\\');
      expectedDiagram += std::to_string(kNodes - 1 - i);
      expectedDiagram += ascending ? (first ? ':' : '.') : (last ? ':' : '`');
      expectedDiagram += "\n";
    }
    EXPECT_EQ(diagram, expectedDiagram) << (ascending ? "ascending" : "descending");
  }
}

// ---- Running out of memory -----------------------------------------------------------------

TEST(OutOfMemory, InsertLeavesTheTreeAsItWas) {
  // Inserting 20 below 50 and 30 needs a larger printing stack (the first allocation)
  // and a node (the second); 40 then needs only a node.
  struct Row {
    int value;
    long allocationsThatSucceed;
  };
  for (const Row& row : {Row{20, 0}, Row{20, 1}, Row{40, 0}}) {
    BinaryTree tree;
    insertAll(tree, {50, 30});
    if (row.value == 40) tree.insert(10, nullptr);
    const std::string before = listing(tree);
    const int sizeBefore = TreeInspector::size(tree);
    {
      FailAllocations failing(row.allocationsThatSucceed);
      EXPECT_THROW(tree.insert(row.value, nullptr), std::bad_alloc);
    }
    EXPECT_EQ(listing(tree), before);
    EXPECT_EQ(TreeInspector::size(tree), sizeBefore);
    EXPECT_FALSE(tree.find_optimal(row.value, nullptr));

    tree.insert(row.value, nullptr);  // memory is back: the same insertion now works
    EXPECT_TRUE(tree.find_optimal(row.value, nullptr));
    EXPECT_EQ(TreeInspector::size(tree), sizeBefore + 1);
  }
}

// The dialogue answers a failed insertion with a message, prints no tree, and goes on.
TEST(OutOfMemory, DialogueSaysSoAndGoesOn) {
  Launch launch;
  launch.input = "5\n-1\n";
  Outcome outcome = runFunction(
      [] {
        // Only allocations of a node's size fail: the dialogue's own buffers are larger.
        FailAllocations failing(0, sizeof(Node));
        return bstree_main();
      },
      launch);
  EXPECT_EQ(outcome.exitStatus, 0);
  const std::string prompt = "\nEnter an integer value: ";
  EXPECT_EQ(outcome.output,
            "Binary Tree - GET MIN NODE (Solution)\n"
            "Enter any positive number to insert it (then hit return) \n"
            "Enter any negative number to find the MIN NODE in the tree (then hit return) \n" +
                prompt + "Out of memory - the number was not inserted\n" + prompt +
                "The min node appears broken (ERROR)\n" + prompt + "\n");
}

// ---- Standard input's block ------------------------------------------------------------

// Standard input from a file, so that every read fills the whole block.
Outcome dialogueOnFile(const std::string& input) {
  char path[] = "/tmp/bstree_input_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  Launch launch;
  launch.stdinPath = path;
  Outcome outcome = runFunction([] { return bstree_main(); }, launch);
  unlink(path);
  return outcome;
}

// What the dialogue writes, from the end of the greeting on.
std::string afterGreeting(const std::string& output) {
  const std::size_t greeting = output.find('\n', output.find('\n', output.find('\n') + 1) + 1);
  return greeting == std::string::npos ? output : output.substr(greeting + 1);
}

// Numbers, signs, rejected words and their line ends, each put at every offset around the
// end of the first block (and of the third), are read exactly as anywhere else.
TEST(InputBlock, EveryPieceAcrossTheBlockEnd) {
  const std::string prompt = "\nEnter an integer value: ";
  const std::string retry = "That's not an integer - please try again: ";
  const auto oneNode = [](const std::string& value) {
    return value + ", \nPrinting Tree (Geeks) ****************\n\n<" + value + ":\n";
  };
  struct Piece {
    const char* name;
    char filler;  // what comes before it, up to the offset
    std::string text;
    std::string expected;  // written after the greeting
  };
  const std::vector<Piece> pieces = {
      {"number", ' ', "1234567890\n", prompt + oneNode("1234567890") + prompt + "\n"},
      {"number at the end of input", '\n', "1234567890",
       prompt + oneNode("1234567890") + prompt + "\n"},
      {"smallest int", '\t', "-2147483648\n",
       prompt + "The min node appears broken (ERROR)\n" + prompt + "\n"},
      {"out of range", ' ', "-2147483649\n7\n", prompt + retry + oneNode("7") + prompt + "\n"},
      {"word", ' ', "xyz\n7\n", prompt + retry + oneNode("7") + prompt + "\n"},
      {"end of a rejected line", 'x', "\n7\n", prompt + retry + oneNode("7") + prompt + "\n"},
      {"leading zeros", '0', "7\n-1\n",
       prompt + oneNode("7") + prompt + "The min node is 7\n" + prompt + "\n"},
      {"digits out of range", '9', "\n7\n", prompt + retry + oneNode("7") + prompt + "\n"},
  };
  for (std::size_t blockEnd : {inputCapacity, 3 * inputCapacity}) {
    for (const Piece& piece : pieces) {
      for (std::size_t offset = blockEnd - piece.text.size() - 1; offset <= blockEnd + 1;
           ++offset) {
        const Outcome outcome = dialogueOnFile(std::string(offset, piece.filler) + piece.text);
        EXPECT_EQ(outcome.exitStatus, 0) << piece.name << " at " << offset;
        EXPECT_EQ(afterGreeting(outcome.output), piece.expected) << piece.name << " at " << offset;
      }
    }
  }
}

// ---- Interrupted and non-blocking standard streams ---------------------------------------

// The dialogue with a timer's signal caught every 100 µs by a handler that does not restart
// calls, so that every read(2), write(2) and poll(2) that waits can fail with EINTR.
int dialogueUnderATimer() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGALRM, &action, nullptr);
  const itimerval every100us = {{0, 100}, {0, 100}};
  setitimer(ITIMER_REAL, &every100us, nullptr);
  return bstree_main();
}

// Input that arrives a byte at a time, and output that fills the pipe while nobody reads
// it, with signals interrupting the waits: the dialogue is the same as on plain streams,
// nothing lost, taken twice or split. Blocking streams wait in read(2) and write(2),
// non-blocking ones in poll(2) after EAGAIN. Each byte is fed only once a signal has
// interrupted a wait for input since the last one, and the output is read only once a
// signal has interrupted a wait for room in the pipe, however long that takes.
TEST(Streams, InterruptedAndNonBlockingBetweenEveryByte) {
  const std::string tricky = "5\n-1\n12abc\n+7 -0 -\n9999999999\nxyz 3\n-2147483648\n 0042\n";
  // Then 150 numbers or more, as many as it takes to make eight times what a pipe holds.
  std::string rest;
  Outcome expected;
  std::mt19937 random(5);
  for (int count = 1;; ++count) {
    rest += std::to_string(random() % 100000) + "\n";
    if (count < 150 || count % 50 != 0) continue;
    Launch plain;
    plain.input = tricky + rest;
    expected = runFunction([] { return bstree_main(); }, plain);
    ASSERT_EQ(expected.exitStatus, 0);
    if (expected.output.size() > 8 * pipeCapacity()) break;
  }

  void* shared =
      mmap(nullptr, sizeof(CallsSeen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  for (bool nonBlocking : {false, true}) {
    CallsSeen* seen = new (shared) CallsSeen;
    const std::atomic<long>& inputWaits =
        nonBlocking ? seen->interruptedInputPolls : seen->interruptedReads;
    const std::atomic<long>& outputWaits =
        nonBlocking ? seen->interruptedOutputPolls : seen->interruptedWrites;
    Launch launch;
    for (char c : tricky) launch.laterInputs.emplace_back(1, c);
    launch.laterInputs.push_back(rest);
    long inputWaitsAtLastPiece = 0;
    launch.feedNextWhen = [&] {
      const long now = inputWaits;
      if (now == inputWaitsAtLastPiece) return false;
      inputWaitsAtLastPiece = now;
      return true;
    };
    launch.drainWhen = [&](const HeldOutput&) { return outputWaits > 0; };
    launch.nonBlockingInput = nonBlocking;
    launch.nonBlockingInputAtMs = nonBlocking ? 0 : -1;  // and again before every piece
    launch.nonBlockingOutput = nonBlocking;
    callsSeen = seen;  // for the child
    const Outcome outcome = runFunction(dialogueUnderATimer, launch);
    callsSeen = nullptr;

    const char* streams = nonBlocking ? "non-blocking streams" : "blocking streams";
    EXPECT_EQ(outcome.exitStatus, 0) << streams;
    EXPECT_GE(inputWaits, static_cast<long>(launch.laterInputs.size()))
        << streams << ": not every wait for input was interrupted";
    EXPECT_GT(outputWaits, 0) << streams << ": no wait for output was interrupted";
    EXPECT_TRUE(outcome.output == expected.output) << outcome.output.size() << " bytes instead of "
                                                   << expected.output.size() << "; " << streams;
  }
  munmap(shared, sizeof(CallsSeen));
}

}  // namespace
