// The session on paper and in a file: all of it, typed lines and answers, from the
// greeting on, however long it is. The terminal keeps only its last lines, so the text is
// the program's own: the program is a function of its input, and is run again on the
// lines the session gave it (program.js replay), each reply cut where the terminal
// stopped showing it (an interrupt drops what was not shown yet). Each line read is
// shown after the reply before it, as the terminal echoes a line typed at the prompt.
//
//   createPaper(session, {sheet, drawing, save, status, freeHeap});
//
// sheet is an element shown only in print (look.css): before the page is printed it gets
// the session's text, each reply sized to fit the paper's width (no line of a diagram
// wraps), and a copy of the drawing (#drawing) fitted to the whole tree, on a page of its
// own, with the path in words under it. The button `save` saves the text as bstree.txt, named as the
// drawing's files are, or, for a text larger than a browser saves at once, what the
// program read, saying so on the status line (`status`); freeHeap is the program's, as
// the page started it.

import {MARGIN, download} from './drawing.js';
import {HEADING, PROMPT} from './format.js';
import {cutsOf, inputsOf, replyStartsOf, shownOf} from './session.js';
import {replay} from './program.js';

const FILE_NAME = 'bstree.txt', INPUT_FILE_NAME = 'bstree-input.txt';
const SIGNAL_ECHO = {130: '^C', 131: '^\\'};  // how an interrupt and a quit end the text
const NEWLINE = '\n'.charCodeAt(0);
const MAX_PRINTED = 100e6;  // bytes of text: far below the longest string a browser makes
// Bytes of text saved at once: Chromium saved 210 MB, and nothing at all of 574 MB.
const MAX_SAVED = 256e6;

// The session's whole text as the parts of a file (strings and bytes), as a terminal
// shows the lines typed and the answers, or null before the program has been compiled:
// what the program wrote (standard output and error) as far as the terminal showed it,
// each line read shown where the program read its first part (a line longer than a read
// comes in several), and the line being typed when an interrupt ended it.
function sessionParts(state, freeHeap = null) {
  const inputs = inputsOf(state), starts = replyStartsOf(state), cuts = cutsOf(state);
  const written = replay(inputs, {freeHeap});
  if (written === null) return null;
  const parts = [];
  let from = 0, line = [];
  inputs.forEach((input, k) => {
    if (starts[k] > state.shown) return;
    line.push(input);
    if (cuts[k]) return;  // the rest of the line comes in the next read
    const at = starts[k - line.length + 1];
    parts.push(written.subarray(from, at), echoOf(line));
    from = at;
    line = [];
  });
  parts.push(written.subarray(from, Math.max(from, state.shown)));
  if (line.length > 0) parts.push(echoOf(line));
  parts.push(echoOf([state.typed]), SIGNAL_ECHO[state.status] || '');
  const last = parts.filter((part) => part.length > 0).pop();
  const ended = last === undefined || (typeof last === 'string' ? last.endsWith('\n')
                                                                 : last[last.length - 1] === NEWLINE);
  if (!ended) parts.push('\n');  // a text file's last line ends
  return parts;
}

// A line read (its parts) as the terminal echoes it: the controls it holds as ^X, but a
// tab, and the newline that ends it.
function echoOf(parts) {
  const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  parts.reduce((at, part) => (bytes.set(part, at), at + part.length), 0);
  const text = new TextDecoder().decode(bytes);
  const ends = text.endsWith('\n'), body = ends ? text.slice(0, -1) : text;
  return body.replace(/[\0-\x08\x0a-\x1f\x7f]/g, (c) => '^' + String.fromCharCode(c.charCodeAt(0) ^ 0x40)) +
         (ends ? '\n' : '');
}

// The columns a line takes: a tab up to 8, a wide character 2 (some counted so are not).
function columnsOf(line) {
  let columns = 0;
  for (const c of line) columns = c === '\t' ? (columns >> 3 << 3) + 8 : columns + (c.codePointAt(0) >= 0x1100 ? 2 : 1);
  return columns;
}

// The text in replies, each but the first beginning at a prompt, with the columns of its
// diagram's widest line (0 without a diagram). Each is printed at a size of its own, so
// that a line of the diagram never wraps and one deep diagram leaves the rest of the
// session at its size; other lines (a long listing, a long line typed) wrap.
function repliesOf(text) {
  const replies = [];
  let start = 0, widest = 0, diagram = false;
  for (let line = 0; line < text.length;) {
    const next = text.indexOf('\n', line), end = next === -1 ? text.length : next;
    if (line > start && text.startsWith(PROMPT, line)) {
      replies.push({text: text.slice(start, line), columns: widest});
      start = line;
      widest = 0;
      diagram = false;
    }
    // A line has no more columns than 8 a character: shorter ones cannot be the widest.
    if (diagram && (end - line) * 8 > widest) widest = Math.max(widest, columnsOf(text.slice(line, end)));
    if (text.startsWith(HEADING, line)) diagram = true;
    line = end + 1;
  }
  if (start < text.length) replies.push({text: text.slice(start), columns: widest});
  return replies;
}

function replyElement({text, columns}) {
  const span = document.createElement('span');
  span.textContent = text;
  span.style.setProperty('--columns', String(Math.max(columns, 1)));
  return span;
}

const lengthOf = (parts) => parts.reduce((sum, part) => sum + part.length, 0);

// The drawing as it is, its view widened to the whole tree (measured where it is laid out,
// on the screen before printing or in print media, where it is hidden), and the path of
// the last insertion or query in words under it.
function addWholeDrawing(sheet, drawing, state) {
  const svg = drawing.querySelector('svg');
  if (!svg || svg.style.display === 'none' || !svg.querySelector('.node')) return;
  const copy = svg.cloneNode(true);
  copy.removeAttribute('style');
  copy.setAttribute('class', 'sheet-drawing');
  copy.setAttribute('aria-hidden', 'true');  // the page's own drawing is the one told,
  copy.removeAttribute('tabindex');          // and the one the keyboard pans
  const figure = document.createElement('figure'), path = shownOf(state).path;
  figure.className = 'sheet-figure';
  figure.appendChild(copy);
  if (path !== null) {
    const caption = document.createElement('figcaption');
    caption.textContent = path.words;
    figure.appendChild(caption);
  }
  sheet.appendChild(figure);
  let box = svg.getBBox();
  if (box.width === 0) box = copy.getBBox();
  copy.setAttribute('viewBox', [box.x - MARGIN, box.y - MARGIN, box.width + 2 * MARGIN,
                                box.height + 2 * MARGIN].join(' '));
}

// The text for paper; one too long for a string of the browser's is not printed.
function printedText(parts) {
  const size = lengthOf(parts);
  if (size > MAX_PRINTED) {
    return 'This session is ' + Math.round(size / 1e6) + ' MB of text, too long to print: ' +
           'Save session saves it whole.\n';
  }
  const decoder = new TextDecoder();
  return parts.map((part) => (typeof part === 'string' ? part : decoder.decode(part, {stream: true})))
              .join('') + decoder.decode();
}

// The sheet for paper: the session's text, each reply sized to its widest line, then the drawing.
function fillSheet(sheet, drawing, state, parts) {
  const pre = document.createElement('pre');
  pre.className = 'sheet-text';
  for (const reply of repliesOf(printedText(parts))) pre.appendChild(replyElement(reply));
  sheet.replaceChildren(pre);
  addWholeDrawing(sheet, drawing, state);
}

// Saves the session's text; one too large for a browser to save at once is saved as what
// the program read, from which the program itself makes the text again.
function saveSession(parts, state, status) {
  const size = lengthOf(parts);
  if (size <= MAX_SAVED) return download(new Blob(parts, {type: 'text/plain'}), FILE_NAME);
  download(new Blob(inputsOf(state), {type: 'text/plain'}), INPUT_FILE_NAME);
  status.say('The session is ' + Math.round(size / 1e6) + ' MB of text, more than a browser ' +
             'saves at once: saved what the program read, ' + INPUT_FILE_NAME + ' (bstree < ' +
             INPUT_FILE_NAME + ' gives the text).');
}

function create(session, {sheet, drawing, save, status, freeHeap}) {
  const parts = () => sessionParts(session.state, freeHeap) ?? [];
  const fill = () => fillSheet(sheet, drawing, session.state, parts());
  const empty = () => sheet.replaceChildren();
  // beforeprint comes with the print dialog; the media query's change with print
  // previews and emulated print media, which fire no beforeprint.
  window.addEventListener('beforeprint', fill);
  window.addEventListener('afterprint', empty);
  matchMedia('print').addEventListener('change', (query) => (query.matches ? fill() : empty()));
  save.addEventListener('click', () => saveSession(parts(), session.state, status));
}

export {create as createPaper};
