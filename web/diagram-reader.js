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
// The reader takes the output as it comes, in chunks cut anywhere, and yields events:
//   {type: 'tree', tree, marked, previous}  a whole listing and diagram read; marked is the
//                                  node just inserted (a new leaf of the previous tree), or
//                                  -1 when that cannot be known
//   {type: 'min', tree, value, marked}  "The min node is V": marked is the leftmost node
//   {type: 'empty'}                "The min node appears broken (ERROR)": the tree is empty
//   {type: 'error', message}       the text is not a tree, or disagrees with itself
// A tree is {size, root, values, depths, lefts, rights}: nodes are numbered by their place
// in ascending order, and children are node numbers or -1.
//
// Everything is done byte by byte in one pass, so each chunk costs time in proportion to its
// length, and nothing waits for more output than the diagram's own last line.
(function (root) {
  'use strict';

  const NL = 10, SPACE = 32, MINUS = 45, ZERO = 48, NINE = 57;
  const PREFIX_ROOT = 60, PREFIX_RIGHT = 47, PREFIX_LEFT = 92;  // < / \
  // Marker characters, indexed by (has left child) * 2 + (has right child).
  const MARKERS = [58, 46, 96, 60];  // : . ` <
  const STEP = 10;  // columns from one level to the next
  const MAX_DIGITS = 15;  // beyond every 32-bit value, and still exact as a double

  const HEADING = 'Printing Tree (Geeks) ****************';
  const EMPTY_HEADING = 'Printing Tree (Geeks): Empty tree';
  const EMPTY_LISTING = 'Empty tree';
  const PROMPTS = ['Enter an integer value: ', "That's not an integer - please try again: "];
  const MIN_ANSWER = 'The min node is ';
  const MIN_ON_EMPTY = 'The min node appears broken (ERROR)';

  const EMPTY_TREE = Object.freeze({size: 0, root: -1, values: [], depths: [], lefts: [],
                                    rights: []});

  // Diagram states: what the next byte of a node line may be.
  const BLANK = 0, INDENT = 1, VALUE = 2, DIGITS = 3, END = 4;

  function createReader() {
    // Outside a diagram: the line being read and the one before it, as bytes.
    let line = new Uint8Array(256), lineLength = 0;
    let previous = new Uint8Array(256), previousLength = 0;

    // Whether the previous line, and the one before it, were "Empty tree".
    let emptyListingBack = false, emptyListingTwoBack = false;

    // Inside a diagram (inDiagram): what the listing promised, and the node lines so far.
    let inDiagram = false;
    let listing = null;  // the listing's values, ascending
    let state = BLANK, linesRead = 0;
    let spaces = 0, negative = false, value = 0, digits = 0, prefix = 0;
    let lineDepths = null, lineValues = null, linePrefixes = null, lineMarkers = null;

    // The tree as last read: null when unknown (after a failure), EMPTY_TREE at the start.
    let current = EMPTY_TREE;
    let events = [];

    function reset() {
      lineLength = previousLength = 0;
      emptyListingBack = emptyListingTwoBack = false;
      inDiagram = false;
      listing = null;
      current = EMPTY_TREE;
      events = [];
    }

    function fail(message) {
      events.push({type: 'error', message: message});
      current = null;
      inDiagram = false;
      listing = null;
      lineLength = previousLength = 0;
    }

    function write(bytes) {
      events = [];
      const n = bytes.length;
      let i = 0;
      while (i < n) {
        if (inDiagram) {
          i = readDiagram(bytes, i, n);
        } else {
          i = readText(bytes, i, n);
        }
      }
      return events;
    }

    // Outside a diagram: collects a line, and looks at it once it is whole.
    function readText(bytes, i, n) {
      let end = i;
      while (end < n && bytes[end] !== NL) end++;
      append(bytes, i, end);
      if (end === n) return n;
      textLine();
      const spare = previous;
      previous = line;
      previousLength = lineLength;
      line = spare;
      lineLength = 0;
      return end + 1;
    }

    function append(bytes, from, to) {
      const needed = lineLength + (to - from);
      if (needed > line.length) {
        const grown = new Uint8Array(Math.max(needed, line.length * 2));
        grown.set(line.subarray(0, lineLength));
        line = grown;
      }
      line.set(bytes.subarray(from, to), lineLength);
      lineLength = needed;
    }

    function textLine() {
      if (equalsText(line, 0, lineLength, HEADING)) {
        startDiagram();
        return;
      }
      // An empty tree's listing ends its own line, so an empty line comes between.
      if (equalsText(line, 0, lineLength, EMPTY_HEADING)) {
        if (emptyListingTwoBack && previousLength === 0) {
          setTree(EMPTY_TREE);
          events.push({type: 'empty'});
        } else {
          fail('the empty diagram does not follow an empty listing');
        }
        return;
      }
      const start = afterPrompts(line, lineLength);
      emptyListingTwoBack = emptyListingBack;
      emptyListingBack = equalsText(line, start, lineLength, EMPTY_LISTING);
      if (startsWithText(line, start, lineLength, MIN_ANSWER)) {
        const answer = parseNumber(line, start + MIN_ANSWER.length, lineLength);
        if (answer === null) {
          fail('the minimum in "' + latin1(line, start, lineLength) + '" cannot be read');
        } else {
          minAnswered(answer);
        }
      } else if (equalsText(line, start, lineLength, MIN_ON_EMPTY)) {
        if (current !== null && current.size > 0) {
          fail('the program says the tree is empty, but the tree read holds ' + current.size +
               ' values');
        } else {
          setTree(EMPTY_TREE);
          events.push({type: 'empty'});
        }
      }
    }

    function minAnswered(answer) {
      if (current === null) {
        events.push({type: 'min', tree: null, value: answer, marked: -1});
        return;
      }
      if (current.size === 0) {
        fail('the program answers the minimum ' + answer + ', but the tree read is empty');
        return;
      }
      let node = current.root;
      while (current.lefts[node] !== -1) node = current.lefts[node];
      if (current.values[node] !== answer) {
        fail('the program answers the minimum ' + answer + ', but the leftmost node holds ' +
             current.values[node]);
        return;
      }
      events.push({type: 'min', tree: current, value: answer, marked: node});
    }

    // The heading ends the listing's line, which is the previous one.
    function startDiagram() {
      const start = afterPrompts(previous, previousLength);
      listing = parseListing(previous, start, previousLength);
      if (listing === null) {
        fail('the listing above the diagram cannot be read: "' +
             shorten(latin1(previous, start, previousLength)) + '"');
        return;
      }
      inDiagram = true;
      state = BLANK;
      linesRead = 0;
      const size = listing.length;
      lineDepths = new Int32Array(size);
      lineValues = new Float64Array(size);
      linePrefixes = new Uint8Array(size);
      lineMarkers = new Uint8Array(size);
    }

    // Inside a diagram: reads node lines until the listing's count is reached.
    function readDiagram(bytes, i, n) {
      // A line that is not a node line ends the diagram: what follows is read as text.
      const broken = (what) => {
        brokenLine(what);
        return i;
      };
      while (i < n) {
        const c = bytes[i];
        switch (state) {
          case BLANK:
            if (c !== NL) return broken('has no empty line before it');
            state = INDENT;
            spaces = 0;
            i++;
            break;
          case INDENT:
            if (c === SPACE) {
              // A run of spaces is most of a deep diagram: skip it in one go.
              let j = i + 1;
              while (j < n && bytes[j] === SPACE) j++;
              spaces += j - i;
              i = j;
              break;
            }
            if (c !== PREFIX_ROOT && c !== PREFIX_RIGHT && c !== PREFIX_LEFT) {
              return broken('is not a node line (it has ' +
                            (c === NL ? 'nothing' : '"' + String.fromCharCode(c) + '"') +
                            ' where the prefix should be)');
            }
            if (spaces !== 0 && (spaces + 1) % STEP !== 0) {
              return broken('has its prefix in column ' + (spaces + 1) +
                            ', which is not a multiple of ' + STEP);
            }
            prefix = c;
            state = VALUE;
            i++;
            break;
          case VALUE:
            negative = c === MINUS;
            if (negative) {
              i++;
            } else if (c < ZERO || c > NINE) {
              return broken('has no value after its prefix');
            }
            value = 0;
            digits = 0;
            state = DIGITS;
            break;
          case DIGITS:
            if (c >= ZERO && c <= NINE) {
              if (++digits > MAX_DIGITS) return broken('has a value too long to be one');
              value = value * 10 + (c - ZERO);
              i++;
              break;
            }
            if (digits === 0) return broken('has a sign and no value');
            if (MARKERS.indexOf(c) === -1) return broken('has no marker after its value');
            if (!nodeLine(negative ? -value : value, c)) return i;
            state = END;
            i++;
            break;
          case END:
            if (c !== NL) return broken('goes on after its marker');
            i++;
            state = BLANK;
            if (++linesRead === listing.length) {
              finishDiagram();
              return i;
            }
            break;
        }
      }
      return i;
    }

    // Records one node line; false (and a failure) when its value is not the listing's.
    function nodeLine(nodeValue, marker) {
      const k = linesRead;
      const expected = listing[listing.length - 1 - k];
      if (nodeValue !== expected) {
        fail('the diagram disagrees with the listing: node line ' + (k + 1) + ' holds ' +
             nodeValue + ' where the listing has ' + expected);
        return false;
      }
      lineDepths[k] = spaces === 0 ? 0 : (spaces + 1) / STEP;
      lineValues[k] = nodeValue;
      linePrefixes[k] = prefix;
      lineMarkers[k] = marker;
      return true;
    }

    function brokenLine(what) {
      fail('the diagram cannot be read as a tree: node line ' + (linesRead + 1) + ' of ' +
           listing.length + ' ' + what);
    }

    function finishDiagram() {
      inDiagram = false;
      const result = buildTree(lineDepths, lineValues, linePrefixes, lineMarkers);
      lineDepths = lineValues = linePrefixes = lineMarkers = null;
      listing = null;
      if (typeof result === 'string') {
        fail('the diagram cannot be read as a tree: ' + result);
        return;
      }
      const previous = current;
      const marked = previous === null ? -1 : newLeaf(previous, result);
      setTree(result);
      events.push({type: 'tree', tree: result, marked: marked, previous: previous});
    }

    function setTree(tree) {
      current = tree;
    }

    return {write: write, reset: reset};
  }

  // The tree of a diagram's node lines (top to bottom), or a string saying why there is none.
  //
  // The lines run through the nodes in descending order, so each node's parent is a
  // neighbour in depth: a left child's parent is the nearest line above it that is no
  // deeper than the child, and that line must be exactly one level up; a right child's
  // parent is the nearest such line below it. One stack of lines, each shallower than the
  // one above it, finds both in a single pass without recursion.
  function buildTree(depths, values, prefixes, markers) {
    const size = depths.length;
    const lefts = new Int32Array(size).fill(-1);
    const rights = new Int32Array(size).fill(-1);
    const stack = new Int32Array(size);
    let top = 0, rootNode = -1;
    // Node numbers are places in ascending order: line k holds node size - 1 - k.
    for (let k = 0; k < size; k++) {
      const node = size - 1 - k, depth = depths[k], prefix = prefixes[k];
      const where = 'node line ' + (k + 1) + ' (' + values[k] + ')';
      if ((depth === 0) !== (prefix === PREFIX_ROOT)) {
        return where + (depth === 0 ? ' stands at the margin but is not the root'
                                    : ' is marked as the root but is indented');
      }
      while (top > 0 && depths[size - 1 - stack[top - 1]] > depth) {
        const above = stack[--top];
        if (prefixes[size - 1 - above] === PREFIX_RIGHT) {
          if (depths[size - 1 - above] !== depth + 1) {
            return 'the right child on node line ' + (size - above) + ' has no parent one ' +
                   'level up below it';
          }
          rights[node] = above;
        }
      }
      if (top > 0 && depths[size - 1 - stack[top - 1]] === depth) {
        return where + ' stands at the same depth as node line ' + (size - stack[top - 1]) +
               ' with no parent between them';
      }
      if (prefix === PREFIX_LEFT) {
        if (top === 0 || depths[size - 1 - stack[top - 1]] !== depth - 1) {
          return where + ' is a left child with no parent one level up above it';
        }
        lefts[stack[top - 1]] = node;
      } else if (prefix === PREFIX_ROOT) {
        rootNode = node;
      }
      stack[top++] = node;
    }
    for (let t = 0; t < top; t++) {
      if (prefixes[size - 1 - stack[t]] === PREFIX_RIGHT) {
        return 'the right child on node line ' + (size - stack[t]) + ' has no parent';
      }
    }
    if (rootNode === -1) return 'it has no root';
    const treeValues = new Array(size), treeDepths = new Int32Array(size);
    for (let k = 0; k < size; k++) {
      const node = size - 1 - k;
      const expected = MARKERS[(lefts[node] !== -1 ? 2 : 0) + (rights[node] !== -1 ? 1 : 0)];
      if (markers[k] !== expected) {
        return 'node line ' + (k + 1) + ' (' + values[k] + ') has the marker "' +
               String.fromCharCode(markers[k]) + '" but its children call for "' +
               String.fromCharCode(expected) + '"';
      }
      treeValues[node] = values[k];
      treeDepths[node] = depths[k];
    }
    return {size: size, root: rootNode, values: treeValues, depths: treeDepths, lefts: lefts,
            rights: rights};
  }

  // The node of `after` that is one new leaf added to `before`, or -1 when `after` is not
  // `before` with exactly one more leaf (and its values unchanged).
  function newLeaf(before, after) {
    if (after.size !== before.size + 1) return -1;
    if (before.size === 0) return after.root;
    let added = -1;
    const stackBefore = [before.root], stackAfter = [after.root];
    while (stackBefore.length > 0) {
      const b = stackBefore.pop(), a = stackAfter.pop();
      if (before.values[b] !== after.values[a]) return -1;
      const pairs = [[before.lefts[b], after.lefts[a]], [before.rights[b], after.rights[a]]];
      for (const [childBefore, childAfter] of pairs) {
        if (childBefore !== -1 && childAfter !== -1) {
          stackBefore.push(childBefore);
          stackAfter.push(childAfter);
        } else if (childBefore !== -1) {
          return -1;
        } else if (childAfter !== -1) {
          const leaf = after.lefts[childAfter] === -1 && after.rights[childAfter] === -1;
          if (!leaf || added !== -1) return -1;
          added = childAfter;
        }
      }
    }
    return added;
  }

  // Where a line's own text starts, after any prompts and retry messages in front of it
  // (the program's answers share a line with the prompt they answer).
  function afterPrompts(bytes, length) {
    let start = 0, found = true;
    while (found) {
      found = false;
      for (const prompt of PROMPTS) {
        if (startsWithText(bytes, start, length, prompt)) {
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
    let i = start;
    while (i < end) {
      let j = i;
      if (bytes[j] === MINUS) j++;
      const digitsStart = j;
      while (j < end && bytes[j] >= ZERO && bytes[j] <= NINE) j++;
      if (j === digitsStart || j - digitsStart > MAX_DIGITS) return null;
      if (j + 1 >= end || bytes[j] !== 44 || bytes[j + 1] !== SPACE) return null;  // ", "
      values.push(parseNumber(bytes, i, j));
      i = j + 2;
    }
    return values.length > 0 ? values : null;
  }

  // The whole number that is exactly bytes[start, end), or null.
  function parseNumber(bytes, start, end) {
    let i = start, sign = 1, number = 0;
    if (i < end && bytes[i] === MINUS) {
      sign = -1;
      i++;
    }
    if (i === end || end - i > MAX_DIGITS) return null;
    for (; i < end; i++) {
      if (bytes[i] < ZERO || bytes[i] > NINE) return null;
      number = number * 10 + (bytes[i] - ZERO);
    }
    return sign * number || 0;  // -0 reads as 0
  }

  function equalsText(bytes, start, end, text) {
    return end - start === text.length && startsWithText(bytes, start, end, text);
  }

  function startsWithText(bytes, start, end, text) {
    if (end - start < text.length) return false;
    for (let k = 0; k < text.length; k++) {
      if (bytes[start + k] !== text.charCodeAt(k)) return false;
    }
    return true;
  }

  function latin1(bytes, start, end) {
    let text = '';
    for (let k = start; k < Math.min(end, start + 200); k++) text += String.fromCharCode(bytes[k]);
    return text;
  }

  function shorten(text) {
    return text.length > 60 ? text.slice(0, 60) + '...' : text;
  }

  const api = {createReader: createReader, EMPTY_TREE: EMPTY_TREE};
  if (typeof module === 'object' && module.exports) {
    module.exports = api;
  } else {
    root.BstreeDiagramReader = api;
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
