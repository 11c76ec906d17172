// The drawing and the terminal linked: the node the session points at (the mouse on it in
// the drawing, a tap on it, or the keyboard's focus in the outline) marks its line in the
// newest diagram in the terminal and its value in the listing above that diagram; the
// mouse on such a line, or a tap on it, points at the node. The marks are xterm.js
// decorations of class `linked`. A node tapped or focused has its line scrolled into view
// (down or up, and sideways in a terminal wider than its panel); one the mouse is on does
// not, so that the terminal stays where it is while the mouse moves over the drawing.
//
//   createLinks(terminal, session, {turnRows});
//
// At an earlier turn of the timeline, the diagram is that turn's, among its rows in the
// terminal (turn-rows.js).
//
// Which line is which node is read from what the terminal shows: the newest diagram in its
// buffer is linked only when its listing and every one of its lines are those of the tree
// drawn (value, depth by indentation, prefix, marker), so that an older diagram, one not
// yet shown whole, or one whose top has left the scrollback links to nothing. The lines are
// found again after every write, at the next pointing; nothing is read while none points.

import {HEADING, LISTING_SEPARATOR, listingText, nodeLineText} from './format.js';
import {shownOf} from './session.js';
import {NONE as NOBODY} from './tree.js';

const TAP_SLOP = 10;  // pixels a touch may move and still be a tap
// Where a node pointed at from has its line brought into view.
const BRINGING_INTO_VIEW = new Set(['outline', 'drawing-tap']);

// ---- Where the newest diagram's parts are in the buffer -----------------------------

// A logical line: rows joined where the terminal wrapped them. Its text has one character
// a cell only where it is plain ASCII, which is what every line compared here must be.
function logicalLine(buffer, row) {
  let text = buffer.getLine(row).translateToString(false);
  let next = row + 1;
  for (; next < buffer.length && buffer.getLine(next).isWrapped; next++) {
    text += buffer.getLine(next).translateToString(false);
  }
  return {row, next, text: text.trimEnd()};
}

// The first row of the last logical line above row `below` that reads HEADING, or -1.
function newestHeading(buffer, below) {
  for (let row = below - 1; row >= 0; row--) {
    const line = buffer.getLine(row), width = Math.min(line.length, HEADING.length);
    if (!line.isWrapped && line.translateToString(false, 0, width) === HEADING.slice(0, width) &&
        logicalLine(buffer, row).text === HEADING) {
      return row;
    }
  }
  return -1;
}

// The node lines below the heading: each node's first row and column, or null when they
// are not those of `tree` (blank, node line, blank, ..., ending with the smallest node).
function findNodeLines(buffer, tree, heading) {
  const rows = new Int32Array(tree.size), columns = new Int32Array(tree.size);
  const lengths = new Int32Array(tree.size);  // from the prefix to the marker
  let row = logicalLine(buffer, heading).next;
  for (let node = tree.size - 1; node >= 0; node--) {
    if (row >= buffer.length) return null;
    const blank = logicalLine(buffer, row);
    if (blank.text !== '' || blank.next >= buffer.length) return null;
    const line = logicalLine(buffer, blank.next), expected = nodeLineText(tree, node);
    if (line.text !== expected) return null;
    rows[node] = line.row;
    lengths[node] = expected.trimStart().length;
    columns[node] = expected.length - lengths[node];
    row = line.next;
  }
  return {rows, columns, lengths, end: row};
}

// Each value's place in the listing that ends the logical line above the heading, as
// {rows, columns}, or null when that line does not end with the tree's listing. The
// listing is found from the line's end, in cells: what comes before it (prompts, keys
// typed ahead) may hold characters wider than one cell.
function findListing(buffer, tree, heading) {
  let start = heading - 1;
  while (start > 0 && buffer.getLine(start).isWrapped) start--;
  if (start < 0 || heading === 0) return null;
  const cols = buffer.getLine(start).length;
  const listing = listingText(tree).trimEnd();
  let last = heading - 1;  // the last row with something on it
  while (last > start && endOf(buffer.getLine(last)) === 0) last--;
  const endCell = (last - start) * cols + endOf(buffer.getLine(last));
  const firstCell = endCell - listing.length;
  if (firstCell < 0 || !cellsRead(buffer, start, cols, firstCell, listing)) return null;
  if (firstCell > 0 && cellText(buffer, start, cols, firstCell - 1) !== ' ') return null;
  const rows = new Int32Array(tree.size), columns = new Int32Array(tree.size);
  for (let node = 0, offset = 0; node < tree.size; node++) {
    const cell = firstCell + offset;
    rows[node] = start + Math.floor(cell / cols);
    columns[node] = cell % cols;
    offset += String(tree.values[node]).length + LISTING_SEPARATOR.length;
  }
  return {rows, columns};
}

// The column after a row's last cell that shows something but a space.
function endOf(line) {
  let column = line.length, cell;
  while (column > 0) {
    cell = line.getCell(column - 1, cell);
    const chars = cell.getChars();
    if (chars !== '' && chars !== ' ') break;
    column--;
  }
  return column;
}

// Whether the cells from `first` (counted from the start of the logical line at `start`)
// hold `text`, one ASCII character a cell.
function cellsRead(buffer, start, cols, first, text) {
  for (let at = 0; at < text.length;) {
    const cell = first + at, column = cell % cols;
    const take = Math.min(cols - column, text.length - at);
    const row = buffer.getLine(start + Math.floor(cell / cols));
    if (row.translateToString(false, column, column + take) !== text.substr(at, take)) {
      return false;
    }
    at += take;
  }
  return true;
}

function cellText(buffer, start, cols, cell) {
  const column = cell % cols;
  return buffer.getLine(start + Math.floor(cell / cols)).translateToString(false, column,
                                                                           column + 1);
}

// The newest diagram's parts above row `below`, if it is `tree`'s: {tree, nodes, listing,
// nodeAt(row)}.
function findDiagram(buffer, tree, below) {
  if (!tree || tree.size === 0 || buffer.type !== 'normal') return null;
  const heading = newestHeading(buffer, Math.min(below, buffer.length));
  if (heading < 0) return null;
  const nodes = findNodeLines(buffer, tree, heading);
  const listing = nodes && findListing(buffer, tree, heading);
  if (!listing) return null;
  // Which node each row of the diagram belongs to, wrapped rows included.
  const byRow = new Int32Array(nodes.end - heading).fill(NOBODY);
  for (let node = 0; node < tree.size; node++) {
    let row = nodes.rows[node];
    do byRow[row++ - heading] = node;
    while (row < buffer.length && buffer.getLine(row).isWrapped);
  }
  const nodeAt = (row) => (row >= heading && row < nodes.end ? byRow[row - heading] : NOBODY);
  return {tree, nodes, listing, nodeAt};
}

// ---- The links ----------------------------------------------------------------------

class Links {
  constructor(terminal, session, turnRows) {
    this.terminal = terminal;
    this.turnRows = turnRows;
    this.session = session;
    this.found = null;       // the marked tree drawn
    this.tree = null;        // and its tree
    this.diagram = undefined;  // its diagram in the buffer; undefined: to be found again
    this.marked = NOBODY;    // the node whose lines are marked
    this.marks = [];         // the decorations shown, and their markers
    this.pending = 0;        // an animation frame that marks again after output
    terminal.options.allowProposedApi = true;  // decorations are a proposed API
    session.attach(this);
    terminal.onWriteParsed(() => this.changed());
    terminal.onResize(() => this.changed());
    listenToPointers(this, terminal.element);
  }

  update({state, changed}) {
    const {found} = shownOf(state);
    if (found !== this.found) {
      this.found = found;
      this.tree = found.kind === 'tree' ? found.tree : null;
      this.changed();
    }
    if (changed('pointed')) {
      this.markNode(state.pointed);
      if (BRINGING_INTO_VIEW.has(state.pointedFrom)) this.bringIntoView(state.pointed);
    }
  }

  // The buffer or the tree changed: marks shown are found again at the next frame.
  changed() {
    this.diagram = undefined;
    if (this.marked === NOBODY || this.pending) return;
    this.pending = requestAnimationFrame(() => {
      this.pending = 0;
      const node = this.marked;
      this.marked = NOBODY;
      this.markNode(node);
    });
  }

  current() {
    if (this.diagram === undefined) {
      const buffer = this.terminal.buffer.active, past = this.session.state.past;
      const rows = past === null ? {end: buffer.length} : this.turnRows.of(past.turn);
      this.diagram = rows === null ? null : findDiagram(buffer, this.tree, rows.end);
    }
    return this.diagram;
  }

  // The mouse over the terminal, or a tap on it (`how` 'tap'): the row under it, in the
  // buffer.
  hover(event, how = '') {
    const screen = this.terminal.element.querySelector('.xterm-screen');
    if (!screen) return;
    const box = screen.getBoundingClientRect();
    const y = event.clientY - box.top;
    if (y < 0 || y >= box.height || event.clientX < box.left || event.clientX >= box.right) {
      return this.point(NOBODY, how);
    }
    const row = Math.floor(y / (box.height / this.terminal.rows)) +
                this.terminal.buffer.active.viewportY;
    const diagram = this.current();
    this.point(diagram ? diagram.nodeAt(row) : NOBODY, how);
  }

  // Points the session at a node from the terminal.
  point(node, how = '') {
    if (node !== this.session.state.pointed) {
      const from = how === 'tap' ? 'terminal-tap' : 'terminal';
      this.session.dispatch({pointed: node, pointedFrom: from});
    }
  }

  // Scrolls the terminal to a node's line where it is out of view: to its row, and
  // sideways to its text where the terminal is wider than the element it scrolls in.
  bringIntoView(node) {
    const diagram = node === NOBODY ? null : this.current();
    if (!diagram || node >= diagram.tree.size) return;
    const terminal = this.terminal, buffer = terminal.buffer.active;
    const row = diagram.nodes.rows[node];
    if (row < buffer.viewportY || row >= buffer.viewportY + terminal.rows) {
      terminal.scrollToLine(Math.max(0, row - (terminal.rows >> 1)));
    }
    const scroller = terminal.element.parentElement;
    const screen = terminal.element.querySelector('.xterm-screen');
    if (!scroller || !screen || scroller.scrollWidth <= scroller.clientWidth) return;
    const box = screen.getBoundingClientRect(), cell = box.width / terminal.cols;
    const left = box.left - scroller.getBoundingClientRect().left + scroller.scrollLeft;
    const first = left + (diagram.nodes.columns[node] % terminal.cols) * cell;
    const last = first + Math.min(diagram.nodes.lengths[node], terminal.cols) * cell;
    const view = scroller.clientWidth, margin = 2 * cell;
    if (first < scroller.scrollLeft || last - first + margin > view) {
      scroller.scrollLeft = first - margin;
    } else if (last > scroller.scrollLeft + view) {
      scroller.scrollLeft = last + margin - view;
    }
  }

  // Marks a node's lines (NOBODY: none), where the terminal shows them.
  markNode(node) {
    const diagram = node === NOBODY ? null : this.current();
    if (!diagram || node >= diagram.tree.size) node = NOBODY;
    if (node === this.marked) return;
    this.unmark();
    this.marked = node;
    if (node === NOBODY) return;
    const {nodes, listing} = diagram, value = String(diagram.tree.values[node]);
    this.mark(nodes.rows[node], nodes.columns[node], nodes.lengths[node]);
    this.mark(listing.rows[node], listing.columns[node], value.length);
  }

  // Decorates `length` cells from a row and column, on as many rows as they wrap onto.
  mark(row, column, length) {
    const buffer = this.terminal.buffer.active, cols = this.terminal.cols;
    for (let cell = column; cell < column + length; cell += cols - (cell % cols)) {
      const at = row + Math.floor(cell / cols), x = cell % cols;
      const width = Math.min(cols - x, column + length - cell);
      const marker = this.terminal.registerMarker(at - (buffer.baseY + buffer.cursorY));
      const decoration = marker && this.terminal.registerDecoration({marker, x, width});
      if (!decoration) {
        if (marker) marker.dispose();
        continue;
      }
      decoration.onRender((element) => element.classList.add('linked'));
      this.marks.push(decoration, marker);
    }
  }

  unmark() {
    for (const mark of this.marks) mark.dispose();
    this.marks = [];
  }
}

// The mouse moving over the terminal, and taps on it. Pointer events, not the mouse's: the
// mouse events a browser makes up after a touch would point at what a tap left.
function listenToPointers(links, screen) {
  let tap = null;  // a touch that may be a tap: where it went down
  screen.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'mouse') return links.hover(event);
    if (tap && Math.hypot(event.clientX - tap.x, event.clientY - tap.y) > TAP_SLOP) tap = null;
  });
  screen.addEventListener('pointerleave', (event) => {
    if (event.pointerType === 'mouse') links.point(NOBODY);
  });
  screen.addEventListener('pointerdown', (event) => {
    tap = event.pointerType === 'mouse' ? null : {x: event.clientX, y: event.clientY};
  });
  screen.addEventListener('pointercancel', () => { tap = null; });
  screen.addEventListener('pointerup', (event) => {
    if (tap) links.hover(event, 'tap');
    tap = null;
  });
}

export function createLinks(terminal, session, {turnRows}) {
  return new Links(terminal, session, turnRows);
}
