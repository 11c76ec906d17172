// What the page knows of a tree read from the output (diagram-reader.js): which nodes a
// reply added, a node's path from the root, and a node, a path or a tree in words.
//
// A tree is {size, root, values, depths, lefts, rights, parents}: nodes are numbered by
// their place in ascending order, and the links are node numbers or -1. A marked tree,
// as the session holds it, is {tree, marked, why}: why 'inserted', and marked the new
// leaf (-1 when the tree before is not known), or why 'min', and marked the minimum.

export const NONE = -1;

// Which nodes of `after` are not in `before` (1 each), when `after` is `before` with
// subtrees hung where it had none, as insertions make it; else null. The reader asks it
// to find the node inserted, and the drawing again, of the same two trees, to grow in
// place: the last answer is kept.
let lastAdded = {before: null, after: null, added: null};

export function addedTo(before, after) {
  if (lastAdded.before !== before || lastAdded.after !== after) {
    lastAdded = {before, after, added: compareTrees(before, after)};
  }
  return lastAdded.added;
}

function compareTrees(before, after) {
  const added = new Uint8Array(after.size).fill(1);
  if (before.size === 0) return added;
  if (after.size < before.size) return null;
  const stack = [before.root, after.root];
  while (stack.length > 0) {
    const a = stack.pop(), b = stack.pop();
    if (before.values[b] !== after.values[a]) return null;
    added[a] = 0;
    for (const side of ['lefts', 'rights']) {
      if (before[side][b] === NONE) continue;
      if (after[side][a] === NONE) return null;
      stack.push(before[side][b], after[side][a]);
    }
  }
  return added;
}

// The node of `after` that is one new leaf added to `before`, or NONE.
export function newLeaf(before, after) {
  if (after.size !== before.size + 1) return NONE;
  const added = addedTo(before, after);
  return added === null ? NONE : added.indexOf(1);
}

// The leftmost node, which holds the minimum (of equal ones, the copy inserted last).
export function leftmost(tree) {
  let node = tree.root;
  while (node !== NONE && tree.lefts[node] !== NONE) node = tree.lefts[node];
  return node;
}

// The nodes from the root down to `node`.
export function pathTo(tree, node) {
  const nodes = [];
  for (let at = node; at !== NONE; at = tree.parents[at]) nodes.push(at);
  return nodes.reverse();
}

// ---- Words ---------------------------------------------------------------------------

// The path of a marked tree, from the root down, and its words ("12 < 50: left; inserted
// as the left child of 50"); null when nothing is marked.
export function pathOf({tree, marked, why}) {
  if (marked === NONE) return null;
  const nodes = pathTo(tree, marked), value = tree.values[marked];
  const steps = nodes.slice(0, -1).map((node, k) => (
    why === 'min' ? tree.values[node] + ': left' : stepWords(tree, value, node, nodes[k + 1])));
  return {nodes, words: steps.concat(endWords(tree, marked, why)).join('; ')};
}

// Equal values go left, as the program inserts them.
function stepWords(tree, value, node, child) {
  const at = tree.values[node], left = tree.lefts[node] === child;
  return value + (left ? (value === at ? ' = ' : ' < ') : ' > ') + at + (left ? ': left' : ': right');
}

function endWords(tree, marked, why) {
  const value = tree.values[marked];
  if (why === 'min') return value + ' has no left child: the minimum is ' + value;
  return 'inserted as ' + (tree.parents[marked] === NONE ? '' : 'the ') + placeWords(tree, marked);
}

// Where a node hangs: "the root", "left child of 50".
export function placeWords(tree, node) {
  const parent = tree.parents[node];
  if (parent === NONE) return 'the root';
  return (tree.lefts[parent] === node ? 'left' : 'right') + ' child of ' + tree.values[parent];
}

// Which children a node has: "two children", "a left child", ...
export function childrenWords(tree, node) {
  const left = tree.lefts[node] !== NONE, right = tree.rights[node] !== NONE;
  if (left && right) return 'two children';
  if (left) return 'a left child';
  if (right) return 'a right child';
  return 'no children';
}

// A node's details: "value 30, depth 1; left child none, right child 40".
export function detailWords(tree, node) {
  const child = (c) => (c === NONE ? 'none' : String(tree.values[c]));
  return 'value ' + tree.values[node] + ', depth ' + tree.depths[node] + '; left child ' +
         child(tree.lefts[node]) + ', right child ' + child(tree.rights[node]);
}

// Why a node is marked: "just inserted", "the minimum, as asked".
const markWords = (why) => (why === 'min' ? 'the minimum, as asked' : 'just inserted');

// A marked tree in a few words: "3 values; just inserted: 70".
export function summaryWords({tree, marked, why}) {
  const size = tree.size + (tree.size === 1 ? ' value' : ' values');
  if (marked === NONE) return size;
  return size + (why === 'min' ? '; the minimum: ' : '; just inserted: ') + tree.values[marked];
}

// A turn of the timeline in words: "turn 3 of 6: 70 inserted, right child of 50".
// `still`: the line changed nothing the output shows (a line rejected, say).
export function turnWords(turn, of, {found, still}) {
  const at = 'turn ' + turn + ' of ' + of + ': ';
  if (turn === 0) return at + 'the empty tree';
  if (still) return at + 'the tree as before';
  if (found.kind === 'error') return at + found.message;
  if (found.kind !== 'tree') return at + 'the tree is empty';
  const {tree, marked, why} = found;
  if (marked === NONE) return at + summaryWords(found);
  const value = tree.values[marked];
  return at + (why === 'min' ? 'the minimum is ' + value : value + ' inserted, ' + placeWords(tree, marked));
}

// The path of the node that an insertion of `value` made, found in a tree that may have
// grown since: the `copy`th node holding `value` (1 for the first inserted) on the walk
// that an insertion of `value` takes from the root. Each insertion ends that walk, and a
// later one passes through it, so every copy is on the walk, the earliest first. Null
// when there is no such node.
export function walkTo(tree, value, copy) {
  const nodes = [];
  let seen = 0;
  for (let node = tree.root; node !== NONE;
       node = value <= tree.values[node] ? tree.lefts[node] : tree.rights[node]) {
    nodes.push(node);
    if (tree.values[node] === value && ++seen === copy) return nodes;
  }
  return null;
}

const SHORT_STEPS = 3;  // steps told at each end of a long path

// A path in short words, one a step: "left at 50, right at 30"; "the root" for the root
// alone. Of a long path, the first and last few steps and how many between.
export function shortPathWords(tree, nodes) {
  if (nodes.length === 1) return 'the root';
  const steps = nodes.slice(0, -1).map((node, k) => {
    const value = tree.values[node], left = tree.lefts[node] === nodes[k + 1];
    const equal = left && tree.values[nodes[nodes.length - 1]] === value;
    return (left ? 'left at ' : 'right at ') + value + (equal ? ' (equal)' : '');
  });
  if (steps.length <= 2 * SHORT_STEPS + 1) return steps.join(', ');
  return steps.slice(0, SHORT_STEPS).concat(steps.length - 2 * SHORT_STEPS + ' more',
                                            steps.slice(-SHORT_STEPS)).join(', ');
}

// What an item of the tree says of a node besides its place: why it is marked, or that it
// is on the marked node's path ("on the path to 12"); '' when neither.
export function roleWords({tree, marked, why}, path, node) {
  if (node === marked) return markWords(why);
  if (path && path.nodes.includes(node)) return 'on the path to ' + tree.values[marked];
  return '';
}
