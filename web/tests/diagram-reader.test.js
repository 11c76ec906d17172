// The diagram reader against the real program: every tree that insertion orders of up to
// seven values can make (equal values included) is printed by the native build, fed to the
// reader in chunks cut at random places, and compared with the tree a small reference
// search tree builds from the same insertion order. Then texts the program never prints: a
// chain of 3,000 values, and diagrams broken in every way a reader could be fooled by.
//
// Run with `node --test web/tests/`; BSTREE_PROGRAM names the program (build/bstree unless
// set).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {spawnSync} = require('node:child_process');
const {createReader} = require('../diagram-reader.js');
const {PROGRAM, referenceTrees, runAll, randomSource, printedInsertion, chainTree, printedChain} =
    require('./reference.js');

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

// The events of reading `bytes` in chunks cut at random places (at every byte, now and then).
function readInChunks(bytes, random, reader = createReader()) {
  const events = [];
  const everyByte = random(8) === 0;
  for (let at = 0; at < bytes.length;) {
    const length = everyByte ? 1 : 1 + random(Math.min(bytes.length, 400));
    for (const event of reader.write(bytes.subarray(at, at + length))) events.push(event);
    at += length;
  }
  return events;
}

function summary(event) {
  switch (event.type) {
    case 'tree': return {type: 'tree', tree: plain(event.tree), marked: event.marked};
    case 'min': return {type: 'min', value: event.value, marked: event.marked};
    default: return event;
  }
}

// The events a session of `-1`, the order, then `-1` must give.
function expectedEvents(order) {
  const trees = referenceTrees(order);
  const events = [{type: 'empty'}];
  for (const {tree, added} of trees) events.push({type: 'tree', tree, marked: added});
  events.push({type: 'min', value: Math.min(...order), marked: 0});
  return events;
}

// Makes sure the program is there before the table's many runs fail one by one.
test.before(() => {
  const probe = spawnSync(PROGRAM, [], {input: ''});
  if (probe.error) throw new Error(`cannot run ${PROGRAM}: ${probe.error.message}`);
});

const encode = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
const decode = (bytes) => Buffer.from(bytes).toString('latin1');
const sessionInput = (order) => ['-1', ...order, '-1', ''].join('\n');

// ---- The table: every tree of up to seven values, as the program prints it ------------------

test('every tree of up to seven values is read exactly, with the node just inserted', async () => {
  const {orders, trees} = ordersCoveringEveryTree();
  assert.ok(trees > 13000, `only ${trees} different trees`);
  const valueOrders = orders.map((order) => order.map((rank) => VALUE_OF_RANK[rank]));
  const outputs = await runAll(valueOrders.map(sessionInput));
  const random = randomSource(17);
  valueOrders.forEach((order, k) => {
    const events = readInChunks(outputs[k], random).map(summary);
    assert.deepStrictEqual(events, expectedEvents(order), `insertion order ${order.join(' ')}`);
  });
});

test('a session in one chunk and a byte at a time gives the same events', async () => {
  const order = [50, 30, 70, 20, 40, 60, 80, 30, 30, 65];
  const [output] = await runAll([sessionInput(order) + 'abc\n-5\n']);
  const events = createReader().write(output);
  // Each tree comes with the one read before it (the empty tree at first), which the
  // drawing grows in place.
  let before = null;
  for (const event of events.filter((e) => e.type === 'tree')) {
    if (before === null) assert.equal(event.previous.size, 0);
    else assert.equal(event.previous, before);
    before = event.tree;
  }
  const whole = events.map(summary);
  assert.deepStrictEqual(whole, [...expectedEvents(order), {type: 'min', value: 20, marked: 0}]);
  const reader = createReader(), bytewise = [];
  for (let k = 0; k < output.length; k++) bytewise.push(...reader.write(output.subarray(k, k + 1)));
  assert.deepStrictEqual(bytewise.map(summary), whole);
});

test('reset starts a fresh program: the first tree is marked whatever came before', async () => {
  const [first, second] = await runAll([sessionInput([5, 3]), sessionInput([9])]);
  const reader = createReader();
  reader.write(first.subarray(0, first.length - 40));  // cut off mid-diagram
  reader.reset();
  const events = reader.write(second).map(summary);
  assert.deepStrictEqual(events, expectedEvents([9]));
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
    const before = values.slice(0, -1);
    const text = 'Enter an integer value: ' + printedChain(before, side) +
                 '\nEnter an integer value: ' + printedChain(values, side) +
                 '\nEnter an integer value: The min node is ' + Math.min(...values) + '\n';
    const events = readInChunks(encode(text), random).map(summary);
    const last = side === 'right' ? values.length - 1 : 0;
    assert.deepStrictEqual(events, [
      {type: 'tree', tree: chainTree(before, side), marked: -1},  // not one leaf more than none
      {type: 'tree', tree: chainTree(values, side), marked: last},
      {type: 'min', value: Math.min(...values), marked: 0},
    ], `a ${side} chain starting ${values[0]}`);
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
];

test('broken diagrams are reported in words, never drawn as a guess', async () => {
  const order = [50, 30, 70, 20, 40, 60, 80];
  const [output] = await runAll([sessionInput(order) + '45\n46\n']);
  const prompt = '\nEnter an integer value: ';
  const turns = decode(output).split(prompt);
  // turns: start-up, the ERROR answer, seven insertions, the min answer, 45, 46, end.
  const before = turns.slice(0, 10).join(prompt) + prompt;
  const after = prompt + turns.slice(11).join(prompt);
  const trees = referenceTrees([...order, 45, 46]);
  const random = randomSource(5);
  for (const {what, edit, says} of BROKEN) {
    const broken = edit(turns[10]);
    assert.notEqual(broken, turns[10], `${what}: the edit changed nothing`);
    const events = readInChunks(encode(before + broken + after), random).map(summary);
    const failures = events.filter((event) => event.type === 'error');
    assert.equal(failures.length, 1, `${what}: ${JSON.stringify(failures)}`);
    assert.match(failures[0].message, says, what);
    const afterFailure = events.slice(events.indexOf(failures[0]) + 1);
    assert.deepStrictEqual(afterFailure, [{type: 'tree', tree: trees[8].tree, marked: -1}], what);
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
  ];
  for (const {what, text: edited, says} of cases) {
    const failures = createReader().write(encode(edited)).filter((e) => e.type === 'error');
    assert.equal(failures.length, 1, what);
    assert.match(failures[0].message, says, what);
  }
});

test('a diagram cut short waits for the rest and reports nothing yet', async () => {
  const [output] = await runAll(['50\n30\n70\n']);
  const text = decode(output);
  const end = text.lastIndexOf('\\30:') + 2;
  const reader = createReader();
  const early = reader.write(encode(text.slice(0, end)));
  assert.deepStrictEqual(early.map((e) => e.type), ['tree', 'tree']);
  const rest = reader.write(encode(text.slice(end)));
  assert.deepStrictEqual(rest.map(summary), [
    {type: 'tree', tree: referenceTrees([50, 30, 70])[2].tree, marked: 2}]);
});

test('the listing and diagram of an empty tree read as an empty tree', () => {
  // The program prints these only for an empty tree, which its dialogue never prints.
  const events = createReader().write(encode(
      'Enter an integer value: Empty tree\n\nPrinting Tree (Geeks): Empty tree\n'));
  assert.deepStrictEqual(events, [{type: 'empty'}]);
  const broken = createReader().write(encode(
      'Enter an integer value: 5, \n\nPrinting Tree (Geeks): Empty tree\n'));
  assert.deepStrictEqual(broken.map((e) => e.type), ['error']);
});

test('lines about no tree change nothing: the next tree is still marked', async () => {
  const [output] = await runAll(['50\nabc\n30\n']);
  const turns = decode(output).split('\nEnter an integer value: ');
  // As when memory runs out: the program says so, the tree stays, and the dialogue goes on.
  turns.splice(2, 0, 'Out of memory - the number was not inserted\n');
  const events = createReader().write(encode(turns.join('\nEnter an integer value: ')));
  assert.deepStrictEqual(events.map(summary), expectedEvents([50, 30]).slice(1, 3));
});
