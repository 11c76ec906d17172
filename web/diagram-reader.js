// Reads the tree back from bstree's standard output.
//
// After every insertion the program prints an ascending listing ("20, 30, 40, ") and a
// sideways diagram: one node a line, each preceded by an empty line, in the order right
// subtree, node, left subtree. A node at depth d has its prefix character in column 10*d
// (counting from 1; the root's in column 1): "<" for the root, "/" for a right child, "\"
// for a left child. After the value comes a marker naming its children: ":" none, "." right
// only, "`" left only, "<" both. That is enough to rebuild the tree exactly, and enough
// redundancy to notice when a text is not such a diagram.
//
//   const reader = createReader();
//   reader.write(bytes);        // each chunk of output, cut anywhere: kept, not yet read
//   const state = reader.take();  // at an animation frame: what the output shows now
//
// take() reads only the newest whole diagram (and the one before it, when both came since
// the last take, to tell which node is new), so that a burst of output costs a copy of its
// bytes and the reading of what is drawn. It returns the same object while nothing changed:
//   {kind: 'empty'}                            no tree yet, or the program found it empty
//   {kind: 'tree', tree, marked, why}          why 'inserted': marked is the new leaf (-1
//                                              when the tree before is not known); why 'min':
//                                              the program answered the minimum, marked
//   {kind: 'error', message}                   the text is not a tree, or disagrees with itself
// A tree is {size, root, values, depths, lefts, rights, parents}: nodes are numbered by their
// place in ascending order, and the links are node numbers or -1.
(function (root) {
  'use strict';

  const code = (character) => character.charCodeAt(0);
  const NL = code('\n'), SPACE = code(' '), MINUS = code('-'), ZERO = code('0'), NINE = code('9');
  const COMMA = code(','), STAR = code('*');
  const PREFIX_ROOT = code('<'), PREFIX_RIGHT = code('/'), PREFIX_LEFT = code('\\');
  // Marker characters, indexed by (has left child) * 2 + (has right child).
  const MARKERS = [code(':'), code('.'), code('`'), code('<')];
  const STEP = 10;  // columns from one level to the next
  const MAX_DIGITS = 15;  // beyond every 32-bit value, and still exact as a double

  // Only the heading has stars: the newest diagram is found by looking back for one.
  const HEADING = 'Printing Tree (Geeks) ****************';
  const PROMPTS = ['Enter an integer value: ', "That's not an integer - please try again: "];
  const MIN_ANSWER = 'The min node is ';
  const MIN_ON_EMPTY = 'The min node appears broken (ERROR)';

  const EMPTY_TREE = Object.freeze({size: 0, root: -1, values: [], depths: [], lefts: [],
                                    rights: [], parents: []});
  const EMPTY = Object.freeze({kind: 'empty'});

  function createReader() {
    // The output kept: bytes [base, base + view.length) of all the program wrote. Positions
    // below are counted from the program's start.
    let text = new Uint8Array(1 << 16), view = text.subarray(0, 0), base = 0;
    let consumed = 0;  // a line start: what comes before it has been read, or passed over
    let whole = 0;  // the end of the last whole line: nothing after it is read yet
    let pending = null;  // the newest diagram, read as far as its output has come
    let current = EMPTY_TREE;  // the tree last read; null after a failure
    let state = EMPTY;

    function reset() {
      view = text.subarray(0, 0);
      base = consumed = whole = 0;
      pending = null;
      current = EMPTY_TREE;
      state = EMPTY;
    }

    function write(bytes) {
      if (view.length + bytes.length > text.length) makeRoom(bytes.length);
      text.set(bytes, view.length);
      const newline = bytes.lastIndexOf(NL);
      if (newline !== -1) whole = base + view.length + newline + 1;
      view = text.subarray(0, view.length + bytes.length);
    }

    // Drops what no take() will read: all before the line above `consumed` (a listing is
    // read from the line above its heading), or, when no take() came for a while, all before
    // the third newest diagram.
    function makeRoom(needed) {
      const third = headingBefore(headingBefore(headingBefore(whole)));
      if (third !== -1 && lineStartBefore(third - 1) > consumed) {
        consumed = lineStartBefore(third - 1);
        if (pending !== null && pending.heading < third) pending = null;
      }
      const keep = consumed > base ? lineStartBefore(consumed - 1) : base;
      const kept = view.subarray(keep - base);
      if (kept.length + needed > text.length / 2) {
        text = new Uint8Array(2 * (kept.length + needed));
      }
      text.set(kept);  // copyWithin, when the array is the same
      view = text.subarray(0, kept.length);
      base = keep;
    }

    function take() {
      let heading = newestHeading(), diagram = null;
      if (heading !== -1) diagram = readNewest(heading);
      if (diagram === null && heading !== -1) {
        heading = headingBefore(pending.listingStart);  // the newest is still coming
        diagram = heading === -1 ? null : readDiagram(heading);
      }
      if (diagram !== null) shown(diagram, heading);
      readAnswers(pending === null ? whole : pending.listingStart);
      return state;
    }

    // Past the diagram being read only its lines are new: a newer heading comes after them.
    function newestHeading() {
      if (pending === null) return headingBefore(whole);
      const newer = headingBefore(whole, pending.at);
      return newer === -1 ? pending.heading : newer;
    }

    // The newest diagram, read on from where the last take() left it; null while it is not
    // whole.
    function readNewest(heading) {
      if (pending === null || pending.heading !== heading) pending = startDiagram(heading);
      const diagram = readLines(pending);
      if (diagram !== null) pending = null;
      return diagram;
    }

    function readDiagram(heading) {
      return readLines(startDiagram(heading));
    }

    // `diagram` (whole, or broken) is now what the output shows.
    function shown(diagram, heading) {
      const earlier = headingBefore(heading);
      const before = earlier === -1 ? current : readDiagram(earlier).tree;
      current = diagram.tree;
      state = diagram.tree === null
                  ? failed(diagram.failure)
                  : {kind: 'tree', tree: diagram.tree, why: 'inserted',
                     marked: before === null ? -1 : newLeaf(before, diagram.tree)};
      consumed = diagram.end;
    }

    function failed(message) {
      current = null;
      return {kind: 'error', message: message};
    }

    // The start of the last heading line that starts at or after `low` and before
    // `position`, or -1.
    function headingBefore(position, low = consumed) {
      for (let at = position - base; at > low - base;) {
        const star = view.subarray(low - base, at).lastIndexOf(STAR);
        if (star === -1) return -1;
        at = lineStartBefore(low + star) - base;
        if (at >= low - base && isHeading(at)) return base + at;
      }
      return -1;
    }

    function isHeading(start) {
      return view[start + HEADING.length] === NL && startsWith(view, start, view.length, HEADING);
    }

    // The start of the line that holds `position`.
    function lineStartBefore(position) {
      if (position <= base) return base;
      return base + view.lastIndexOf(NL, position - base - 1) + 1;
    }

    // ---- A diagram: its listing, then its node lines -----------------------------------------

    function startDiagram(heading) {
      const listingEnd = Math.max(heading - 1, base), listingStart = lineStartBefore(listingEnd);
      const from = afterPrompts(view, listingStart - base, listingEnd - base);
      const values = parseListing(view, from, listingEnd - base);
      const size = values === null ? 0 : values.length;
      return {heading, listingStart, values, at: heading + HEADING.length + 1, lines: 0,
              depths: new Int32Array(size), prefixes: new Uint8Array(size),
              markers: new Uint8Array(size),
              failure: values === null ? 'the listing above the diagram cannot be read: "' +
                                         shorten(latin1(view, from, listingEnd - base)) + '"'
                                       : null};
    }

    // Reads the node lines that have come: the diagram's tree, a failure (the text is not
    // such a diagram), or null while more is to come. Each line is read once.
    function readLines(diagram) {
      if (diagram.failure !== null) return {tree: null, failure: diagram.failure, end: diagram.at};
      const size = diagram.values.length;
      while (diagram.lines < size) {
        const blank = diagram.at - base;
        if (diagram.at + 1 >= whole) return null;
        const end = view.indexOf(NL, blank + 1);
        const failure = view[blank] !== NL ? broken(diagram, 'has no empty line before it')
                                           : nodeLine(diagram, blank + 1, end);
        if (failure !== null) return {tree: null, failure, end: diagram.at};
        diagram.at = base + end + 1;
        diagram.lines++;
      }
      const tree = buildTree(diagram);
      if (typeof tree === 'string') {
        return {tree: null, end: diagram.at, failure: 'the diagram cannot be read as a tree: ' + tree};
      }
      return {tree, failure: null, end: diagram.at};
    }

    function broken(diagram, what) {
      return 'the diagram cannot be read as a tree: node line ' + (diagram.lines + 1) + ' of ' +
             diagram.values.length + ' ' + what;
    }

    // Checks one node line, view[start, end), and records it; null, or what is wrong with it.
    function nodeLine(diagram, start, end) {
      let i = start;
      while (i < end && view[i] === SPACE) i++;
      const spaces = i - start, prefix = view[i];
      if (prefix !== PREFIX_ROOT && prefix !== PREFIX_RIGHT && prefix !== PREFIX_LEFT) {
        return broken(diagram, 'is not a node line (it has ' +
                      (i === end ? 'nothing' : '"' + String.fromCharCode(prefix) + '"') +
                      ' where the prefix should be)');
      }
      if (spaces !== 0 && (spaces + 1) % STEP !== 0) {
        return broken(diagram, 'has its prefix in column ' + (spaces + 1) +
                               ', which is not a multiple of ' + STEP);
      }
      i++;
      if (view[i] !== MINUS && !isDigit(view[i])) return broken(diagram, 'has no value after its prefix');
      const read = readNumber(view, i, end);
      if (read === null) {
        return broken(diagram, isDigit(view[i + 1]) || isDigit(view[i]) ? 'has a value too long to be one'
                                                                      : 'has a sign and no value');
      }
      i = read.end;
      const marker = view[i];
      if (MARKERS.indexOf(marker) === -1) return broken(diagram, 'has no marker after its value');
      const k = diagram.lines, expected = diagram.values[diagram.values.length - 1 - k];
      const number = read.value;
      if (number !== expected) {
        return 'the diagram disagrees with the listing: node line ' + (k + 1) + ' holds ' +
               number + ' where the listing has ' + expected;
      }
      if (i + 1 !== end) return broken(diagram, 'goes on after its marker');
      diagram.depths[k] = spaces === 0 ? 0 : (spaces + 1) / STEP;
      diagram.prefixes[k] = prefix;
      diagram.markers[k] = marker;
      return null;
    }

    // ---- Answers: the lines after the diagram shown ------------------------------------------

    // Reads the whole lines from `consumed` to `end`: the program's answers to queries.
    function readAnswers(end) {
      while (consumed < end) {
        const start = consumed - base, stop = view.indexOf(NL, start);
        if (base + stop >= end) return;
        consumed = base + stop + 1;
        answer(afterPrompts(view, start, stop), stop);
      }
    }

    function answer(start, end) {
      if (startsWith(view, start, end, MIN_ANSWER)) {
        const value = parseNumber(view, start + MIN_ANSWER.length, end);
        if (value === null) {
          state = failed('the minimum in "' + latin1(view, start, end) + '" cannot be read');
        } else if (current !== null) {
          minAnswered(value);
        }
      } else if (end - start === MIN_ON_EMPTY.length && startsWith(view, start, end, MIN_ON_EMPTY)) {
        if (current !== null && current.size > 0) {
          state = failed('the program says the tree is empty, but the tree read holds ' +
                         current.size + ' values');
        } else {
          current = EMPTY_TREE;
          state = EMPTY;
        }
      }
    }

    function minAnswered(value) {
      if (current.size === 0) {
        state = failed('the program answers the minimum ' + value + ', but the tree read is empty');
        return;
      }
      let node = current.root;
      while (current.lefts[node] !== -1) node = current.lefts[node];
      if (current.values[node] !== value) {
        state = failed('the program answers the minimum ' + value +
                       ', but the leftmost node holds ' + current.values[node]);
      } else if (state.kind !== 'tree' || state.tree !== current || state.why !== 'min') {
        state = {kind: 'tree', tree: current, marked: node, why: 'min'};
      }
    }

    // Whether the output ends at a prompt: the program waits for input, or soon goes on.
    function waiting() {
      const start = view.lastIndexOf(NL) + 1;
      return start < view.length && afterPrompts(view, start, view.length) === view.length;
    }

    return {write, take, reset, waiting};
  }

  // ---- The tree of a diagram ---------------------------------------------------------------

  // The tree of a diagram's node lines (top to bottom), or a string saying why there is none.
  //
  // The lines run through the nodes in descending order, so each node's parent is a
  // neighbour in depth: a left child's parent is the nearest line above it that is no
  // deeper than the child, and that line must be exactly one level up; a right child's
  // parent is the nearest such line below it. One stack of lines, each shallower than the
  // one above it, finds both in a single pass without recursion.
  function buildTree({values, depths, prefixes, markers}) {
    const size = values.length;
    const tree = {size, root: -1, values, depths: new Int32Array(size),
                  lefts: new Int32Array(size).fill(-1), rights: new Int32Array(size).fill(-1),
                  parents: new Int32Array(size).fill(-1)};
    const failure = link(tree, depths, prefixes);
    if (failure !== null) return failure;
    for (let k = 0; k < size; k++) {
      const node = size - 1 - k;
      const expected = MARKERS[(tree.lefts[node] !== -1 ? 2 : 0) + (tree.rights[node] !== -1 ? 1 : 0)];
      if (markers[k] !== expected) {
        return 'node line ' + (k + 1) + ' (' + values[node] + ') has the marker "' +
               String.fromCharCode(markers[k]) + '" but its children call for "' +
               String.fromCharCode(expected) + '"';
      }
      tree.depths[node] = depths[k];
    }
    return tree;
  }

  // Sets the tree's links from the lines' depths and prefixes; null, or what is wrong.
  function link(tree, depths, prefixes) {
    const {size, lefts, rights, parents} = tree;
    const stack = new Int32Array(size);  // lines, by number
    let top = 0;
    for (let k = 0; k < size; k++) {
      const node = size - 1 - k, depth = depths[k], prefix = prefixes[k];
      const where = 'node line ' + (k + 1) + ' (' + tree.values[node] + ')';
      if ((depth === 0) !== (prefix === PREFIX_ROOT)) {
        return where + (depth === 0 ? ' stands at the margin but is not the root'
                                    : ' is marked as the root but is indented');
      }
      for (; top > 0 && depths[stack[top - 1]] > depth; top--) {
        const above = stack[top - 1];
        if (prefixes[above] !== PREFIX_RIGHT) continue;
        if (depths[above] !== depth + 1) {
          return 'the right child on node line ' + (above + 1) + ' has no parent one level up ' +
                 'below it';
        }
        rights[node] = size - 1 - above;
        parents[size - 1 - above] = node;
      }
      if (top > 0 && depths[stack[top - 1]] === depth) {
        return where + ' stands at the same depth as node line ' + (stack[top - 1] + 1) +
               ' with no parent between them';
      }
      if (prefix === PREFIX_LEFT) {
        if (top === 0 || depths[stack[top - 1]] !== depth - 1) {
          return where + ' is a left child with no parent one level up above it';
        }
        lefts[size - 1 - stack[top - 1]] = node;
        parents[node] = size - 1 - stack[top - 1];
      } else if (prefix === PREFIX_ROOT) {
        tree.root = node;
      }
      stack[top++] = k;
    }
    for (let t = 0; t < top; t++) {
      if (prefixes[stack[t]] === PREFIX_RIGHT) {
        return 'the right child on node line ' + (stack[t] + 1) + ' has no parent';
      }
    }
    return tree.root === -1 ? 'it has no root' : null;
  }

  // Which nodes of `after` are not in `before` (1 each), when `after` is `before` with
  // subtrees hung where it had none, as insertions make it; else null.
  function addedTo(before, after) {
    const added = new Uint8Array(after.size).fill(1);
    if (before.size === 0) return added;
    if (after.size < before.size) return null;
    const stack = [before.root, after.root];
    while (stack.length > 0) {
      const a = stack.pop(), b = stack.pop();
      if (before.values[b] !== after.values[a]) return null;
      added[a] = 0;
      if (before.lefts[b] !== -1) {
        if (after.lefts[a] === -1) return null;
        stack.push(before.lefts[b], after.lefts[a]);
      }
      if (before.rights[b] !== -1) {
        if (after.rights[a] === -1) return null;
        stack.push(before.rights[b], after.rights[a]);
      }
    }
    return added;
  }

  // The node of `after` that is one new leaf added to `before`, or -1.
  function newLeaf(before, after) {
    if (after.size !== before.size + 1) return -1;
    const added = addedTo(before, after);
    return added === null ? -1 : added.indexOf(1);
  }

  // ---- Text --------------------------------------------------------------------------------

  // Where a line's own text starts, after any prompts and retry messages in front of it
  // (the program's answers share a line with the prompt they answer).
  function afterPrompts(bytes, start, end) {
    for (let found = true; found;) {
      found = false;
      for (const prompt of PROMPTS) {
        if (startsWith(bytes, start, end, prompt)) {
          start += prompt.length;
          found = true;
        }
      }
    }
    return start;
  }

  // The values of a listing ("20, 30, 40, "), or null when the text is not one.
  function parseListing(bytes, start, end) {
    const values = [];
    for (let i = start; i < end; i += 2) {
      const read = readNumber(bytes, i, end);
      if (read === null) return null;
      i = read.end;
      if (i + 1 >= end || bytes[i] !== COMMA || bytes[i + 1] !== SPACE) return null;
      values.push(read.value);
    }
    return values.length > 0 ? values : null;
  }

  // The whole number that is exactly bytes[start, end), or null.
  function parseNumber(bytes, start, end) {
    const read = readNumber(bytes, start, end);
    return read !== null && read.end === end ? read.value : null;
  }

  // The number at bytes[start] (a sign, then digits, before `end`): {value, end} where its
  // digits end, or null when it has no digits or too many to be one. -0 reads as 0.
  function readNumber(bytes, start, end) {
    const negative = bytes[start] === MINUS, digits = negative ? start + 1 : start;
    let i = digits, value = 0;
    for (; i < end && isDigit(bytes[i]); i++) value = value * 10 + (bytes[i] - ZERO);
    if (i === digits || i - digits > MAX_DIGITS) return null;
    return {value: negative ? -value || 0 : value, end: i};
  }

  function isDigit(c) {
    return c >= ZERO && c <= NINE;
  }

  function startsWith(bytes, start, end, text) {
    if (end - start < text.length) return false;
    for (let k = 0; k < text.length; k++) {
      if (bytes[start + k] !== text.charCodeAt(k)) return false;
    }
    return true;
  }

  function latin1(bytes, start, end) {
    return String.fromCharCode(...bytes.subarray(start, Math.min(end, start + 200)));
  }

  function shorten(text) {
    return text.length > 60 ? text.slice(0, 60) + '...' : text;
  }

  const api = {createReader, addedTo};
  if (typeof module === 'object' && module.exports) {
    module.exports = api;
  } else {
    root.BstreeDiagramReader = api;
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
