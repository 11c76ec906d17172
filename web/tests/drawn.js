// Reads the drawing back from a page's SVG and compares it with the reference tree: the
// same nodes and values, the same edges, each child below its parent and on its side,
// nodes across in ascending order and down by depth, and the marked node alone marked.
'use strict';

const assert = require('node:assert/strict');

// Everything the drawing shows, read in the page.
function readDrawing(page) {
  return page.evaluate(() => {
    const panel = document.getElementById('drawing');
    const centre = (g) => {
      const m = /translate\(([-\d.e]+)[ ,]([-\d.e]+)\)/.exec(g.getAttribute('transform'));
      return {x: Number(m[1]), y: Number(m[2])};
    };
    const message = panel.querySelector('.bstree-drawing-message');
    return {
      nodes: Array.from(panel.querySelectorAll('svg .node'), (g) => Object.assign(
          {index: Number(g.dataset.index), value: Number(g.dataset.value),
           marked: g.classList.contains('marked')}, centre(g))),
      edges: Array.from(panel.querySelectorAll('svg .edge'), (line) => ({
        parent: Number(line.dataset.parent), child: Number(line.dataset.child),
        x1: Number(line.getAttribute('x1')), y1: Number(line.getAttribute('y1')),
        x2: Number(line.getAttribute('x2')), y2: Number(line.getAttribute('y2'))})),
      message: message && !message.hidden ? message.textContent : null,
      info: panel.querySelector('.bstree-drawing-info').textContent,
      viewBox: panel.querySelector('svg').getAttribute('viewBox'),
    };
  });
}

// `tree` as the reader describes trees (or null for an empty one); `marked` a node or -1.
function assertDrawn(drawn, tree, marked, what) {
  if (tree === null || tree.size === 0) {
    assert.equal(drawn.nodes.length, 0, `${what}: nodes drawn for an empty tree`);
    assert.equal(drawn.message, 'The tree is empty.', what);
    return;
  }
  assert.equal(drawn.message, null, `${what}: a message instead of the tree`);
  const nodes = drawn.nodes.slice().sort((a, b) => a.index - b.index);
  assert.deepEqual(nodes.map((n) => n.index), tree.values.map((_, k) => k), `${what}: nodes`);
  assert.deepEqual(nodes.map((n) => n.value), Array.from(tree.values), `${what}: values`);
  assert.deepEqual(nodes.filter((n) => n.marked).map((n) => n.index),
                   marked === -1 ? [] : [marked], `${what}: the marked node`);

  const expectedEdges = [];
  for (let k = 0; k < tree.size; k++) {
    if (tree.lefts[k] !== -1) expectedEdges.push(k + '-' + tree.lefts[k]);
    if (tree.rights[k] !== -1) expectedEdges.push(k + '-' + tree.rights[k]);
  }
  assert.deepEqual(drawn.edges.map((e) => e.parent + '-' + e.child).sort(), expectedEdges.sort(),
                   `${what}: edges`);

  // Across by ascending order, down by depth, one level one row.
  const rowOf = new Map();
  for (let k = 0; k < tree.size; k++) {
    if (k > 0) assert.ok(nodes[k].x > nodes[k - 1].x, `${what}: node ${k} not right of ${k - 1}`);
    const row = rowOf.get(tree.depths[k]);
    if (row === undefined) rowOf.set(tree.depths[k], nodes[k].y);
    else assert.equal(nodes[k].y, row, `${what}: node ${k} off its row`);
  }
  const rows = Array.from(rowOf.entries()).sort((a, b) => a[0] - b[0]);
  for (let r = 1; r < rows.length; r++) assert.ok(rows[r][1] > rows[r - 1][1], `${what}: rows`);
  for (const edge of drawn.edges) {
    const parent = nodes[edge.parent], child = nodes[edge.child];
    assert.deepEqual([edge.x1, edge.y1, edge.x2, edge.y2], [parent.x, parent.y, child.x, child.y],
                     `${what}: edge ${edge.parent}-${edge.child} misses its nodes`);
    const leftChild = tree.lefts[edge.parent] === edge.child;
    assert.equal(child.x < parent.x, leftChild, `${what}: edge ${edge.parent}-${edge.child} side`);
  }
}

module.exports = {readDrawing, assertDrawn};
