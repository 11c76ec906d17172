// The program's text, as it prints it: the one place the page knows it. The reader of the
// tree (diagram-reader.js), the links between the drawing and the terminal (links.js),
// what a screen reader hears (announcer.js) and the session on paper (paper.js) all read
// the output with these.
//
// After every insertion the program prints an ascending listing ("20, 30, 40, ") and,
// under a heading line, a sideways diagram: one node a line, each after an empty line,
// in the order right subtree, node, left subtree. A node at depth d has its prefix in
// column 10*d (from 1; the root's in column 1): "<" the root, "/" a right child, "\" a
// left child. After the value a marker names its children: ":" none, "." right only,
// "`" left only, "<" both.

export const PROMPT = 'Enter an integer value: ';
export const RETRY = "That's not an integer - please try again: ";
export const PROMPTS = [PROMPT, RETRY];
export const HEADING = 'Printing Tree (Geeks) ****************';  // the only line with stars
export const MIN_ANSWER = 'The min node is ';
export const MIN_ON_EMPTY = 'The min node appears broken (ERROR)';
export const LISTING_SEPARATOR = ', ';  // after every value of a listing, the last too
export const LISTING = /^(?:-?\d+, )+$/;

export const STEP = 10;  // columns from one level of the diagram to the next
export const PREFIX_ROOT = '<', PREFIX_RIGHT = '/', PREFIX_LEFT = '\\';
// Marker characters, indexed by (has a left child) * 2 + (has a right child).
export const MARKERS = [':', '.', '`', '<'];

// The columns of spaces before the prefix of a node at `depth`.
const indentOf = (depth) => (depth === 0 ? 0 : STEP * depth - 1);

// A node's line of the diagram, as the program prints it (a tree as diagram-reader.js
// makes it: nodes numbered in ascending order, links -1 where there is none).
export function nodeLineText(tree, node) {
  const parent = tree.parents[node];
  const prefix = parent === -1 ? PREFIX_ROOT
                 : tree.lefts[parent] === node ? PREFIX_LEFT : PREFIX_RIGHT;
  const marker = MARKERS[(tree.lefts[node] !== -1) * 2 + (tree.rights[node] !== -1)];
  return ' '.repeat(indentOf(tree.depths[node])) + prefix + tree.values[node] + marker;
}

// The listing of a tree's values, as the program prints it.
export function listingText(tree) {
  return Array.from(tree.values, (value) => value + LISTING_SEPARATOR).join('');
}
