// What the tests of the drawing share: a plain search tree to compare with, the native
// program run on many inputs, and a seeded random source.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const PROGRAM = process.env.BSTREE_PROGRAM ||
                path.join(import.meta.dirname, '..', '..', 'build', 'bstree');

// The tree an insertion order makes, as the reader describes it, and the node each
// insertion added (by its place in ascending order in the tree after that insertion).
function referenceTrees(order) {
  let rootNode = null;
  const trees = [];
  for (const value of order) {
    const node = {value, left: null, right: null};
    if (rootNode === null) {
      rootNode = node;
    } else {
      for (let at = rootNode;;) {
        const side = value <= at.value ? 'left' : 'right';
        if (at[side] === null) {
          at[side] = node;
          break;
        }
        at = at[side];
      }
    }
    trees.push(describe(rootNode, node));
  }
  return trees;
}

function describe(rootNode, added) {
  const nodes = [], depthOf = new Map();
  const walk = (node, depth) => {  // small trees only: recursion is fine here
    if (node === null) return;
    walk(node.left, depth + 1);
    depthOf.set(node, depth);
    nodes.push(node);
    walk(node.right, depth + 1);
  };
  walk(rootNode, 0);
  const number = new Map(nodes.map((node, k) => [node, k]));
  const numberOf = (node) => (node === null ? -1 : number.get(node));
  return {
    tree: {
      size: nodes.length,
      root: numberOf(rootNode),
      values: nodes.map((node) => node.value),
      depths: nodes.map((node) => depthOf.get(node)),
      lefts: nodes.map((node) => numberOf(node.left)),
      rights: nodes.map((node) => numberOf(node.right)),
    },
    added: numberOf(added),
  };
}

// Runs the program once for each input, a few runs at a time. A shell starts the runs, as
// starting thousands of processes from node itself costs several times as much.
async function runAll(inputs) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'bstree-reader-'));
  try {
    const names = inputs.map((input, k) => {
      const name = path.join(folder, String(k).padStart(6, '0'));
      fs.writeFileSync(name + '.in', input);
      return name;
    });
    const workers = Math.max(1, Math.min(4, os.availableParallelism?.() ?? os.cpus().length));
    const runs = [];
    for (let w = 0; w < workers; w++) {
      const mine = names.filter((_, k) => k % workers === w);
      runs.push(new Promise((resolve, reject) => {
        // One name a line on standard input; the program's path and the names are data.
        const shell = spawn('sh', ['-c', 'while read -r name; do "$0" <"$name.in" >"$name.out" ||' +
                                   ' { echo "$0 failed on $name.in" >&2; exit 1; }; done',
                                   PROGRAM], {stdio: ['pipe', 'inherit', 'inherit']});
        shell.on('error', reject);
        shell.on('close', (status) => (status === 0 ? resolve() : reject(
            new Error(`running ${PROGRAM} failed (status ${status})`))));
        shell.stdin.end(mine.map((name) => name + '\n').join(''));
      }));
    }
    await Promise.all(runs);
    return names.map((name) => new Uint8Array(fs.readFileSync(name + '.out')));
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// A small seeded generator, so that a failure can be run again exactly.
function randomSource(seed) {
  let state = seed >>> 0 || 1;
  return (limit) => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state % limit;
  };
}

// What the program prints for one insertion into the tree `order` makes (after the prompt),
// written here for trees too tall for the program to build in a test: a chain of n values
// takes about 5n³/3 bytes of output to grow.
function printedInsertion(order) {
  const [{tree}] = referenceTrees(order).slice(-1);
  const parts = [tree.values.map((value) => value + ', ').join(''),
                 '\nPrinting Tree (Geeks) ****************\n'];
  const markers = [':', '.', '`', '<'];
  const parentSide = new Array(tree.size).fill('<');
  for (let node = 0; node < tree.size; node++) {
    if (tree.lefts[node] !== -1) parentSide[tree.lefts[node]] = '\\';
    if (tree.rights[node] !== -1) parentSide[tree.rights[node]] = '/';
  }
  for (let node = tree.size - 1; node >= 0; node--) {
    const depth = tree.depths[node];
    const marker = markers[(tree.lefts[node] !== -1 ? 2 : 0) + (tree.rights[node] !== -1 ? 1 : 0)];
    parts.push('\n', ' '.repeat(Math.max(0, 10 * depth - 1)), parentSide[node],
               String(tree.values[node]), marker, '\n');
  }
  return parts.join('');
}

// referenceTrees recurses per level in describe(); tall chains are described here directly.
function chainTree(values, side) {
  const size = values.length;
  const sorted = values.slice().sort((a, b) => a - b);
  // Ascending values hang to the right, descending or equal ones to the left.
  const depths = side === 'right' ? sorted.map((_, k) => k) : sorted.map((_, k) => size - 1 - k);
  const none = new Array(size).fill(-1);
  const lefts = side === 'left' ? sorted.map((_, k) => (k === 0 ? -1 : k - 1)) : none;
  const rights = side === 'right' ? sorted.map((_, k) => (k === size - 1 ? -1 : k + 1)) : none;
  return {size, root: side === 'right' ? 0 : size - 1, values: sorted, depths, lefts, rights};
}

function printedChain(values, side) {
  const tree = chainTree(values, side);
  const parts = [tree.values.map((value) => value + ', ').join(''),
                 '\nPrinting Tree (Geeks) ****************\n'];
  for (let node = tree.size - 1; node >= 0; node--) {
    const depth = tree.depths[node];
    const prefix = depth === 0 ? '<' : side === 'right' ? '/' : '\\';
    const hasChild = side === 'right' ? node < tree.size - 1 : node > 0;
    const marker = hasChild ? (side === 'right' ? '.' : '`') : ':';
    parts.push('\n', ' '.repeat(Math.max(0, 10 * depth - 1)), prefix, String(tree.values[node]),
               marker, '\n');
  }
  return parts.join('');
}

// The last `keep` bytes of one run's output (for sessions whose whole output is too large
// to keep); tail drops the rest as it comes, faster than node reading it.
function runKeepingTail(input, keep) {
  return new Promise((resolve, reject) => {
    const child = spawn('sh', ['-c', '"$0" | tail -c "$1"', PROGRAM, String(keep)],
                        {stdio: ['pipe', 'pipe', 'inherit']});
    const chunks = [];
    child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.on('error', reject);
    child.on('close', (status) => {
      if (status !== 0) return reject(new Error(`${PROGRAM} | tail ended with status ${status}`));
      resolve(new Uint8Array(Buffer.concat(chunks)));
    });
    child.stdin.end(input);
  });
}

export {PROGRAM, referenceTrees, runAll, runKeepingTail, randomSource, printedInsertion, chainTree,
        printedChain};
