// Reads the drawing back from a page's SVG and compares it with the reference tree: the
// same nodes and values, the same edges, each child below its parent and on its side,
// nodes across in ascending order (and numbered so) and down by depth, and the marked node
// alone marked.
// Nodes are told apart by where they stand (left to right is ascending order), edges by
// the nodes their ends meet.
import assert from 'node:assert/strict';

// Everything the drawing shows, read in the page once all it was given is drawn: the
// session's (#drawing), or another of the same markup (#compare).
async function readDrawing(page, id = 'drawing') {
  await page.waitForFunction((id) => !document.getElementById(id).hasAttribute('data-pending'),
                             {polling: 'raf'}, id);
  return page.evaluate((id) => {
    const panel = document.getElementById(id);
    const message = panel.querySelector('.bstree-drawing-message');
    return {
      // Positions as the SVG DOM has them (the drawing may set them there, not as text).
      nodes: Array.from(panel.querySelectorAll('svg .node'), (g) => {
        const move = g.transform.baseVal.consolidate().matrix;
        return {node: Number(g.dataset.node), value: Number(g.dataset.value),
                marked: g.classList.contains('marked'), x: move.e, y: move.f};
      }),
      edges: Array.from(panel.querySelectorAll('svg .edge'), (line) => ({
        x1: line.x1.baseVal.value, y1: line.y1.baseVal.value,
        x2: line.x2.baseVal.value, y2: line.y2.baseVal.value})),
      message: message && !message.hidden ? message.textContent : null,
      path: Array.from(panel.querySelectorAll('svg .path'), (e) => e.getAttribute('class')),
      words: panel.querySelector('.bstree-path-words').textContent,
      info: panel.querySelector('.bstree-drawing-info').textContent,
      viewBox: panel.querySelector('svg').getAttribute('viewBox'),
    };
  }, id);
}

// `tree` as the reader describes trees (or null for an empty one); `marked` a node or -1.
function assertDrawn(drawn, tree, marked, what) {
  if (tree === null || tree.size === 0) {
    assert.equal(drawn.nodes.length, 0, `${what}: nodes drawn for an empty tree`);
    assert.equal(drawn.message, 'The tree is empty.', what);
    assert.deepEqual([drawn.path, drawn.words], [[], ''], `${what}: a path in an empty tree`);
    return;
  }
  assert.equal(drawn.message, null, `${what}: a message instead of the tree`);
  const nodes = drawn.nodes.slice().sort((a, b) => a.x - b.x);
  assert.equal(nodes.length, tree.size, `${what}: nodes`);
  assert.deepEqual(nodes.map((n) => n.value), Array.from(tree.values), `${what}: values`);
  assert.deepEqual(nodes.map((n) => n.node), nodes.map((_, k) => k), `${what}: node numbers`);
  assert.deepEqual(nodes.flatMap((n, k) => (n.marked ? [k] : [])),
                   marked === -1 ? [] : [marked], `${what}: the marked node`);
  const nodeAt = new Map(nodes.map((n, k) => [n.x + ',' + n.y, k]));
  const edges = drawn.edges.map((e) => {
    const parent = nodeAt.get(e.x1 + ',' + e.y1), child = nodeAt.get(e.x2 + ',' + e.y2);
    assert.ok(parent !== undefined && child !== undefined,
              `${what}: an edge from ${e.x1},${e.y1} to ${e.x2},${e.y2} misses the nodes`);
    return {parent, child};
  });

  const expectedEdges = [];
  for (let k = 0; k < tree.size; k++) {
    if (tree.lefts[k] !== -1) expectedEdges.push(k + '-' + tree.lefts[k]);
    if (tree.rights[k] !== -1) expectedEdges.push(k + '-' + tree.rights[k]);
  }
  assert.deepEqual(edges.map((e) => e.parent + '-' + e.child).sort(), expectedEdges.sort(),
                   `${what}: edges`);

  // Across by ascending order, down by depth, one level one row.
  const rowOf = new Map();
  for (let k = 0; k < tree.size; k++) {
    if (k > 0) assert.ok(nodes[k].x > nodes[k - 1].x, `${what}: nodes ${k - 1} and ${k} stand together`);
    const row = rowOf.get(tree.depths[k]);
    if (row === undefined) rowOf.set(tree.depths[k], nodes[k].y);
    else assert.equal(nodes[k].y, row, `${what}: node ${k} off its row`);
  }
  const rows = Array.from(rowOf.entries()).sort((a, b) => a[0] - b[0]);
  for (let r = 1; r < rows.length; r++) assert.ok(rows[r][1] > rows[r - 1][1], `${what}: rows`);
  for (const edge of edges) {
    const parent = nodes[edge.parent], child = nodes[edge.child];
    const leftChild = tree.lefts[edge.parent] === edge.child;
    assert.equal(child.x < parent.x, leftChild, `${what}: edge ${edge.parent}-${edge.child} side`);
  }
}

export {readDrawing, assertDrawn};
