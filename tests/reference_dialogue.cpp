// The dialogue with its numbers read by the C++ library instead of the program's own
// reader: `std::cin >> num`, and on a failed read `clear` and `ignore` through the next
// newline. The end-to-end tests run it beside the program on the same bytes and expect the
// same output, so it is the oracle for how input is read, with whichever C++ library it
// is built.
#include <iostream>
#include <limits>

// The tree and the output section are the program's own.
#define main bstree_main
#include "main.cpp"
#undef main

namespace {

[[noreturn]] void endReferenceDialogue() {
  endLine();
  std::exit(0);
}

int referenceIntegerInput() {
  int num = 0;
  flushOutput();
  while (!(std::cin >> num)) {
    if (std::cin.eof()) endReferenceDialogue();
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (std::cin.eof()) endReferenceDialogue();
    writeText("That's not an integer - please try again: ");
    flushOutput();
  }
  return num;
}

}  // namespace

int main() {
  writeText("Binary Tree - GET MIN NODE (Solution)\n");
  writeText("Enter any positive number to insert it (then hit return) ");
  endLine();
  writeText("Enter any negative number to find the MIN NODE in the tree (then hit return) ");
  endLine();
  BinaryTree bt;
  for (;;) {
    writeText("\nEnter an integer value: ");
    const int num = referenceIntegerInput();
    if (num >= 0) {
      bt.insert(num, nullptr);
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
