// The diagram reader against the real program: every tree that insertion orders of up to
// seven values can make (equal values included) is printed by the native build, fed to the
// reader in chunks cut at random places, and compared with the tree a small reference
// search tree builds from the same insertion order. Then texts the program never prints: a
// chain of 3,000 values, and diagrams broken in every way a reader could be fooled by.
//
// Run with `node --test web/tests/`; BSTREE_PROGRAM names the program (build/bstree unless
// set).
import test from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {createReader} from '../diagram-reader.js';
import {PROGRAM, referenceTrees, runAll, randomSource, printedInsertion, chainTree, printedChain}
  from './reference.js';

// A reader's tree in plain arrays, to compare with deepStrictEqual.
function plain(tree) {
  return {size: tree.size, root: tree.root, values: Array.from(tree.values),
          depths: Array.from(tree.depths), lefts: Array.from(tree.lefts),
          rights: Array.from(tree.rights)};
}

// ---- Insertion orders -----------------------------------------------------------------------

// Every insertion order of `length` values, up to renaming the values in order: sequences
// over 1..length that use exactly the ranks 1..m for some m (all permutations of every
// multiset of that size).
function* insertionOrders(length) {
  const order = [], used = new Array(length + 2).fill(0);
  function* extend() {
    if (order.length === length) {
      let ranks = 0;
      while (used[ranks + 1] > 0) ranks++;
      for (let rank = ranks + 1; rank <= length; rank++) if (used[rank] > 0) return;
      yield order.slice();
      return;
    }
    for (let rank = 1; rank <= length; rank++) {
      order.push(rank);
      used[rank]++;
      yield* extend();
      used[rank]--;
      order.pop();
    }
  }
  yield* extend();
}

// The orders of seven values whose prefixes make every tree of up to seven values: each one
// kept makes at least one tree that no order before it made.
function ordersCoveringEveryTree() {
  const seen = new Set(), kept = [];
  for (const order of insertionOrders(7)) {
    let fresh = false;
    for (const {tree} of referenceTrees(order)) {
      const key = JSON.stringify(tree);
      if (!seen.has(key)) {
        seen.add(key);
        fresh = true;
      }
    }
    if (fresh) kept.push(order);
  }
  return {orders: kept, trees: seen.size};
}

// Ranks become values of every width the program can print, 0 and the largest included.
const VALUE_OF_RANK = [null, 0, 7, 42, 305, 9999, 123456, 2147483647];

// ---- Running the program and reading its output ---------------------------------------------

const PROMPT = '\nEnter an integer value: ';
const encode = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
const decode = (bytes) => Buffer.from(bytes).toString('latin1');
const sessionInput = (order) => ['-1', ...order, '-1', ''].join('\n');

// A program's output cut into turns, each ending with the prompt after it (the last with
// whatever the program wrote at its end).
function turnsOf(output) {
  const pieces = decode(output).split(PROMPT);
  const turns = pieces.slice(0, -1).map((piece) => piece + PROMPT);
  turns[turns.length - 1] += pieces[pieces.length - 1];
  return turns.map(encode);
}

// Writes `bytes` in chunks cut at random places (at every byte, now and then, where that
// is not millions of bytes), with a take() between chunks now and then, as frames come;
// returns what take() says at the end.
function readInChunks(reader, bytes, random) {
  const everyByte = bytes.length < 1 << 16 && random(8) === 0;
  for (let at = 0; at < bytes.length;) {
    const length = everyByte ? 1 : 1 + random(Math.min(bytes.length, 400));
    reader.write(bytes.subarray(at, at + length));
    if (random(3) === 0) reader.take();
    at += length;
  }
  return reader.take();
}

// What a state says, in plain values to compare with deepStrictEqual.
function summary(state) {
  if (state.kind !== 'tree') return state;
  const {size, root, values, depths, lefts, rights, parents} = state.tree;
  return {kind: 'tree', why: state.why, marked: state.marked,
          tree: {size, root, values: Array.from(values), depths: Array.from(depths),
                 lefts: Array.from(lefts), rights: Array.from(rights), parents: Array.from(parents)}};
}

// A reference tree, with each node's parent found from its children.
function withParents(tree) {
  const parents = new Array(tree.size).fill(-1);
  tree.lefts.forEach((child, node) => { if (child !== -1) parents[child] = node; });
  tree.rights.forEach((child, node) => { if (child !== -1) parents[child] = node; });
  return {...tree, parents};
}
const inserted = (tree, marked) => ({kind: 'tree', why: 'inserted', marked, tree: withParents(tree)});
const answered = (tree) => ({kind: 'tree', why: 'min', marked: 0, tree: withParents(tree)});

// What the reader must say after each turn of a session of `-1`, the order, then `-1`.
function expectedStates(order) {
  const trees = referenceTrees(order);
  return [{kind: 'empty'}, {kind: 'empty'}, ...trees.map(({tree, added}) => inserted(tree, added)),
          answered(trees[trees.length - 1].tree)];
}

// Makes sure the program is there before the table's many runs fail one by one.
test.before(() => {
  const probe = spawnSync(PROGRAM, [], {input: ''});
  if (probe.error) throw new Error(`cannot run ${PROGRAM}: ${probe.error.message}`);
});

// ---- The table: every tree of up to seven values, as the program prints it ------------------

test('every tree of up to seven values is read exactly, with the node just inserted', async () => {
  const {orders, trees} = ordersCoveringEveryTree();
  assert.ok(trees > 13000, `only ${trees} different trees`);
  const valueOrders = orders.map((order) => order.map((rank) => VALUE_OF_RANK[rank]));
  const outputs = await runAll(valueOrders.map(sessionInput));
  const random = randomSource(17);
  valueOrders.forEach((order, k) => {
    // Looked at after some turns only: the node just inserted is then told from the diagram
    // before the newest, read with it.
    const reader = createReader(), expected = expectedStates(order);
    turnsOf(outputs[k]).forEach((turn, t) => {
      const state = readInChunks(reader, turn, random);
      if (t + 1 === expected.length || random(2) === 0) {
        assert.deepStrictEqual(summary(state), expected[t], `insertion order ${order.join(' ')}, turn ${t}`);
      }
    });
  });
});

test('a session in one chunk and a byte at a time, taken at every byte, reads the same', async () => {
  const order = [50, 30, 70, 20, 40, 60, 80, 30, 30, 65];
  const [output] = await runAll([sessionInput(order) + 'abc\n-5\n']);
  const expected = [...expectedStates(order), answered(referenceTrees(order).pop().tree)];
  const whole = createReader();
  whole.write(output);
  assert.deepStrictEqual(summary(whole.take()), expected[expected.length - 1]);
  const reader = createReader();
  turnsOf(output).forEach((turn, t) => {
    let state;
    for (let k = 0; k < turn.length; k++) {
      reader.write(turn.subarray(k, k + 1));
      state = reader.take();
    }
    assert.deepStrictEqual(summary(state), expected[t], `turn ${t}`);
  });
});

test('take() gives the same state while nothing new came', async () => {
  const [output] = await runAll([sessionInput([5, 3])]);
  const reader = createReader();
  reader.write(output);
  const state = reader.take();
  reader.write(encode('Enter an integer value: '));
  assert.equal(reader.take(), state);
});

test('reset starts a fresh program: the first tree is marked whatever came before', async () => {
  const [first, second] = await runAll([sessionInput([5, 3]), sessionInput([9])]);
  const reader = createReader();
  reader.write(first.subarray(0, first.length - 40));  // cut off mid-diagram
  reader.take();
  reader.reset();
  const states = turnsOf(second).map((turn) => {
    reader.write(turn);
    return summary(reader.take());
  });
  assert.deepStrictEqual(states, expectedStates([9]));
});

// ---- Tall trees -----------------------------------------------------------------------------

test('the texts written here for tall trees are what the program prints', async () => {
  const ascending = Array.from({length: 300}, (_, k) => k * 3);
  const mixed = [50, 30, 70, 20, 40, 60, 80, 30, 30, 65, 0, 2147483647];
  const [chainOutput, mixedOutput] = await runAll([ascending.join('\n') + '\n',
                                                   mixed.join('\n') + '\n']);
  const prompt = '\nEnter an integer value: ';
  const lastChain = decode(chainOutput).split(prompt).slice(-2)[0];
  assert.equal(lastChain, printedChain(ascending, 'right'));
  const lastMixed = decode(mixedOutput).split(prompt).slice(-2)[0];
  assert.equal(lastMixed, printedInsertion(mixed));
});

test('chains of 3,000 values are read without recursion, the new last node marked', () => {
  const cases = [
    {side: 'right', values: Array.from({length: 3000}, (_, k) => k)},
    {side: 'left', values: Array.from({length: 3000}, (_, k) => 3000 - k)},
    {side: 'left', values: new Array(3000).fill(5)},
  ];
  const random = randomSource(3);
  for (const {side, values} of cases) {
    const before = values.slice(0, -1), min = Math.min(...values);
    const parts = ['Enter an integer value: ' + printedChain(before, side) + PROMPT,
                   printedChain(values, side) + PROMPT, 'The min node is ' + min + '\n'];
    const last = side === 'right' ? values.length - 1 : 0;
    const expected = [inserted(chainTree(before, side), -1),  // not one leaf more than none
                      inserted(chainTree(values, side), last), answered(chainTree(values, side))];
    const reader = createReader();
    parts.forEach((part, k) => {
      assert.deepStrictEqual(summary(readInChunks(reader, encode(part), random)), expected[k],
                             `a ${side} chain starting ${values[0]}, part ${k}`);
    });
    // Both diagrams at once: the mark comes from the one before the newest.
    const atOnce = createReader();
    atOnce.write(encode(parts.slice(0, 2).join('')));
    assert.deepStrictEqual(summary(atOnce.take()), expected[1], `a ${side} chain at once`);
  }
});

// ---- Broken texts ---------------------------------------------------------------------------

// The seven-value tree of 50 30 70 20 40 60 80 and then 45; each case breaks the second
// diagram, which must then give one failure and no tree, and the tree after it must still
// be read (with nothing marked, as the tree before it is not known).
const BROKEN = [
  {what: 'a node line missing', edit: (t) => t.replace('\n                   \\60:\n', ''),
   says: /node line 3 holds 50 where the listing has 60/},
  {what: 'a node line and its value missing',
   edit: (t) => t.replace('\n                   \\60:\n', '').replace('60, ', ''),
   says: /node line 2 \(70\) has the marker "<" but its children call for "\."/},
  {what: 'the root line and its value missing',
   edit: (t) => t.replace('\n<50<\n', '').replace('50, ', ''),
   says: /node line 5 \(40\) stands at the same depth as node line 3/},
  {what: 'the blank line before a node missing', edit: (t) => t.replace('\n\n<50<', '\n<50<'),
   says: /has no empty line before it/},
  {what: 'a wrong marker', edit: (t) => t.replace('/80:', '/80.'),
   says: /marker "\." but its children call for ":"/},
  {what: 'a leaf marked as having both children', edit: (t) => t.replace('/45:', '/45<'),
   says: /marker "<" but its children call for ":"/},
  {what: 'a right child shown as a left one', edit: (t) => t.replace('/80:', '\\80:'),
   says: /node line 1 \(80\) is a left child with no parent one level up above it/},
  {what: 'a left child shown as a right one', edit: (t) => t.replace('\\60:', '/60:'),
   says: /right child on node line 3 has no parent one level up below it/},
  {what: 'the last left child shown as a right one', edit: (t) => t.replace('\\20:', '/20:'),
   says: /right child on node line 8 has no parent/},
  {what: 'a second root', edit: (t) => t.replace('         \\30<', '<30<'),
   says: /right child on node line 6 has no parent one level up below it/},
  {what: 'the root indented', edit: (t) => t.replace('<50<', '         <50<'),
   says: /marked as the root but is indented/},
  {what: 'an indentation one column off', edit: (t) => t.replace('         /70<', '          /70<'),
   says: /prefix in column 11, which is not a multiple of 10/},
  {what: 'a node one level too deep',
   edit: (t) => t.replace('                   /80:', '                             /80:'),
   says: /right child on node line 1 has no parent one level up below it/},
  {what: 'a listing that disagrees', edit: (t) => t.replace('40, 45, 50', '40, 46, 50'),
   says: /node line 5 holds 45 where the listing has 46/},
  {what: 'a listing one value short', edit: (t) => t.replace('20, 30, ', '20, '),
   says: /disagrees with the listing/},
  {what: 'a listing one value long', edit: (t) => t.replace('20, 30, ', '20, 25, 30, '),
   says: /disagrees with the listing/},
  {what: 'a listing that is not one', edit: (t) => t.replace('20, 30, ', '20,30, '),
   says: /listing above the diagram cannot be read/},
  {what: 'a value that is not a number', edit: (t) => t.replace('/45:', '/4x:'),
   says: /no marker after its value/},
  {what: 'a line that goes on', edit: (t) => t.replace('/45:', '/45: '),
   says: /goes on after its marker/},
  {what: 'a node line cut short by the next prompt',
   edit: (t) => t.slice(0, t.lastIndexOf('\\20:')) + PROMPT,
   says: /node line 8 of 8 is not a node line \(it has nothing where the prefix should be\)/},
];

test('broken diagrams are reported in words, never drawn as a guess', async () => {
  const order = [50, 30, 70, 20, 40, 60, 80];
  const [output] = await runAll([sessionInput(order) + '45\n46\n']);
  // turns: start-up, the ERROR answer, seven insertions, the min answer, 45, 46 and the end.
  const turns = turnsOf(output).map(decode);
  const trees = referenceTrees([...order, 45, 46]);
  const random = randomSource(5);
  for (const {what, edit, says} of BROKEN) {
    const broken = edit(turns[10]);
    assert.notEqual(broken, turns[10], `${what}: the edit changed nothing`);
    const reader = createReader();
    readInChunks(reader, encode(turns.slice(0, 10).join('')), random);
    const failure = readInChunks(reader, encode(broken), random);
    assert.equal(failure.kind, 'error', what);
    assert.match(failure.message, says, what);
    assert.deepStrictEqual(summary(readInChunks(reader, encode(turns[11]), random)),
                           inserted(trees[8].tree, -1), `${what}: the tree after it`);
    // Read with the tree after it, in one take: that tree, nothing marked.
    const atOnce = createReader();
    atOnce.write(encode(turns.slice(0, 10).join('') + broken + turns[11]));
    assert.deepStrictEqual(summary(atOnce.take()), inserted(trees[8].tree, -1), `${what}: at once`);
  }
});

test('answers that disagree with the tree read are failures', async () => {
  const [output] = await runAll([sessionInput([30, 20, 40])]);
  const text = decode(output);
  const cases = [
    {what: 'a minimum that is not the leftmost value',
     text: text.replace('The min node is 20', 'The min node is 30'),
     says: /answers the minimum 30, but the leftmost node holds 20/},
    {what: 'an empty tree that is not empty',
     text: text.replace('The min node is 20', 'The min node appears broken (ERROR)'),
     says: /says the tree is empty, but the tree read holds 3 values/},
    {what: 'a minimum of an empty tree',
     text: text.replace('The min node appears broken (ERROR)', 'The min node is 4'),
     says: /answers the minimum 4, but the tree read is empty/},
    {what: 'a minimum that is not a number',
     text: text.replace('The min node is 20', 'The min node is 2O'),
     says: /the minimum in "The min node is 2O" cannot be read/},
  ];
  const random = randomSource(13);
  for (const {what, text: edited, says} of cases) {
    const reader = createReader();
    const failures = turnsOf(encode(edited)).map((turn) => readInChunks(reader, turn, random))
                         .filter((state) => state.kind === 'error');
    assert.equal(new Set(failures).size, 1, what);
    assert.match(failures[0].message, says, what);
  }
});

test('a diagram cut short waits for the rest and reports nothing yet', async () => {
  const [output] = await runAll(['50\n30\n70\n']);
  const text = decode(output);
  const end = text.lastIndexOf('\\30:') + 2, lastLineEnd = end + 3;
  const reader = createReader();
  reader.write(encode(text.slice(0, end)));
  const trees = referenceTrees([50, 30, 70]);
  assert.deepStrictEqual(summary(reader.take()), inserted(trees[1].tree, trees[1].added));
  // Whole once its last line has come, before anything follows it.
  reader.write(encode(text.slice(end, lastLineEnd)));
  const state = reader.take();
  assert.deepStrictEqual(summary(state), inserted(trees[2].tree, trees[2].added));
  reader.write(encode(text.slice(lastLineEnd)));
  assert.equal(reader.take(), state);
});

test('lines about no tree change nothing: the next tree is still marked', async () => {
  const [output] = await runAll(['50\nabc\n30\n']);
  const turns = turnsOf(output).map(decode);
  // As when memory runs out: the program says so, the tree stays, and the dialogue goes on.
  turns.splice(2, 0, 'Out of memory - the number was not inserted\n' + PROMPT);
  const reader = createReader();
  const states = turns.map((turn) => {
    reader.write(encode(turn));
    return reader.take();
  });
  const expected = expectedStates([50, 30]);
  assert.deepStrictEqual(states.map(summary), [expected[0], expected[2], expected[2], expected[3]]);
  assert.equal(states[2], states[1]);
});
