// Reads the tree back from bstree's standard output.
//
// The diagram (format.js) is enough to rebuild the tree, and has enough redundancy to
// notice a text that is not a diagram.
//
//   const reader = createReader();
//   reader.write(bytes);          // each chunk of output, cut anywhere: kept, not yet read
//   const state = reader.take();  // at an animation frame: what the output shows now
//
// take() reads only the newest whole diagram (and the one before it, when both came since
// the last take, to tell which node is new), so that a burst of output costs a copy of its
// bytes and the reading of what is drawn. It returns the same object while nothing changed:
//   {kind: 'empty'}                    no tree yet, or the program found it empty
//   {kind: 'tree', tree, marked, why}  why 'inserted': marked is the new leaf (-1 when the
//                                      tree before is not known); why 'min': the minimum
//   {kind: 'error', message}           the text is not a tree, or disagrees with itself
// A tree is {size, root, values, depths, lefts, rights, parents}: nodes are numbered by their
// place in ascending order, and the links are node numbers or -1.

import {HEADING, MARKERS as MARKER_TEXT, MIN_ANSWER, MIN_ON_EMPTY, PREFIX_LEFT as LEFT_TEXT,
        PREFIX_RIGHT as RIGHT_TEXT, PREFIX_ROOT as ROOT_TEXT, PROMPTS, STEP} from './format.js';
import {leftmost, newLeaf} from './tree.js';

const code = (character) => character.charCodeAt(0);
const NL = code('\n'), SPACE = code(' '), COMMA = code(','), STAR = code('*');
const ZERO = code('0'), NINE = code('9');
const PREFIX_ROOT = code(ROOT_TEXT), PREFIX_RIGHT = code(RIGHT_TEXT), PREFIX_LEFT = code(LEFT_TEXT);
const PREFIXES = [PREFIX_ROOT, PREFIX_RIGHT, PREFIX_LEFT];
const MARKERS = MARKER_TEXT.map(code);
const MAX_DIGITS = 10;  // those of the largest int: the program holds no more
const ROOM = 4 << 20;  // bytes of output kept at first

const BROKEN = 'the diagram cannot be read as a tree: ', NO_PARENT = ' has no parent';

const EMPTY_TREE = Object.freeze({size: 0, root: -1, values: [], depths: [], lefts: [],
                                  rights: [], parents: []});
const EMPTY = Object.freeze({kind: 'empty'});

class Reader {
  constructor() {
    // Room for many diagrams: each time room is made, the newest three are looked for.
    this.bytes = new Uint8Array(ROOM);
    this.reset();
  }

  reset() {
    this.view = this.bytes.subarray(0, 0);  // the output kept: from the line above `consumed`
    this.lines = this.view;  // its whole lines: all that is read
    this.consumed = 0;  // a line start: what comes before it has been read, or passed over
    this.pending = null;  // the newest diagram, read as far as its lines have come
    this.current = EMPTY_TREE;  // the tree last read; null after a failure
    this.state = EMPTY;
  }

  write(bytes) {
    if (this.view.length + bytes.length > this.bytes.length) this.makeRoom(bytes.length);
    const newline = bytes.lastIndexOf(NL);
    if (newline !== -1) this.lines = this.bytes.subarray(0, this.view.length + newline + 1);
    this.bytes.set(bytes, this.view.length);
    this.view = this.bytes.subarray(0, this.view.length + bytes.length);
  }

  take() {
    const diagram = this.newestWhole();
    if (diagram !== null) this.show(diagram);
    this.readAnswers();
    return this.state;
  }

  // The newest diagram whose lines have all come since the last take(), or null. Past the
  // diagram being read only its lines are new: a newer heading comes after them.
  newestWhole() {
    const low = this.pending === null ? this.consumed : this.pending.end;
    const heading = headingBefore(this.lines, this.lines.length, low);
    if (heading !== -1) this.pending = startDiagram(this.lines, heading);
    const newest = this.pending;
    if (newest === null) return null;
    if (readOn(this.lines, newest)) {
      this.pending = null;
      return newest;
    }
    const earlier = this.diagramBefore(newest.heading);  // the newest is still coming
    return earlier !== null && earlier.done ? earlier : null;
  }

  // The diagram before the one at `heading`, read, when it came since the last take().
  diagramBefore(heading) {
    const earlier = headingBefore(this.lines, heading, this.consumed);
    if (earlier === -1) return null;
    const diagram = startDiagram(this.lines, earlier);
    readOn(this.lines, diagram);
    return diagram;
  }

  // Drops what no take() will read: all before the line above `consumed` (a listing is
  // read from the line above its heading), or, when no take() came for a while, all before
  // the third newest diagram (the newest may be still coming, and the one before it is
  // marked by the one before that).
  makeRoom(needed) {
    const before = (at) => headingBefore(this.lines, at, this.consumed);
    const third = before(before(before(this.lines.length)));
    if (third !== -1) {
      this.consumed = lineStart(this.lines, third - 1);
      if (this.pending !== null && this.pending.heading < third) this.pending = null;
    }
    const keep = lineStart(this.view, this.consumed - 1), kept = this.view.subarray(keep);
    if (kept.length + needed > this.bytes.length / 2) {
      this.bytes = new Uint8Array(2 * (kept.length + needed));
      this.bytes.set(kept);
    } else {
      this.bytes.copyWithin(0, keep, this.view.length);
    }
    this.view = this.bytes.subarray(0, kept.length);
    this.lines = this.view.subarray(0, this.lines.length - keep);
    this.consumed -= keep;
    if (this.pending !== null) [this.pending.heading, this.pending.end] =
        [this.pending.heading - keep, this.pending.end - keep];
  }

  // `diagram` (a tree, or a failure) is now what the output shows.
  show(diagram) {
    const earlier = this.diagramBefore(diagram.heading);
    const before = earlier === null ? this.current : earlier.tree;  // the tree it grew from
    this.consumed = diagram.end;
    if (diagram.tree === null) return this.fail(diagram.failure);
    this.current = diagram.tree;
    this.state = {kind: 'tree', tree: diagram.tree, why: 'inserted',
                  marked: before === null ? -1 : newLeaf(before, diagram.tree)};
  }

  fail(message) {
    this.current = null;
    this.state = {kind: 'error', message};
  }

  // Reads the whole lines from `consumed` up to a heading: the program's answers.
  readAnswers() {
    for (let line; !isHeading(this.lines, this.consumed) &&
                   (line = lineAt(this.lines, this.consumed)) !== null;) {
      this.consumed += line.length + 1;
      this.answer(line.subarray(afterPrompts(line)));
    }
  }

  // An answer to a query: the minimum, or that there is none.
  answer(text) {
    const tree = this.current;
    if (startsWith(text, MIN_ANSWER, 0)) {
      const number = readNumber(text, MIN_ANSWER.length);
      if (number === null || number.end !== text.length) {
        this.fail('the minimum in "' + quote(text) + '" cannot be read');
      } else if (tree !== null) {
        this.minAnswered(tree, number.value);
      }
    } else if (text.length === MIN_ON_EMPTY.length && startsWith(text, MIN_ON_EMPTY, 0)) {
      if (tree === null || tree.size === 0) [this.current, this.state] = [EMPTY_TREE, EMPTY];
      else this.fail('the program says the tree is empty, but the tree read holds ' + tree.size +
                     ' values');
    }
  }

  minAnswered(tree, value) {
    const node = leftmost(tree);
    const wrong = node === -1 ? 'the tree read is empty'
                  : tree.values[node] !== value ? 'the leftmost node holds ' + tree.values[node]
                  : '';
    if (wrong !== '') this.fail('the program answers the minimum ' + value + ', but ' + wrong);
    else if (this.state.tree !== tree || this.state.why !== 'min') {
      this.state = {kind: 'tree', tree, marked: node, why: 'min'};
    }
  }
}

// ---- A diagram: its listing, the heading, then its node lines ---------------------------

// The diagram whose heading starts at view[heading], its listing read: read on with readOn.
function startDiagram(view, heading) {
  const listingStart = lineStart(view, heading - 1);
  const line = view.subarray(listingStart, Math.max(heading - 1, listingStart));
  const listing = line.subarray(afterPrompts(line)), values = parseListing(listing);
  const diagram = {heading, values, lines: [], end: heading + HEADING.length + 1,
                   done: false, tree: null, failure: null};  // end: of what is read
  if (values === null) {
    finish(diagram, 'the listing above the diagram cannot be read: "' + quote(listing) + '"');
  }
  return diagram;
}

// Reads a diagram's node lines as far as they have come; whether it is done: a tree, or a
// failure.
function readOn(view, diagram) {
  const {values, lines} = diagram, size = values === null ? 0 : values.length;
  for (let k = lines.length; !diagram.done && k < size; k = lines.length) {
    const blank = lineAt(view, diagram.end), where = 'node line ' + (k + 1) + ' of ' + size + ' ';
    if (blank !== null && blank.length > 0) {
      return finish(diagram, BROKEN + where + 'has no empty line before it');
    }
    const text = blank === null ? null : lineAt(view, diagram.end + 1);
    if (text === null) return false;
    const line = nodeLine(text), listed = values[size - 1 - k];
    if (typeof line === 'string') return finish(diagram, BROKEN + where + line);
    if (line.value !== listed) {
      return finish(diagram, 'the diagram disagrees with the listing: node line ' + (k + 1) +
                             ' holds ' + line.value + ' where the listing has ' + listed);
    }
    lines.push(line);
    diagram.end += text.length + 2;
  }
  if (diagram.done) return true;
  const tree = buildTree(values, lines);
  return typeof tree === 'string' ? finish(diagram, BROKEN + tree) : finish(diagram, null, tree);
}

function finish(diagram, failure, tree = null) {
  Object.assign(diagram, {done: true, failure, tree});
  return true;
}

// One node line: {depth, prefix, value, marker}, or what is wrong with it.
function nodeLine(text) {
  let spaces = 0;
  while (text[spaces] === SPACE) spaces++;
  const prefix = text[spaces];
  if (!PREFIXES.includes(prefix)) {
    return 'is not a node line (it has ' + (prefix === undefined ? 'nothing' : '"' +
           String.fromCharCode(prefix) + '"') + ' where the prefix should be)';
  }
  if (spaces !== 0 && (spaces + 1) % STEP !== 0) {
    return 'has its prefix in column ' + (spaces + 1) + ', which is not a multiple of ' + STEP;
  }
  const number = readNumber(text, spaces + 1);
  if (number === null) return 'has no value of up to ' + MAX_DIGITS + ' digits after its prefix';
  const marker = text[number.end];
  if (!MARKERS.includes(marker)) return 'has no marker after its value';
  if (number.end + 1 !== text.length) return 'goes on after its marker';
  return {depth: spaces === 0 ? 0 : (spaces + 1) / STEP, prefix, value: number.value, marker};
}

// ---- The tree of a diagram ---------------------------------------------------------------

// The tree of a diagram's node lines (top to bottom), or a string saying why there is none.
//
// The lines run through the nodes in descending order, so each node's parent is a
// neighbour in depth: a left child's parent is the nearest line above it that is no
// deeper than the child, and that line must be exactly one level up; a right child's
// parent is the nearest such line below it. One stack of lines, each deeper than the one
// under it, finds both in a single pass without recursion.
function buildTree(values, lines) {
  const size = values.length, none = () => new Int32Array(size).fill(-1);
  const tree = {size, root: -1, values, depths: new Int32Array(size), lefts: none(),
                rights: none(), parents: none()};
  const stack = [];  // line numbers
  for (let k = 0; k < size; k++) {
    const failure = hang(tree, lines, stack, k);
    if (failure !== null) return failure;
    stack.push(k);
  }
  const orphan = stack.find((k) => lines[k].prefix === PREFIX_RIGHT);
  if (orphan !== undefined) return 'the right child on node line ' + (orphan + 1) + NO_PARENT;
  return markerFailure(tree, lines) || tree;
}

// Links line k's node to its parent above it, or to the right children waiting for it on
// the stack; null, or what is wrong.
function hang(tree, lines, stack, k) {
  const {depth, prefix} = lines[k], node = tree.size - 1 - k;
  const where = 'node line ' + (k + 1) + ' (' + tree.values[node] + ')';
  if ((depth === 0) !== (prefix === PREFIX_ROOT)) {
    return where + (depth === 0 ? ' stands at the margin but is not the root'
                                : ' is marked as the root but is indented');
  }
  for (; stack.length > 0 && lines[stack[stack.length - 1]].depth > depth; stack.pop()) {
    const above = stack[stack.length - 1];
    if (lines[above].prefix !== PREFIX_RIGHT) continue;
    if (lines[above].depth !== depth + 1) {
      return 'the right child on node line ' + (above + 1) + NO_PARENT + ' one level up below it';
    }
    link(tree, node, tree.rights, tree.size - 1 - above);
  }
  const under = stack.length > 0 ? stack[stack.length - 1] : -1;
  if (under !== -1 && lines[under].depth === depth) {
    return where + ' stands at the same depth as node line ' + (under + 1) +
           ' with no parent between them';
  }
  if (prefix === PREFIX_LEFT) {
    if (under === -1 || lines[under].depth !== depth - 1) {
      return where + ' is a left child with no parent one level up above it';
    }
    link(tree, tree.size - 1 - under, tree.lefts, node);
  }
  if (prefix === PREFIX_ROOT) tree.root = node;
  tree.depths[node] = depth;
  return null;
}

function link(tree, parent, children, child) {
  children[parent] = child;
  tree.parents[child] = parent;
}

// Whether each line's marker names the children its node has; null, or what is wrong.
function markerFailure(tree, lines) {
  for (let k = 0; k < tree.size; k++) {
    const node = tree.size - 1 - k, marker = lines[k].marker;
    const expected = MARKERS[(tree.lefts[node] !== -1) * 2 + (tree.rights[node] !== -1)];
    if (marker !== expected) {
      return 'node line ' + (k + 1) + ' (' + tree.values[node] + ') has the marker "' +
             String.fromCharCode(marker) + '" but its children call for "' +
             String.fromCharCode(expected) + '"';
    }
  }
  return null;
}

// ---- Lines ----------------------------------------------------------------------------

// The line that starts at view[start], without its newline; null while it is not whole.
function lineAt(view, start) {
  const end = view.indexOf(NL, start);
  return end === -1 ? null : view.subarray(start, end);
}

// The start of the line that holds view[position].
function lineStart(view, position) {
  return position <= 0 ? 0 : view.lastIndexOf(NL, position - 1) + 1;
}

// The start of the last heading line that starts at or after `low` and before
// `position`, or -1.
function headingBefore(view, position, low) {
  for (let at = position; at > low;) {
    const star = view.subarray(low, at).lastIndexOf(STAR);
    if (star === -1) return -1;
    at = lineStart(view, low + star);
    if (at >= low && isHeading(view, at)) return at;
  }
  return -1;
}

function isHeading(view, start) {
  return view[start + HEADING.length] === NL && startsWith(view, HEADING, start);
}

// ---- Text --------------------------------------------------------------------------------

// Where a line's own text starts, after any prompts and retry messages in front of it
// (the program's answers share a line with the prompt they answer).
function afterPrompts(line) {
  let at = 0, prompt;
  while ((prompt = PROMPTS.find((text) => startsWith(line, text, at))) !== undefined) {
    at += prompt.length;
  }
  return at;
}

// The values of a listing ("20, 30, 40, "), or null when the text is not one.
function parseListing(text) {
  const values = [];
  for (let at = 0; at < text.length;) {
    const number = readNumber(text, at);
    if (number === null || text[number.end] !== COMMA || text[number.end + 1] !== SPACE) {
      return null;
    }
    values.push(number.value);
    at = number.end + 2;
  }
  return values.length > 0 ? values : null;
}

// The number whose digits start at bytes[start]: {value, end} where they end, or null
// when there are none or more than the program prints.
function readNumber(bytes, start) {
  let end = start, value = 0;
  for (; bytes[end] >= ZERO && bytes[end] <= NINE; end++) value = value * 10 + bytes[end] - ZERO;
  return end === start || end - start > MAX_DIGITS ? null : {value, end};
}

function startsWith(bytes, text, at) {
  if (bytes.length - at < text.length) return false;
  for (let k = 0; k < text.length; k++) {
    if (bytes[at + k] !== text.charCodeAt(k)) return false;
  }
  return true;
}

function quote(bytes) {
  return String.fromCharCode(...bytes.subarray(0, 60)) + (bytes.length > 60 ? '...' : '');
}

export const createReader = () => new Reader();
