// The page's glue: runs the program (bstree.js, main.cpp built as WebAssembly) in the
// terminal. Keys go through the line discipline (terminal.js) to the program's standard
// input; its standard output goes to the record (window.bstree.output), the screen
// reader's log, the drawing, and the terminal (all of it but what would only scroll out
// of the terminal's buffer unseen; see "Output" below).
//
// window.bstree, for the curious, in the browser's console:
//   terminal  the xterm.js Terminal
//   output    a Uint8Array of what the program wrote to standard output; the last MiB
//             of it, or all of it when the page is opened as index.html?keep-output
//   status    the program's exit status once it has ended, null while it runs
//   reading   true while the program waits for input, none is ready, and the terminal
//             shows all that was written: the moment a person would type (the page's
//             tests and benchmark wait for it; nothing else on the page tells it)
// A fresh program starts them anew.
//
// index.html?free-heap=BYTES starts each program with only about that much of its heap
// free, to show what it does when memory runs out.
//
// The keys that are not Linux's (docs/clipboard-and-phones.md): Ctrl+C copies while text
// is selected, Ctrl+V, Shift+Insert and Ctrl+Shift+V paste, Ctrl+Shift+C copies, and Tab
// and Shift+Tab move to the page's other controls, as on any page.

import {Terminal} from '@xterm/xterm';
import {FitAddon} from '@xterm/addon-fit';
import createBstree from 'bstree-program';
import {createAnnouncer} from './announcer.js';
import {createDrawing} from './drawing.js';
import {createLinks} from './links.js';
import {LineDiscipline} from './line-discipline.js';
import {followLook} from './look.js';
import {createPaper} from './paper.js';
import {createSessionLink} from './session-link.js';
import {createTreeOutline} from './tree-outline.js';

const params = new URLSearchParams(location.search);
const keepWholeOutput = params.has('keep-output');
const freeHeap = /^\d+$/.test(params.get('free-heap') || '') ? Number(params.get('free-heap')) : null;
// How long the program runs at a time before the page has a turn; 0: after every write,
// as on a very slow machine.
const runMs = /^\d+$/.test(params.get('turn-ms') || '') ? Number(params.get('turn-ms')) : 8;

const OUTPUT_TAIL = 1 << 20;  // bytes of output kept without ?keep-output
const SCROLLBACK = 5000;      // lines: bounds the terminal's memory
const MAX_COLUMNS = 400;      // the terminal widens for longer lines up to this, then wraps

const NEWLINE = '\n'.charCodeAt(0), RETURN = '\r'.charCodeAt(0), BACKSPACE = '\b'.charCodeAt(0);
const ESCAPE = '\x1b'.charCodeAt(0), SPACE = ' '.charCodeAt(0), DELETE = 0x7f;
const KEY = { enter: '\r', erase: '\x7f', 'ctrl-c': '\x03', 'ctrl-d': '\x04' };

// Short enough to keep to one line beside the buttons at 1280 px (1's is the longest).
const STATUS_TEXT = {
  0: 'Ended at the end of input',
  1: 'Ended on an error (see above)',
  130: 'Interrupted (Ctrl-C)',
  131: 'Quit (Ctrl-\\)',
  134: 'A fault in the page',
};

// ---- The program's output, as it is kept at window.bstree.output ----

class OutputRecord {
  constructor(keepWhole) {
    this.keepWhole = keepWhole;
    this.clear();
  }
  clear() {
    this.bytes = new Uint8Array(64 << 10);
    this.length = 0;
  }
  append(chunk) {
    if (!this.keepWhole && chunk.length >= OUTPUT_TAIL) {
      this.bytes = chunk.slice(chunk.length - OUTPUT_TAIL);
      this.length = OUTPUT_TAIL;
      return;
    }
    if (this.length + chunk.length > this.bytes.length) this.makeRoom(chunk.length);
    this.bytes.set(chunk, this.length);
    this.length += chunk.length;
  }
  makeRoom(needed) {
    if (!this.keepWhole && this.length + needed > 2 * OUTPUT_TAIL) {
      const keep = OUTPUT_TAIL - needed;  // the newest bytes, and room for the chunk
      this.bytes.copyWithin(0, this.length - keep, this.length);
      this.length = keep;
    }
    let size = this.bytes.length;
    while (size < this.length + needed) size *= 2;
    if (size === this.bytes.length) return;
    const bigger = new Uint8Array(size);
    bigger.set(this.bytes.subarray(0, this.length));
    this.bytes = bigger;
  }
  view() {
    const start = this.keepWhole ? 0 : Math.max(0, this.length - OUTPUT_TAIL);
    return this.bytes.subarray(start, this.length);
  }
}

// ---- How wide the lines given to the terminal are ----

// Counts the columns of the line the terminal is on as it is given bytes: one for each
// printable character (a UTF-8 sequence is one), back one for a backspace, none for
// controls and escape sequences. `widest` is the most any line has reached, up to
// MAX_COLUMNS: past that nothing is counted. A line is counted byte by byte only where
// it has more bytes than `widest` (no line has more columns than bytes), so that tens of
// megabytes of diagram cost a search for each newline, not a look at each byte.
class LineWidths {
  constructor() {
    this.reset();
  }
  reset() {
    this.column = 0;
    this.widest = 0;
    this.inEscape = false;
  }
  take(bytes) {
    if (this.widest >= MAX_COLUMNS) return;
    if (this.inEscape || bytes.indexOf(ESCAPE) >= 0) return this.count(bytes);  // a newline may be in one
    let start = 0;
    for (let end = bytes.indexOf(NEWLINE); end >= 0; end = bytes.indexOf(NEWLINE, start)) {
      if (this.column + end - start > this.widest) this.count(bytes.subarray(start, end));
      this.column = 0;
      start = end + 1;
    }
    this.count(bytes.subarray(start));  // the line the terminal is left on
  }
  // The echo of typed keys moves the column too (Enter puts the answer on a line of its
  // own), but never widens: a typed line wraps as at any terminal.
  follow(echo) {
    if (this.widest >= MAX_COLUMNS) return;
    const widest = this.widest;
    this.count(echo);
    this.widest = widest;
  }
  count(bytes) {
    for (const byte of bytes) {
      if (this.inEscape) {
        this.inEscape = byte < 0x40 || byte > 0x7e || byte === 0x5b;  // to a CSI's final byte
      } else if (byte === NEWLINE || byte === RETURN) {
        this.column = 0;
      } else if (byte === BACKSPACE) {
        this.column = Math.max(0, this.column - 1);
      } else if (byte === ESCAPE) {
        this.inEscape = true;
      } else if (byte >= SPACE && byte !== DELETE && (byte & 0xc0) !== 0x80) {
        this.widest = Math.max(this.widest, ++this.column);
      }
    }
  }
}

// ---- The terminal, the drawing, and the page's state ----

const terminal = new Terminal({
  convertEol: true,  // the program writes "\n" alone, as a terminal's driver would mend
  scrollback: SCROLLBACK,
  cursorBlink: true,
  fontFamily: 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
  fontSize: 14,
});
const fitter = new FitAddon();
terminal.loadAddon(fitter);
followLook(terminal);

// The drawing of the tree (drawing.js). It reads the output as it comes; a fault of its
// own is reported in the console, and the program goes on.
const drawing = (() => {
  const guarded = (call) => {
    try {
      return call();
    } catch (e) {
      console.error('the drawing:', e);
      return null;
    }
  };
  const made = guarded(() => createDrawing(document.getElementById('drawing')));
  return {
    write: (bytes) => made && guarded(() => made.write(bytes)),
    reset: () => made && guarded(() => made.reset()),
    point: (node) => made && guarded(() => made.point(node)),
  };
})();

const output = new OutputRecord(keepWholeOutput);
// What a screen reader hears (announcer.js), the drawing told node by node
// (tree-outline.js), and the session printed and saved (paper.js).
const announcer = createAnnouncer(document.getElementById('answers'));
createTreeOutline(document.getElementById('tree-outline'),
                         document.getElementById('drawing'), drawing.point,
                         () => terminal.focus());
createPaper({terminal, sheet: document.getElementById('sheet'),
                    drawingElement: document.getElementById('drawing'),
                    saveButton: document.getElementById('save-session')});
// Of the lines this program has written; the echo of a typed line wraps as at any
// terminal, and the terminal keeps its width while the line is typed.
const widths = new LineWidths();
const page = {
  terminal,
  get output() {
    return output.view();
  },
  status: null,
  reading: false,
  // Calls listener(bytes) with each piece of the program's standard output as it comes;
  // returns {dispose()}, as xterm.js's events do.
  onOutput(listener) {
    outputListeners.add(listener);
    return {dispose: () => outputListeners.delete(listener)};
  },
};
const outputListeners = new Set();
window.bstree = page;

let current = null;   // the run now on the page (see start())
let compiled = null;  // the program's WebAssembly.Module, a promise, compiled once a page
let pasting = false;  // the terminal's next data is a paste

const elements = {
  terminal: document.getElementById('terminal'),
  status: document.getElementById('status'),
  restart: document.getElementById('restart'),
  keys: document.getElementById('keys'),
};

const discipline = new LineDiscipline({
  echo: (bytes) => {
    if (!current || current.ended) return;
    widths.follow(bytes);
    current.echoes.add(bytes);
    enqueue(current, bytes);
    if (inputComing(current)) current.heldEcho = current.queued;
  },
  column: () => terminal.buffer.active.cursorX,
  columns: () => terminal.cols,
  signal: (status, echo) => {
    if (current) end(current, status, echo);
  },
});
discipline.onReady = () => queueMicrotask(giveInput);
// The lines of a session link (session-link.js), typed at the first prompt.
const typeLink = createSessionLink(terminal, discipline, elements.status);

// Runs a function in a task of its own, soon (setTimeout would wait 4 ms at times).
const soonQueue = [];
const soonChannel = new MessageChannel();
soonChannel.port1.onmessage = () => soonQueue.shift()();
const soon = (fn) => {
  soonQueue.push(fn);
  soonChannel.port2.postMessage(0);
};

// ---- Keys and text, from a keyboard, the clipboard, a soft keyboard, the buttons ----

// What the terminal's data does: the line discipline takes it while the program runs.
// After the end, Enter starts a fresh program and a paste starts one and goes to it;
// while the ended program's output is still being shown, they wait for that.
function typed(text) {
  const wasPaste = pasting;
  pasting = false;
  if (current && !current.ended) return discipline.type(text);
  if (!current || !(wasPaste || /[\r\n]/.test(text))) return;
  current.next = (current.next || '') + (wasPaste ? text : '');
  current.restart = true;
  if (page.status !== null) restartAfter(current);
}

function restartAfter(me) {
  start();
  if (me.next) discipline.type(me.next);
}

// The keys a browser's terminal gives other meanings: false where xterm.js is to leave
// the key to the browser (a paste, a move of the focus) or the page has done its work.
function keyHandler(event) {
  const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
  const cmd = event.metaKey && !event.ctrlKey && !event.altKey;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) return false;
  const paste = ((ctrl || cmd) && key === 'v') || (event.shiftKey && key === 'Insert' && !event.ctrlKey);
  if (paste) return false;  // the browser's own paste follows, and xterm.js takes it
  const copy = (ctrl && key === 'c' && (event.shiftKey || terminal.hasSelection())) ||
    (cmd && key === 'c') || (event.ctrlKey && !event.shiftKey && key === 'Insert');
  if (!copy) return true;
  event.preventDefault();  // Ctrl+Shift+C would open the developer tools
  if (event.type === 'keydown') copySelection();
  return false;
}

// Copies the selection and clears it, so that the next Ctrl+C interrupts. The copy event
// that the browser's copy command makes works in every engine, the asynchronous
// clipboard where that command is refused.
function copySelection() {
  const text = terminal.getSelection();
  if (!text) return;
  terminal.clearSelection();
  const put = (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  };
  document.addEventListener('copy', put, true);
  const copied = document.execCommand('copy');
  document.removeEventListener('copy', put, true);
  if (!copied && navigator.clipboard) navigator.clipboard.writeText(text).catch((e) => console.warn(e));
}

// What a soft keyboard sends as editing, not as key events, and xterm.js leaves: Enter
// as a line break, Backspace as a deletion (which xterm.js sees only where its text
// field has something to delete). Its text, and an IME's, xterm.js takes itself.
const SOFT_KEYS = { insertLineBreak: KEY.enter, insertParagraph: KEY.enter, deleteContentBackward: KEY.erase };
let keyDown = null;  // the key held down, as a soft keyboard sends it (229) or another

function softInput(event) {
  const key = SOFT_KEYS[event.inputType];
  if (!key) return;
  const field = event.target;
  const handledByTerminal = keyDown !== null &&
    (keyDown !== 229 || key !== KEY.erase || field.value !== '');
  if (handledByTerminal) return;
  event.preventDefault();
  terminal.input(key, true);
}

function listenForKeys() {
  terminal.attachCustomKeyEventHandler(keyHandler);
  terminal.onData(typed);
  const field = terminal.textarea;
  field.addEventListener('keydown', (event) => { keyDown = event.keyCode; }, true);
  field.addEventListener('keyup', () => { keyDown = null; }, true);
  field.addEventListener('blur', () => { keyDown = null; });  // its keyup goes elsewhere
  field.addEventListener('beforeinput', softInput);
  // A paste from the context menu or a middle click is a paste too.
  elements.terminal.addEventListener('paste', () => {
    pasting = true;
    queueMicrotask(() => { pasting = false; });
  }, true);
  elements.keys.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button) return;
    terminal.input(KEY[button.dataset.key], true);
    terminal.focus();
  });
  elements.restart.addEventListener('click', () => {
    start();
    terminal.focus();
  });
}

// ---- One run of the program ----

// Runs fn (which starts or resumes the program) until the program waits or ends; then
// the terminal is given what it wrote (pump).
function run(me, fn) {
  if (me.ended) return;
  me.yieldAt = performance.now() + runMs;
  me.running = true;
  try {
    fn();
  } catch (e) {
    if (e !== 'unwind' && !(e && e.name === 'ExitStatus')) fault(me, e);  // else it ended
  }
  me.running = false;
  pump(me);
}

function fault(me, error) {
  console.error(error);
  if (me.ended) return;
  enqueue(me, discipline.encoder.encode('\nbstree: ' + error + '\n'));
  end(me, 134);
}

// A read the program is waiting on gets the next chunk that is ready.
function giveInput() {
  const me = current;
  if (!me || me.ended || !me.waitingRead) return;
  const chunk = discipline.take(me.waitingRead.room);
  if (!chunk) return;
  const deliver = me.waitingRead.deliver;
  me.waitingRead = null;
  page.reading = false;
  me.glimpseAt = performance.now() + GLIMPSE_MS;  // the task that takes a paste is long already
  run(me, () => deliver(chunk));
}

// The program has ended: an interrupt (Ctrl-C) also drops the output not yet shown, as
// a terminal's driver does, but not the echo of keys typed, which Linux's terminal
// shows at once; then it shows its own echo (^C). The status is kept, and shown, once
// the terminal shows all.
function end(me, status, interruptEcho = null) {
  if (me.ended) return;
  publishGathered(me);
  me.ended = true;
  me.status = status;
  me.waitingRead = me.waitingWrite = null;
  page.reading = false;
  discipline.discard();
  if (interruptEcho) {
    chunks.giveBack(me.queue.filter((chunk) => !me.echoes.has(chunk)));
    me.queue = me.queue.filter((chunk) => me.echoes.has(chunk));
    me.queued = me.queue.reduce((sum, chunk) => sum + chunk.length, 0);
    me.heldEcho = 0;
    enqueue(me, interruptEcho);
  }
  whenShown(me);
}

// ---- Output, from the program to the terminal ----
//
// 1. gather: the program's writes (one per line) are gathered into a chunk of CHUNK bytes;
// 2. publish: a full chunk, and what is gathered whenever the program waits, goes to the
//    record (window.bstree.output), the announcer, the drawing and the terminal's queue;
// 3. trim: what the queue holds beyond the terminal's whole buffer (scrollback and
//    screen) would only scroll out of it unseen: it is dropped before the terminal
//    spends time on it, when the queue grows past TRIM_AT and before a wait is shown;
// 4. pump: between turns of the program, never during one, the terminal is given the
//    front of the queue, and the next part when it calls back that it has taken the last
//    (xterm.js's flow control). While the program goes on, the part is a glimpse of at
//    most GLIMPSE bytes and GLIMPSE_LINES lines (each new line of the terminal's buffer
//    costs it most), one each GLIMPSE_MS at most (the first that long after the
//    program was given input), so that the program keeps most of the time and the
//    terminal draws a few frames, not one for each turn; once it waits or has ended,
//    all of the queue goes at once, up to SLICE bytes, so that an insertion's reply is
//    drawn in one frame. The echo of a line typed for a waiting read is held until the
//    program has had its turn (inputComing), to go with the reply. The program waits
//    while more than BACKLOG bytes are queued, until a quarter remain;
// 5. whenShown: all is on the terminal: the program is reading, or its end is told.
// Standard error and the line discipline's echo are not gathered: they join the queue at
// once (standard error after what was gathered before it), and neither reaches the drawing.
const CHUNK = 64 << 10;       // bytes gathered before they go on
const GLIMPSE = CHUNK / 2;
const GLIMPSE_LINES = 500;
const GLIMPSE_MS = 100;
const SLICE = 16 * CHUNK;     // a task of a few tens of milliseconds for the terminal
const BACKLOG = 16 << 20;
const TRIM_AT = BACKLOG / 8;

// The chunks that have left the queue, to gather into again: a paste gathers a thousand,
// and a fresh array costs the browser more than the copy into it. Only the queue keeps
// a chunk (the record, the announcer and the drawing copy what they keep).
const chunks = {
  spare: [],
  ours: new WeakSet(),  // the arrays of the chunks made here
  take() {
    if (this.spare.length > 0) return this.spare.pop();
    const chunk = new Uint8Array(CHUNK);
    this.ours.add(chunk.buffer);
    return chunk;
  },
  giveBack(list) {
    for (const bytes of list) {
      if (this.ours.has(bytes.buffer)) this.spare.push(new Uint8Array(bytes.buffer));
    }
  },
};

function gather(me, bytes) {
  if (me.gathered + bytes.length > CHUNK) publishGathered(me);
  if (bytes.length > CHUNK) return publish(me, bytes.slice());
  me.chunk.set(bytes, me.gathered);
  me.gathered += bytes.length;
}

function publishGathered(me) {
  if (me.gathered === 0) return;
  const chunk = me.chunk.subarray(0, me.gathered);
  me.chunk = chunks.take();
  me.gathered = 0;
  publish(me, chunk);
}

function publish(me, chunk) {
  output.append(chunk);
  widths.take(chunk);
  announcer.write(chunk);
  drawing.write(chunk);
  for (const listener of outputListeners) listener(chunk);
  enqueue(me, chunk);
}

function enqueue(me, bytes) {
  me.queue.push(bytes);
  me.queued += bytes.length;
  page.reading = false;
  if (me.queued > TRIM_AT) trim(me);
  pump(me);
}

// Drops what comes before the last (scrollback + rows + 1) newlines of the queue,
// keeping that newline itself, so that the line the terminal is on still ends.
function trim(me) {
  let lines = terminal.options.scrollback + terminal.rows + 1;
  for (let i = me.queue.length - 1; i >= 0; i--) {
    const chunk = me.queue[i];
    let at = chunk.length;
    while (at > 0 && (at = chunk.lastIndexOf(NEWLINE, at - 1)) >= 0) {
      if (--lines === 0) {
        const dropped = me.queue.splice(0, i);
        me.queue[0] = rest(me, chunk, at);
        me.queued -= dropped.reduce((sum, c) => sum + c.length, 0) + at;
        chunks.giveBack(dropped);
        if (i > 0 || at > 0) me.heldEcho = 0;
        return;
      }
      if (at === 0) break;
    }
  }
}

function pump(me) {
  if (me.inTerminal || me.running || me.queued === 0 || current !== me || inputComing(me)) return;
  const goesOn = !me.ended && !me.waitingRead && !me.waitingWrite;
  if (goesOn && performance.now() < me.glimpseAt) return;  // the end of a turn pumps again
  if (goesOn) me.glimpseAt = performance.now() + GLIMPSE_MS;
  if (!goesOn && me.queued > GLIMPSE) trim(me);
  // Wider lines have come: the terminal widens before it is given them, but after a held
  // echo, alone (xterm.js would reflow the typed line the cursor is still on).
  const widen = widths.widest > terminal.cols && terminal.cols < MAX_COLUMNS;
  const echoFirst = widen && me.heldEcho > 0;
  const slice = echoFirst ? takeSlice(me, me.heldEcho, Infinity)
    : goesOn ? takeSlice(me, GLIMPSE, GLIMPSE_LINES) : takeSlice(me, SLICE, Infinity);
  if (widen && !echoFirst) fitTerminal();
  me.inTerminal = true;
  terminal.write(slice, () => {
    me.inTerminal = false;
    if (me.waitingWrite && me.queued <= BACKLOG / 4) {
      const resume = me.waitingWrite;
      me.waitingWrite = null;
      soon(() => run(me, resume));
    }
    if (me.queued > 0) soon(() => pump(me));
    else whenShown(me);
  });
}

// A line was typed for the read the program waits on, and giveInput is about to run it:
// the line's echo waits to go with the reply, so that xterm.js writes both at once (it
// does so for the first write after a key; a later one waits for a timer and a frame).
function inputComing(me) {
  return me.waitingRead !== null && discipline.ready.length > 0;
}

// What is left in the queue of a chunk from byte `from` on: still echo, if it was.
function rest(me, chunk, from) {
  const left = chunk.subarray(from);
  if (me.echoes.has(chunk)) me.echoes.add(left);
  return left;
}

// The front of the queue, up to `size` bytes and `lines` newlines, copied into the
// run's one slice array (the terminal has one slice at a time).
function takeSlice(me, size, lines) {
  const taken = [];
  let length = 0;
  while (me.queue.length > 0 && length < size && lines > 0) {
    const chunk = me.queue[0];
    let end = Math.min(chunk.length, size - length);
    for (let at = lines < Infinity ? chunk.indexOf(NEWLINE) : -1; at >= 0 && at < end;
         at = chunk.indexOf(NEWLINE, at + 1)) {
      if (--lines === 0) end = at + 1;
    }
    if (end === chunk.length) me.queue.shift();
    else me.queue[0] = rest(me, chunk, end);
    if (me.slice.length < length + end) me.slice = grown(me.slice, length, length + end);
    me.slice.set(chunk.subarray(0, end), length);
    length += end;
    if (end === chunk.length) taken.push(chunk);
  }
  me.queued -= length;
  me.heldEcho = 0;
  chunks.giveBack(taken);
  return me.slice.subarray(0, length);
}

// A copy of bytes[0, length) in an array of at least `size` bytes.
function grown(bytes, length, size) {
  const bigger = new Uint8Array(Math.max(size, 2 * bytes.length));
  bigger.set(bytes.subarray(0, length));
  return bigger;
}

function whenShown(me) {
  if (me.queued > 0 || me.inTerminal || current !== me) return;
  if (me.waitingRead) page.reading = true;
  if (me.waitingRead || me.ended) announcer.flush();
  if (me.waitingRead) typeLink();
  if (!me.ended || page.status !== null) return;
  page.status = me.status;
  showEnded(me.status);
  if (me.restart) restartAfter(me);
}

function showEnded(status) {
  elements.status.textContent = (STATUS_TEXT[status] || 'Ended') + ': exit status ' + status + '.';
  elements.keys.hidden = true;
  elements.restart.hidden = false;
}

// What the program's streams do (web/wasm/io.js, pre.js and post.js); set on the module before it starts.
function streams(me) {
  return {
    bstreeCompile: (binary) => compiled || (compiled = WebAssembly.compile(binary())),
    bstreeTakeInput: (room) => discipline.take(room),
    bstreeAwaitInput(room, deliver) {
      if (me.ended) return;
      publishGathered(me);
      me.waitingRead = { room, deliver };
      whenShown(me);
    },
    bstreeWrite(fd, bytes) {
      if (me.ended) return;
      if (fd === 1) return gather(me, bytes);
      publishGathered(me);  // what came before it first
      announcer.write(bytes);
      widths.take(bytes);
      enqueue(me, bytes.slice());
    },
    // Asked after every write: the clock is read at every 32nd.
    bstreeMustWait: () => me.queued > BACKLOG ||
      runMs === 0 || ((++me.writes & 31) === 0 && performance.now() > me.yieldAt),
    bstreeAwaitTerminal(resume) {
      if (me.ended) return;
      publishGathered(me);
      if (me.queued > BACKLOG) me.waitingWrite = resume;  // until the terminal catches up
      else soon(() => run(me, resume));                  // after the page has had a turn
    },
    bstreeExit: (status) => end(me, status),
    bstreeOutOfMemory() {
      publishGathered(me);
      enqueue(me, discipline.encoder.encode('bstree: out of memory\n'));
      end(me, 1);
    },
    onAbort: () => end(me, 134),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
}

// Leaves only about `bytes` of the heap free, and the heap unable to grow. The heap
// grows to hold those bytes first; more than it can ever hold leaves it as it is.
function leaveFree(module, bytes) {
  const spare = bytes < 2 ** 31 ? module._malloc(bytes) : 0;  // malloc takes 32 bits
  if (!spare && bytes > 0) return;
  module.bstreeHeapFixed = true;
  for (let size = 1 << 20; size >= 8; size >>= 1) {
    while (module._malloc(size)) {}
  }
  if (spare) module._free(spare);
}

function start() {
  const me = {
    ended: false,
    status: null,
    waitingRead: null,   // the read the program waits on: { room, deliver }
    waitingWrite: null,  // how to resume a program that waits for the terminal
    yieldAt: 0,          // when the program is to let the page run
    writes: 0,           // the program's writes so far
    chunk: chunks.take(),
    slice: new Uint8Array(CHUNK),  // what the terminal is given: see takeSlice
    gathered: 0,         // bytes of output in chunk
    queue: [],           // chunks for the terminal, oldest first
    queued: 0,           // bytes in queue
    echoes: new WeakSet(),  // its chunks that are the echo of typed keys
    heldEcho: 0,         // bytes at its front up to a held echo's end (inputComing)
    running: false,      // in a turn of the program
    glimpseAt: 0,        // when the terminal may next be given a glimpse of a run
    inTerminal: false,   // a slice is with the terminal
    restart: false,      // after the end: a fresh program is to start once all is shown
    next: '',            // and is to be given this text
  };
  current = me;
  discipline.reset();
  terminal.reset();
  output.clear();
  announcer.reset();
  widths.reset();
  page.status = null;
  page.reading = false;
  drawing.reset();
  elements.status.textContent = 'Running.';
  elements.restart.hidden = true;
  elements.keys.hidden = false;
  if (terminal.element) fitTerminal();
  createBstree(streams(me)).then((module) => {
    if (current !== me) return;
    if (freeHeap !== null) leaveFree(module, freeHeap);
    run(me, () => module.callMain([]));
  }, (error) => {
    elements.status.textContent = 'The program could not be loaded: ' + error;
  });
}

// ---- The terminal's size ----

// As many rows as the window holds, and as many columns, or more for the longest line
// the program has given (up to MAX_COLUMNS): then the terminal scrolls sideways, and a
// line of the diagram never wraps, on a phone either. Where the sideways scroll bar takes
// room of its own (not an overlay), a row is left for it.
function fitTerminal() {
  const proposed = fitter.proposeDimensions();
  if (!proposed || isNaN(proposed.cols) || isNaN(proposed.rows)) return;
  const cols = Math.max(proposed.cols, Math.min(widths.widest, MAX_COLUMNS));
  const box = elements.terminal;
  const barTakesRoom = cols > proposed.cols && box.offsetHeight > box.clientHeight;
  const rows = Math.max(1, proposed.rows - (barTakesRoom ? 1 : 0));
  if (cols !== terminal.cols || rows !== terminal.rows) terminal.resize(cols, rows);
  if (cols === proposed.cols) box.scrollLeft = 0;
}

start();  // first, so that the program compiles while the terminal is laid out
terminal.open(elements.terminal);
listenForKeys();
fitTerminal();
createLinks(terminal, drawing, document.getElementById('drawing'));
new ResizeObserver(fitTerminal).observe(elements.terminal);
terminal.focus();
// The drawing is used with the mouse: keys typed after a click on it or on its buttons
// still go to the program (and Enter does not press the button again). A button pressed
// from the keyboard (a click of detail 0) keeps the focus; the page does not scroll.
document.getElementById('drawing').addEventListener('click', (event) => {
  if (event.detail > 0) terminal.textarea.focus({ preventScroll: true });
});
