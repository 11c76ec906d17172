// The drawing of the tree beside the terminal, made only from what the program prints:
// a view of the session (session.js), which holds the tree the output shows, its mark
// and path, and the node pointed at.
//
//   const drawing = createDrawing(document.getElementById('drawing'), session);
//   drawing.fit(); drawing.zoom(factor);  // as the Fit, + and - buttons do
//   drawing.share(scale);  // fitted at one scale (a SharedScale) with the drawings sharing
//                          // it, so that their shapes can be compared; null: its own again
//   download(blob, name);  // saves a file, as the Save buttons do
//   MARGIN                 // round the whole tree, in the drawing's units (paper.js)
//
// Nodes stand at x = their place in ascending order and y = their depth, which keeps
// nodes and edges apart whatever the shape. Each node is an SVG group of class `node`
// with `data-node` (its number) and `data-value`, its shape of class `shape`; each edge a
// line of class `edge`; the node just inserted, or the minimum after a query, also has
// the class `marked`, and the nodes and edges of its path the class `path`. #drawing has
// the attribute data-pending while output has come that is not drawn yet, and data-turn,
// the turn of the session whose tree it shows (the latest, unless the timeline shows an
// earlier one). The mouse on a node, or a tap on it, points at it (the session's
// `pointed`); a node pointed at from elsewhere (the outline, the terminal) is brought into
// view. With the focus on the drawing, the arrow keys pan it, + and - zoom, 0 fits.
//
// The drawing's look is in drawing.css and tree.css; a saved SVG carries tree.css inside it.

import TREE_STYLE from './tree.css';
import {shownOf, turnShown} from './session.js';
import {addedTo, detailWords, NONE, summaryWords} from './tree.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
// Sizes in the drawing's own units; values are set in a monospace font of FONT_SIZE.
const FONT_SIZE = 14, DIGIT_WIDTH = 8.5, NODE_HEIGHT = 26, NODE_PADDING = 14;
const SLOT_GAP = 8, LEVEL = 56, MARGIN = 12;
const MAX_FIT_SCALE = 1.5;  // a small tree is not blown up past this when fitted
const MIN_FIT_SCALE = 10 / FONT_SIZE;  // nor a large one shrunk past values 10 px high
const MIN_SCALE = 1e-4, MAX_SCALE = 40;
const MIN_READABLE = 4;  // pixels: a smaller font is not drawn
const MIN_NODE = 3;  // pixels: smaller nodes are not drawn, but for the marked one
const CULL_MARGIN = 0.5;  // of the panel, round it: nodes farther out are not drawn
const ZOOM_STEP = 1.25;  // a button's zoom
const WHEEL_STEP = 0.002;  // the wheel zooms by e^(-0.002) a pixel it scrolls
const WHEEL_LINE = 40, WHEEL_PAGE = 400;  // pixels a line or a page of wheel scrolling is
const PAN_STEP = 0.2;  // of the panel: an arrow key's pan
const TAP_SLOP = 10;  // pixels a touch may move and still be a tap
const PNG_MAX_SIDE = 8192, PNG_MAX_PIXELS = 32e6, PNG_SCALE = 2;  // of the drawing on screen
// The path's words under a saved picture, in tree.css's 12 px monospace font: a character
// CAPTION_CHAR wide, a line CAPTION_LINE high.
const CAPTION_CHAR = 7.25, CAPTION_LINE = 16, CAPTION_MIN_WIDTH = 360;

// ---- Layout: where each node stands, from the tree alone ------------------------------------

const nodeWidth = (digits) => Math.max(NODE_HEIGHT, digits * DIGIT_WIDTH + NODE_PADDING);

// The sizes of a tree's drawing: one slot a node, as wide as the widest value needs; node
// k stands in slot k + shift.
function layoutOf(tree, shift = 0) {
  let widest = 0, deepest = 0;
  for (let node = 0; node < tree.size; node++) {
    widest = Math.max(widest, String(tree.values[node]).length);
    deepest = Math.max(deepest, tree.depths[node]);
  }
  const slot = nodeWidth(widest) + SLOT_GAP;
  return {slot, shift, width: tree.size * slot, height: deepest * LEVEL + NODE_HEIGHT};
}

const EMPTY_LAYOUT = layoutOf({size: 0});
const xOf = (layout, node) => (node + layout.shift) * layout.slot + layout.slot / 2;
const yOf = (tree, node) => tree.depths[node] * LEVEL + NODE_HEIGHT / 2;
// The whole tree with its margin, as saved.
const paperOf = (layout) => ({width: layout.width + 2 * MARGIN, height: layout.height + 2 * MARGIN});

// The shift that moves fewer of the nodes drawn when the nodes `added` (1 each) come in:
// the same (those after the first added move right) or one less for each added (those
// before the last added move left).
function shiftFor(added, shift) {
  const first = added.indexOf(1), last = added.lastIndexOf(1);
  return last < added.length - first ? shift - added.reduce((sum, a) => sum + a, 0) : shift;
}

// The same when the nodes `removed` (1 each) go, as a step back in the timeline takes
// leaves off: the same, or one more for each removed.
function shiftAfter(removed, shift) {
  return shift + shift - shiftFor(removed, shift);
}

// ---- Markup -------------------------------------------------------------------------------

function edgeMarkup(tree, layout, child, onPath = false) {
  const parent = tree.parents[child];
  return '<line class="edge' + (onPath ? ' path' : '') + '" x1="' + xOf(layout, parent) +
         '" y1="' + yOf(tree, parent) + '" x2="' + xOf(layout, child) + '" y2="' +
         yOf(tree, child) + '"/>';
}

// The node's shape: the one place that says what it is.
function shapeMarkup(value) {
  const width = nodeWidth(value.length);
  return '<rect class="shape" x="' + -width / 2 + '" y="' + -NODE_HEIGHT / 2 + '" width="' +
         width + '" height="' + NODE_HEIGHT + '" rx="' + NODE_HEIGHT / 2 + '"/>';
}

// A node with as much in it as `detail` says (the marked one has its shape always): what
// cannot be seen is left out, as making and laying out thousands of elements is most of
// the cost of drawing a large tree.
function nodeMarkup(tree, layout, node, detail, marked, onPath = false) {
  const value = String(tree.values[node]);
  return '<g class="node' + (marked ? ' marked' : '') + (onPath ? ' path' : '') +
         '" data-node="' + node + '" data-value="' + value + '" transform="translate(' +
         xOf(layout, node) + ' ' + yOf(tree, node) + ')">' + nodeContent(value, detail, marked) +
         '</g>';
}

const nodeContent = (value, detail, marked) =>
  (detail >= 1 || marked ? shapeMarkup(value) : '') + (detail === 2 ? '<text>' + value + '</text>' : '');

// Every edge (below, so that nodes cover their ends) and every node; those of `path` (a
// set of nodes) of class `path` too.
function treeMarkup(tree, layout, detail, marked, path = new Set()) {
  const edges = [], nodes = [];
  for (let node = 0; node < tree.size; node++) {
    const onPath = path.has(node);
    if (tree.parents[node] !== -1) edges.push(edgeMarkup(tree, layout, node, onPath));
    nodes.push(nodeMarkup(tree, layout, node, detail, node === marked, onPath));
  }
  return {edges: edges.join(''), nodes: nodes.join('')};
}

// Every edge as one path.
function outlineOf(tree, layout) {
  const parts = [];
  for (let node = 0; node < tree.size; node++) {
    const parent = tree.parents[node];
    if (parent !== -1) {
      parts.push('M' + xOf(layout, parent) + ' ' + yOf(tree, parent) + 'L' +
                 xOf(layout, node) + ' ' + yOf(tree, node));
    }
  }
  return parts.join('');
}

// The whole tree as an SVG file of its own, whatever the view, with the nodes of its path
// (as drawn) and the path's words under it: {text, width, height}.
function svgFile(tree, marked, pathNodes, words) {
  const layout = layoutOf(tree), paper = paperOf(layout);
  const {edges, nodes} = treeMarkup(tree, layout, 2, marked, new Set(pathNodes));
  const width = words ? Math.max(paper.width, CAPTION_MIN_WIDTH) : paper.width;
  const lines = words ? wrapped(words, Math.floor((width - 2 * MARGIN) / CAPTION_CHAR)) : [];
  const height = paper.height + (lines.length > 0 ? lines.length * CAPTION_LINE + MARGIN : 0);
  const left = -MARGIN - (width - paper.width) / 2, top = -MARGIN;
  const caption = lines.map((line, k) => '<text x="' + (left + MARGIN) + '" y="' +
      (layout.height + MARGIN + (k + 1) * CAPTION_LINE) + '">' + escaped(line) + '</text>');
  const text = '<svg xmlns="' + SVG_NS + '" width="' + width + '" height="' + height +
      '" viewBox="' + left + ' ' + top + ' ' + width + ' ' + height + '"><style>' + TREE_STYLE +
      '</style><rect x="' + left + '" y="' + top + '" width="' + width + '" height="' + height +
      '" fill="#fff"/><g class="bstree-tree">' + edges + nodes + '</g>' +
      (caption.length > 0 ? '<g class="bstree-caption">' + caption.join('') + '</g>' : '') +
      '</svg>';
  return {text, width, height};
}

// Words in lines of at most `columns` characters, broken after a step's "; " where one
// fits, else after a space, else anywhere.
function wrapped(words, columns) {
  const lines = [];
  let rest = words;
  while (rest.length > columns) {
    const head = rest.slice(0, columns + 1);
    const at = [head.lastIndexOf('; '), head.lastIndexOf(' ')].find((k) => k > 0);
    const end = at === undefined ? columns : at + 1;
    lines.push(rest.slice(0, end).trimEnd());
    rest = rest.slice(end).trimStart();
  }
  if (rest !== '') lines.push(rest);
  return lines;
}

const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// ---- The view: the drawing's point p stands at k * p + (x, y) in the panel ------------------

const apply = (view, p) => ({x: view.k * p.x + view.x, y: view.k * p.y + view.y});
const invert = (view, p) => ({x: (p.x - view.x) / view.k, y: (p.y - view.y) / view.k});
const panned = (view, dx, dy) => ({k: view.k, x: view.x + dx, y: view.y + dy});
const middle = (panel) => ({x: panel.width / 2, y: panel.height / 2});

// `factor` times larger, the drawing's point at `point` (in the panel) staying there.
function zoomed(view, factor, point) {
  const p = invert(view, point);
  const scaled = {k: Math.min(Math.max(view.k * factor, MIN_SCALE), MAX_SCALE), x: view.x, y: view.y};
  const at = apply(scaled, p);
  return panned(scaled, point.x - at.x, point.y - at.y);
}

// The largest scale at which the whole tree is seen in the panel (at most MAX_FIT_SCALE).
function wholeScale(layout, panel) {
  const paper = paperOf(layout);
  return Math.min(panel.width / paper.width, panel.height / paper.height, MAX_FIT_SCALE);
}

// The scale a tree is fitted at alone: seen whole, but never at a scale at which its values
// could not be read (a larger tree is shown in part).
const fitScale = (layout, panel) => Math.max(wholeScale(layout, panel), MIN_FIT_SCALE);

// The tree across the middle of the panel, its root at the top, at scale k; a tree larger
// than the panel at that scale is shown in part, about `focus` (a point of the drawing),
// the tree's edges kept at the panel's.
function fitted(layout, panel, focus, k = fitScale(layout, panel)) {
  const paper = paperOf(layout);
  const left = layout.shift * layout.slot - MARGIN, top = -MARGIN;
  return {k, x: placed(left, paper.width, k, panel.width, focus.x, true),
          y: placed(top, paper.height, k, panel.height, focus.y, false)};
}

// Where the drawing's start goes along one side of the panel: a box from `start` of
// `length` that fits is centred (or put at the start), else `focus` is centred, the box
// kept covering the panel.
function placed(start, length, k, room, focus, centred) {
  if (k * length <= room) return centred ? room / 2 - k * (start + length / 2) : -k * start;
  return Math.min(-k * start, Math.max(room - k * (start + length), room / 2 - k * focus));
}

// How far to pan so that a point `at` (in the panel) with `room` round it is inside a
// side of the panel `length` long: 0 if it is.
function shortfall(at, room, length) {
  const margin = Math.min(room, length / 2);
  return at < margin ? margin - at : at > length - margin ? length - margin - at : 0;
}

// The panel resized: what was in its middle stays there, at the same scale.
const resizedView = (view, before, after) =>
  panned(view, (after.width - before.width) / 2, (after.height - before.height) / 2);

function viewBoxOf(view, panel) {
  const corner = invert(view, {x: 0, y: 0});
  return [corner.x, corner.y, panel.width / view.k, panel.height / view.k].join(' ');
}

// 2: nodes with their values, 1: their shapes only (values too small to read), 0: nothing
// but the marked node (nodes too small to see).
function detailAt(view) {
  return NODE_HEIGHT * view.k < MIN_NODE ? 0 : FONT_SIZE * view.k < MIN_READABLE ? 1 : 2;
}

// ---- Words --------------------------------------------------------------------------------

function infoText(state, pointed) {
  if (state.kind !== 'tree') return '';
  return pointed === NONE ? summaryWords(state) : detailWords(state.tree, pointed);
}

function messageText(state) {
  return state.kind === 'error' ? 'The drawing cannot follow the program: ' + state.message + '.'
                                : 'The tree is empty.';
}

// ---- The drawing in the page --------------------------------------------------------------

class Drawing {
  constructor(element, session) {
    this.element = element;
    this.session = session;
    this.parts = buildPanel(element);
    this.words = new PathWords(this.parts.words, this.parts.more);
    this.shown = {kind: 'empty'};  // the session's `found` drawn
    this.path = null;
    this.reveal = undefined;  // how much of the path is drawn: see paintPath
    this.layout = EMPTY_LAYOUT;
    this.panel = {width: 0, height: 0};  // kept by a ResizeObserver: no layout forced
    this.view = {k: 1, x: 0, y: 0};
    this.fitted = true;  // the view is the fitted one
    this.scale = null;   // a SharedScale it is fitted at, or null for its own
    this.nodes = [];  // by node: its element
    this.edges = [];  // by node: the edge from its parent, or null
    this.pointed = NONE;
    this.printing = false;  // the page is being printed: the whole tree is drawn
    listen(this);
    this.followPrinting();
    this.measure();
    this.show(session.state);
  }

  update({state, changed}) {
    this.element.toggleAttribute('data-pending', state.pending);
    this.element.dataset.turn = turnShown(state);
    const shown = shownOf(state);
    if (shown.found !== this.shown || shown.path !== this.path) this.show(state);
    else if (shown.reveal !== this.reveal) this.paintPath(this.path, shown.reveal);
    else if (changed('pointed')) this.point(state.pointed);
    if (changed('pointed') && !state.pointedFrom.startsWith('drawing')) {
      this.bringIntoView(state.pointed);
    }
  }

  show(state) {
    const shown = shownOf(state), before = this.shown, next = shown.found;
    const sameTree = before.kind === 'tree' && before.tree === next.tree;
    this.point(NONE);
    this.shown = next;
    this.path = shown.path;
    if (next.kind !== 'tree') this.clear(next.kind === 'error');
    else if (sameTree) this.markAgain(before.marked, next.marked);  // a query moves the mark
    else this.drawTree(next, before);
    if (!sameTree && this.scale !== null) this.scale.changed(this);
    this.paintPath(this.path, shown.reveal);
    this.tell(next, this.path);
    this.point(state.pointed);
  }

  // The words around the drawing.
  tell(state, path) {
    const {message, saves} = this.parts, tree = state.kind === 'tree' ? state.tree : null;
    this.words.say(path === null ? '' : path.words);
    message.hidden = tree !== null;
    message.textContent = messageText(state);
    for (const button of saves) button.disabled = tree === null;  // nothing to save
  }

  clear(hide) {
    const {svg, edgeGroup, nodeGroup} = this.parts;
    edgeGroup.textContent = nodeGroup.textContent = '';
    this.nodes = this.edges = [];
    this.layout = EMPTY_LAYOUT;
    this.drawOutline();
    svg.style.display = hide ? 'none' : '';
  }

  // A new tree is fitted, and drawn at the scale it is seen at: grown in place from the
  // tree shown when it is that tree with leaves added and the nodes keep their detail,
  // else anew.
  drawTree(state, before) {
    this.parts.svg.style.display = '';
    const tree = state.tree, old = this.layout, detail = detailAt(this.view);
    let layout = layoutOf(tree);
    const comparable = before.kind === 'tree' && layout.slot === old.slot;
    const added = comparable && tree.size <= 2 * before.tree.size ? addedTo(before.tree, tree) : null;
    const removed = comparable && added === null && before.tree.size <= 2 * tree.size
                      ? addedTo(tree, before.tree) : null;
    if (added !== null) layout = layoutOf(tree, shiftFor(added, old.shift));
    if (removed !== null) layout = layoutOf(tree, shiftAfter(removed, old.shift));
    this.layout = layout;
    this.setView(this.fittedView(), false);
    this.fitted = true;
    if ((added !== null || removed !== null) && detail === detailAt(this.view)) {
      this.mark(before.marked, -1);
      if (added !== null) this.addLeaves(tree, added, old);
      else this.removeLeaves(tree, removed, old);
      this.mark(-1, state.marked);
    } else {
      this.drawAll(tree, state.marked);
    }
    this.drawOutline();
    this.cull();
  }

  drawAll(tree, marked) {
    const {edgeGroup, nodeGroup} = this.parts;
    const {edges, nodes} = treeMarkup(tree, this.layout, detailAt(this.view), marked);
    edgeGroup.innerHTML = edges;
    nodeGroup.innerHTML = nodes;
    this.nodes = Array.from(nodeGroup.children);
    this.edges = new Array(tree.size).fill(null);
    for (let node = 0, k = 0; node < tree.size; node++) {
      if (tree.parents[node] !== -1) this.edges[node] = edgeGroup.children[k++];
    }
  }

  // Growing in place: the nodes drawn keep their elements and move to their new places,
  // and each new node gets an element and an edge of its own. It pays for a few attributes
  // a node what drawing anew pays in making and laying out every element again (for 3,000
  // nodes, 23 ms against 95).
  addLeaves(tree, added, before) {
    const nodes = new Array(tree.size), edges = new Array(tree.size).fill(null);
    const fresh = [], nodeMarkups = [], edgeMarkups = [], detail = detailAt(this.view);
    for (let node = 0, old = 0; node < tree.size; node++) {
      if (!added[node]) {
        nodes[node] = this.nodes[old];
        edges[node] = this.edges[old++];
        continue;
      }
      fresh.push(node);
      nodeMarkups.push(nodeMarkup(tree, this.layout, node, detail, false));
      edgeMarkups.push(edgeMarkup(tree, this.layout, node));
    }
    adopt(this.parts.nodeGroup, nodeMarkups, fresh, nodes);
    adopt(this.parts.edgeGroup, edgeMarkups, fresh, edges);
    this.nodes = nodes;
    this.edges = edges;
    this.moveAll(tree, added, before);
  }

  // Shrinking in place, as a step back in the timeline takes leaves off: the nodes kept keep
  // their elements and move to their new places; the leaves' elements and edges go.
  removeLeaves(tree, removed, before) {
    const nodes = [], edges = [];
    for (let old = 0; old < removed.length; old++) {
      if (!removed[old]) {
        nodes.push(this.nodes[old]);
        edges.push(this.edges[old]);
        continue;
      }
      this.nodes[old].remove();
      if (this.edges[old] !== null) this.edges[old].remove();
    }
    this.nodes = nodes;
    this.edges = edges;
    for (let node = 0, old = 0; node < tree.size; node++, old++) {
      while (removed[old]) old++;
      if (node !== old) this.nodes[node].setAttribute('data-node', node);
      const x = xOf(this.layout, node);
      if (x !== xOf(before, old)) this.move(tree, node, x);
    }
  }

  // The nodes drawn before, numbered anew, and those that moved set at their places (as
  // numbers through the SVG DOM, with no text to make and parse). A moved node costs the
  // browser its style again, which is why shiftFor() moves as few as it can.
  moveAll(tree, added, before) {
    for (let node = 0, old = 0; node < tree.size; node++) {
      if (added[node]) continue;  // made where it belongs
      if (node !== old) this.nodes[node].setAttribute('data-node', node);
      const x = xOf(this.layout, node);
      if (x !== xOf(before, old++)) this.move(tree, node, x);
    }
  }

  // A node drawn before to its new place, with its edges' ends (new nodes' edges are made
  // where they belong).
  move(tree, node, x) {
    const {nodes, edges} = this, left = tree.lefts[node], right = tree.rights[node];
    nodes[node].transform.baseVal.getItem(0).setTranslate(x, yOf(tree, node));
    if (edges[node] !== null) edges[node].x2.baseVal.value = x;
    if (left !== -1) edges[left].x1.baseVal.value = x;
    if (right !== -1) edges[right].x1.baseVal.value = x;
  }

  // The edges as one path where they are drawn so (.bstree-tiny), else none.
  drawOutline() {
    const {outline} = this.parts;
    if (this.shown.kind === 'tree' && detailAt(this.view) === 0) {
      outline.setAttribute('d', outlineOf(this.shown.tree, this.layout));
    } else {
      outline.removeAttribute('d');
    }
  }

  // The path's first `reveal` nodes (all of them unless given), as the timeline plays it.
  paintPath(path, reveal) {
    this.reveal = reveal;
    for (const element of this.parts.svg.querySelectorAll('.path')) element.classList.remove('path');
    for (const node of path === null ? [] : path.nodes.slice(0, reveal)) {
      this.nodes[node].classList.add('path');
      if (this.edges[node] !== null) this.edges[node].classList.add('path');
    }
  }

  // The mark moved in the same tree: a fitted view fits again, about the new mark.
  markAgain(from, to) {
    this.mark(from, to);
    if (this.fitted) this.fit();
  }

  mark(from, to) {
    if (from === to) return;
    if (from !== -1) this.nodes[from].classList.remove('marked');
    if (to === -1) return;
    const g = this.nodes[to];
    g.classList.add('marked');
    if (!g.querySelector('.shape')) g.insertAdjacentHTML('afterbegin', shapeMarkup(g.dataset.value));
  }

  // ---- The view ---------------------------------------------------------------------------

  // The panel's size, or the tree's where the panel has none (hidden, or not laid out yet).
  panelSize() {
    return {width: this.panel.width || paperOf(this.layout).width, height: this.panel.height || 1};
  }

  measure() {
    const box = this.parts.svg.getBoundingClientRect();
    this.panel = {width: box.width, height: box.height};
  }

  // Sets the view; zoomed in or out past the scale at which values can be read or nodes
  // seen, the nodes are drawn again with more or less in them (unless `redraw` is false).
  setView(view, redraw = true) {
    const {svg} = this.parts, detail = detailAt(this.view);
    this.view = view;
    svg.setAttribute('viewBox', viewBoxOf(view, this.panelSize()));
    svg.classList.toggle('bstree-tiny', detailAt(view) === 0);
    if (!redraw || this.shown.kind !== 'tree') return;
    if (detailAt(view) !== detail) {
      this.drawAll(this.shown.tree, this.shown.marked);
      this.drawOutline();
      this.paintPath(this.path, this.reveal);
      if (this.pointed !== NONE) this.nodes[this.pointed].classList.add('hover');
    }
    this.cull();
  }

  // Nodes far outside the panel are hidden (class bstree-off) and emptied, and edges with
  // both ends beyond one of its sides hidden: thousands of them that nobody sees would
  // stall the page at every insertion, as the browser goes through every shape and value
  // in the drawing whenever its view changes, hidden or not. For paper, all are shown.
  cull() {
    if (this.shown.kind !== 'tree') return;
    if (this.printing) return this.showAll();
    const tree = this.shown.tree, panel = this.panelSize(), detail = detailAt(this.view);
    const from = invert(this.view, {x: -CULL_MARGIN * panel.width, y: -CULL_MARGIN * panel.height});
    const to = invert(this.view, {x: (1 + CULL_MARGIN) * panel.width,
                                  y: (1 + CULL_MARGIN) * panel.height});
    // Where each node is: 0 in the window, else bits for beyond its left, right, top, bottom.
    const beyond = new Uint8Array(tree.size);
    for (let node = 0; node < tree.size; node++) {
      const x = xOf(this.layout, node), y = yOf(tree, node);
      beyond[node] = (x < from.x) | (x > to.x) << 1 | (y < from.y) << 2 | (y > to.y) << 3;
      this.showNode(node, beyond[node] === 0, detail);
    }
    for (let node = 0; node < tree.size; node++) {
      const parent = tree.parents[node];
      if (parent !== NONE) showIf(this.edges[node], (beyond[node] & beyond[parent]) === 0);
    }
  }

  showAll() {
    const tree = this.shown.tree, detail = detailAt(this.view);
    for (let node = 0; node < tree.size; node++) {
      this.showNode(node, true, detail);
      if (this.edges[node] !== null) showIf(this.edges[node], true);
    }
  }

  // A node shown with what `detail` draws of it, or hidden and emptied.
  showNode(node, shown, detail) {
    const g = this.nodes[node];
    if (!showIf(g, shown)) return;
    if (shown) g.innerHTML = nodeContent(g.dataset.value, detail, node === this.shown.marked);
    else g.textContent = '';
  }

  // Paper shows the whole tree (paper.js copies the drawing as it is): every node is
  // drawn before printing, which is told before paper is told.
  followPrinting() {
    const printing = (now) => {
      this.printing = now;
      this.cull();
    };
    window.addEventListener('beforeprint', () => printing(true));
    window.addEventListener('afterprint', () => printing(false));
    matchMedia('print').addEventListener('change', (query) => printing(query.matches));
  }

  // The point a view of part of the tree is about: the marked node, else the root.
  focusOf(found) {
    if (found.kind !== 'tree' || found.tree.size === 0) return {x: 0, y: 0};
    const node = found.marked !== NONE ? found.marked : found.tree.root;
    return {x: xOf(this.layout, node), y: yOf(found.tree, node)};
  }

  fit() {
    this.setView(this.fittedView());
    this.fitted = true;
  }

  // The view fitted to the tree, about its marked node, at the scale shared with other
  // drawings if there is one.
  fittedView() {
    const panel = this.panelSize();
    return fitted(this.layout, panel, this.focusOf(this.shown),
                  this.scale === null ? fitScale(this.layout, panel) : this.scale.k());
  }

  // The scale at which this tree is seen whole in its panel; any, with no tree or no panel
  // to fit it to. Drawings that share a scale are compared by their shapes: each is seen
  // whole, however small.
  ownScale() {
    return this.shown.kind === 'tree' && this.panel.width > 0 ? wholeScale(this.layout, this.panelSize()) : Infinity;
  }

  share(scale) {
    if (this.scale !== null) this.scale.leave(this);
    this.scale = scale;
    if (scale !== null) scale.join(this);
    if (this.fitted) this.fit();
  }

  // Pans by a step of the panel's size, `across` and `down` (-1, 0 or 1) as the arrows
  // point: the drawing shows what lies that way.
  step(across, down) {
    const panel = this.panelSize();
    this.pan(-across * PAN_STEP * panel.width, -down * PAN_STEP * panel.height);
  }

  // Pans the least that brings a node, and a slot round it, into the panel.
  bringIntoView(node) {
    if (node === NONE || this.shown.kind !== 'tree' || node >= this.shown.tree.size) return;
    const panel = this.panelSize(), k = this.view.k;
    const at = apply(this.view, {x: xOf(this.layout, node), y: yOf(this.shown.tree, node)});
    const dx = shortfall(at.x, this.layout.slot * k, panel.width);
    const dy = shortfall(at.y, NODE_HEIGHT * k, panel.height);
    if (dx !== 0 || dy !== 0) this.pan(dx, dy);
  }

  // Zooms by `factor` about a point of the panel (its middle if none).
  zoom(factor, point = middle(this.panelSize())) {
    this.setView(zoomed(this.view, factor, point));
    this.fitted = false;
  }

  pan(dx, dy) {
    this.setView(panned(this.view, dx, dy));
    this.fitted = false;
  }

  // The panel resized: fitted again if the view was fitted, else the same scale and middle.
  resized() {
    const before = this.panelSize();
    this.measure();
    if (this.fitted) this.fit();
    else this.setView(resizedView(this.view, before, this.panelSize()));
    if (this.scale !== null) this.scale.changed(this);
  }

  // Where a point of the page (as events give it) is in the panel.
  inPanel(clientX, clientY) {
    const box = this.parts.svg.getBoundingClientRect();
    return {x: clientX - box.left, y: clientY - box.top};
  }

  // ---- Pointing at a node -----------------------------------------------------------------

  // `node` (or none) shown as the mouse shows it.
  point(node) {
    if (this.pointed !== NONE) this.nodes[this.pointed].classList.remove('hover');
    this.pointed = node;
    if (node !== NONE) this.nodes[node].classList.add('hover');
    this.parts.info.textContent = infoText(this.shown, node);
  }

  // The mouse moved onto or off a node (`target` an element, or null), or a tap was on
  // one or beside them all (`how` 'tap').
  hover(target, how = '') {
    const g = target === null ? null : target.closest('.node');
    const node = g === null ? NONE : Number(g.dataset.node);
    if (node !== this.session.state.pointed) {
      const from = how === 'tap' ? 'drawing-tap' : 'drawing';
      this.session.dispatch({pointed: node, pointedFrom: from});
    }
  }

  // ---- Saving -----------------------------------------------------------------------------

  // The tree as a file, with the part of its path drawn and the path's words.
  svgFile() {
    const path = this.path;
    return svgFile(this.shown.tree, this.shown.marked,
                   path === null ? [] : path.nodes.slice(0, this.reveal),
                   path === null ? '' : path.words);
  }

  // The SVG drawn on a canvas, as a PNG blob, PNG_SCALE times the size the screen shows it
  // at (in its pixels), or more. An SVG from a blob: address of the page's own leaves the
  // canvas readable, from file:// too.
  pngBlob() {
    const {text, width, height} = this.svgFile();
    const onScreen = Math.max(1, this.view.k) * Math.max(1, window.devicePixelRatio || 1);
    const scale = Math.min(PNG_SCALE * onScreen, PNG_MAX_SIDE / width, PNG_MAX_SIDE / height,
                           Math.sqrt(PNG_MAX_PIXELS / (width * height)));
    const address = URL.createObjectURL(new Blob([text], {type: 'image/svg+xml'}));
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        URL.revokeObjectURL(address);
        const canvas = document.createElement('canvas');
        canvas.width = Math.max(1, Math.round(width * scale));
        canvas.height = Math.max(1, Math.round(height * scale));
        canvas.getContext('2d').drawImage(image, 0, 0, canvas.width, canvas.height);
        canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no PNG made'))),
                      'image/png');
      };
      image.onerror = () => {
        URL.revokeObjectURL(address);
        reject(new Error('the SVG could not be drawn'));
      };
      image.src = address;
    });
  }

  saveSvg() {
    download(new Blob([this.svgFile().text], {type: 'image/svg+xml'}), 'bstree.svg');
  }

  savePng() {
    this.pngBlob().then((blob) => download(blob, 'bstree.png'), (error) => {
      this.parts.info.textContent = 'Saving failed: ' + error.message;
    });
  }
}

// One scale for several drawings: each fitted one is fitted at the largest scale at which
// every one of their trees fits its panel, so that the same distance is the same in each.
class SharedScale {
  constructor() {
    this.drawings = new Set();
  }

  join(drawing) {
    this.drawings.add(drawing);
    this.changed(drawing);
  }

  leave(drawing) {
    this.drawings.delete(drawing);
    this.changed(drawing);
  }

  k() {
    return Math.min(MAX_FIT_SCALE, ...Array.from(this.drawings, (drawing) => drawing.ownScale()));
  }

  // A drawing's tree or panel changed: the others that are fitted are fitted again.
  changed(from) {
    for (const drawing of this.drawings) if (drawing !== from && drawing.fitted) drawing.fit();
  }
}

// The path's words under the drawing: two lines high, so that the drawing keeps its size;
// where they say more, a button shows them all (and scrolls them where they are more than
// the most it shows), and shows less again.
class PathWords {
  constructor(words, more) {
    this.words = words;
    this.more = more;
    this.checking = 0;  // an animation frame that sees whether the words are cut
    more.addEventListener('click', () => this.expand(!this.isOpen()));
    new ResizeObserver(() => this.check()).observe(words);
  }

  isOpen() {
    return this.more.getAttribute('aria-expanded') === 'true';
  }

  // New words, closed. Whether they are cut is seen at the next frame, once laid out (a
  // layout forced in the middle of the page's output would cost it one more).
  say(text) {
    if (this.words.textContent === text) return;
    this.words.textContent = text;
    this.expand(false, false);
    if (!this.checking) {
      this.checking = requestAnimationFrame(() => {
        this.checking = 0;
        this.check();
      });
    }
  }

  expand(open, check = true) {
    this.more.setAttribute('aria-expanded', String(open));
    this.more.textContent = open ? 'Show less' : 'Show all';
    this.words.classList.toggle('bstree-path-open', open);
    if (check) this.check();
  }

  // The button shown where there is more than two lines show, or they are shown open; the
  // words reachable by Tab to scroll where they are cut.
  check() {
    const words = this.words, cut = words.scrollHeight > words.clientHeight + 1;
    this.more.hidden = !this.isOpen() && !cut;
    if (cut) words.tabIndex = 0;
    else words.removeAttribute('tabindex');
  }
}

// An element of the tree shown or not (bstree-off), its class changed only if it changes;
// whether it changed. (An element just made is shown.)
function showIf(element, shown) {
  if (Boolean(element.bstreeOff) === !shown) return false;
  element.classList.toggle('bstree-off', !shown);
  element.bstreeOff = !shown;
  return true;
}

// Puts the elements of `markups` (one for each of the nodes `fresh`) into `group`, and each
// into `byNode` at its node.
function adopt(group, markups, fresh, byNode) {
  const holder = document.createElementNS(SVG_NS, 'g');
  holder.innerHTML = markups.join('');
  fresh.forEach((node, k) => (byNode[node] = holder.children[k]));
  group.append(...holder.children);
}

function download(blob, name) {
  const address = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = address;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), 10000);
}

// ---- Zoom, pan, pinch, hover and the buttons ----------------------------------------------

function listen(drawing) {
  const {svg, tools} = drawing.parts;
  svg.addEventListener('wheel', (event) => {
    event.preventDefault();
    const perStep = [1, WHEEL_LINE, WHEEL_PAGE][event.deltaMode];
    drawing.zoom(Math.exp(-event.deltaY * perStep * WHEEL_STEP),
                 drawing.inPanel(event.clientX, event.clientY));
  }, {passive: false});
  listenToPointers(drawing, svg);
  svg.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const key = KEYS[event.key];
    if (key === undefined) return;
    event.preventDefault();
    if (key === 'fit') drawing.fit();
    else if (typeof key === 'number') drawing.zoom(key);
    else drawing.step(...key);
  });
  new ResizeObserver(() => drawing.resized()).observe(svg);
  const actions = {
    'zoom-in': () => drawing.zoom(ZOOM_STEP),
    'zoom-out': () => drawing.zoom(1 / ZOOM_STEP),
    'fit': () => drawing.fit(),
    'save-svg': () => drawing.saveSvg(),
    'save-png': () => drawing.savePng(),
  };
  // A click on a button or a drag of the drawing leaves the focus where it was (in the
  // page, the terminal), so that typing goes on; the keyboard still reaches the buttons
  // with Tab.
  tools.addEventListener('mousedown', (event) => {
    if (event.target.closest('button')) event.preventDefault();
  });
  svg.addEventListener('mousedown', (event) => event.preventDefault());
  tools.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-action]');
    if (button) actions[button.dataset.action]();
  });
}

// One pointer drags; two pinch (zoom about their midpoint) and drag together.
function listenToPointers(drawing, svg) {
  const pointers = new Map();
  let tap = null;  // a touch that may be a tap: where it went down
  svg.addEventListener('pointerdown', (event) => {
    pointers.set(event.pointerId, {x: event.clientX, y: event.clientY});
    const alone = event.pointerType !== 'mouse' && pointers.size === 1;
    tap = alone ? {x: event.clientX, y: event.clientY} : null;
    try {
      svg.setPointerCapture(event.pointerId);  // drags go on outside the panel
    } catch {
      // a pointer no longer active (or made by a script) cannot be captured: none needed
    }
  });
  svg.addEventListener('pointermove', (event) => {
    const last = pointers.get(event.pointerId);
    if (!last) return event.pointerType === 'mouse' && drawing.hover(event.target);
    const before = Array.from(pointers.values(), (p) => ({x: p.x, y: p.y}));
    last.x = event.clientX;
    last.y = event.clientY;
    if (tap && Math.hypot(last.x - tap.x, last.y - tap.y) > TAP_SLOP) tap = null;
    const after = Array.from(pointers.values());
    const m0 = midpoint(before), m1 = midpoint(after);
    drawing.pan(m1.x - m0.x, m1.y - m0.y);
    if (after.length === 2) drawing.zoom(gap(after) / gap(before), drawing.inPanel(m1.x, m1.y));
  });
  const release = (event) => pointers.delete(event.pointerId);
  // A tap points at the node under it, as the mouse on it does, or at none beside them.
  svg.addEventListener('pointerup', (event) => {
    release(event);
    if (tap && pointers.size === 0) {
      drawing.hover(document.elementFromPoint(event.clientX, event.clientY), 'tap');
    }
    tap = null;
  });
  svg.addEventListener('pointercancel', (event) => {
    release(event);
    tap = null;
  });
  // A touch leaves when it is lifted: what it pointed at stays pointed at.
  svg.addEventListener('pointerleave', (event) => {
    if (event.pointerType === 'mouse') drawing.hover(null);
  });
}

// The drawing's keys: the arrows pan (across, down), + and - zoom, 0 fits.
const KEYS = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1],
              '+': ZOOM_STEP, '=': ZOOM_STEP, '-': 1 / ZOOM_STEP, '0': 'fit'};

const midpoint = (ps) => ({x: (ps[0].x + ps[ps.length - 1].x) / 2,
                           y: (ps[0].y + ps[ps.length - 1].y) / 2});
const gap = (ps) => Math.hypot(ps[0].x - ps[1].x, ps[0].y - ps[1].y) || 1;

// ---- The panel's elements -----------------------------------------------------------------

const BUTTONS = [['zoom-in', '+', 'Zoom in'], ['zoom-out', '\u2212', 'Zoom out'],
                 ['fit', 'Fit', 'Fit the tree to the panel'],
                 ['save-svg', 'Save SVG', 'Save the drawing as an SVG file'],
                 ['save-png', 'Save PNG', 'Save the drawing as a PNG picture']];

// The panel: buttons and a status line, the SVG (its style, then the tree's outline, edges
// and nodes, in that order of painting), and places for words.
function buildPanel(element) {
  const buttons = BUTTONS.map(([action, label, title]) =>
    '<button type="button" data-action="' + action + '" title="' + title + '">' + label + '</button>');
  element.innerHTML =
      '<div class="bstree-drawing"><div class="bstree-drawing-tools" role="toolbar" ' +
      'aria-label="Drawing">' + buttons.join('') + '<span class="bstree-drawing-info" ' +
      'aria-live="polite"></span></div><svg class="bstree-drawing-view" role="img" tabindex="0" ' +
      'aria-label="The search tree, root at the top; arrow keys move it, + and \u2212 zoom, ' +
      '0 fits">' +
      '<g class="bstree-tree"><path class="bstree-outline"/><g></g><g></g></g></svg>' +
      '<div class="bstree-path"><p id="' + pathWordsId(element) + '" class="bstree-path-words"></p>' +
      '<button type="button" class="bstree-path-more" aria-controls="' + pathWordsId(element) + '" ' +
      'aria-expanded="false" hidden>Show all</button></div>' +
      '<p class="bstree-drawing-message"></p></div>';
  const find = (selector) => element.querySelector(selector);
  const [edgeGroup, nodeGroup] = find('.bstree-tree').querySelectorAll('g');
  return {tools: find('.bstree-drawing-tools'), info: find('.bstree-drawing-info'),
          saves: Array.from(element.querySelectorAll('[data-action^="save-"]')),
          svg: find('svg'), outline: find('.bstree-outline'), edgeGroup, nodeGroup,
          words: find('.bstree-path-words'), more: find('.bstree-path-more'),
          message: find('.bstree-drawing-message')};
}

// #path-words for the page's drawing (#drawing); #compare-path-words for #compare.
const pathWordsId = (element) => (!element.id || element.id === 'drawing' ? '' : element.id + '-') + 'path-words';

function create(element, session) {
  const drawing = new Drawing(element, session);
  session.attach(drawing);
  return {fit: () => drawing.fit(), zoom: (factor) => drawing.zoom(factor),
          share: (scale) => drawing.share(scale)};
}

export {create as createDrawing, download, MARGIN, SharedScale};
