// The program's output on its way to the terminal, with the echo of typed keys.
//
//   const feed = new TerminalFeed(terminal, {published, shown, behind, caughtUp, widened});
//   feed.output(bytes);  // the program's standard output (a view: copied here)
//   feed.written         // how many bytes of it and of standard error have come
//   feed.error(bytes);   // its standard error, and the page's own messages
//   feed.echo(bytes);    // the line discipline's echo of typed keys
//   feed.pause();        // the program waits or yields: what it wrote goes on
//   feed.interrupt(echo);  // the output not yet shown is dropped, then the echo shown
//   feed.mark(offset, marked);  // marked(true) when the terminal has been given what was
//                               // written before `offset` and nothing after it; false when
//                               // it never will be (passed unseen, dropped)
//   feed.reset();        // a fresh program
//
// 1. gather: the program's writes (one per line) are gathered into a chunk of CHUNK bytes;
// 2. publish: a full chunk, and what is gathered whenever the program pauses, joins the
//    queue for the terminal;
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
// 5. caughtUp: all is on the terminal (behind: it is not, from the moment more comes).
// Standard output joins the queue through published(chunk); it leaves it, with standard
// error, through shown(bytes, 'output' or 'error'), in order, whether the terminal is
// given it or it is trimmed (it would have scrolled out unseen): what an interrupt drops
// never is, so that what is read from the output is what the terminal shows.
//
// The terminal widens for lines longer than it is, up to MAX_COLUMNS (widened()).

import {soon} from './soon.js';

const CHUNK = 64 << 10;       // bytes gathered before they go on
const GLIMPSE = CHUNK / 2;
const GLIMPSE_LINES = 500;
const GLIMPSE_MS = 100;
const SLICE = 16 * CHUNK;     // a task of a few tens of milliseconds for the terminal
const BACKLOG = 16 << 20;
const TRIM_AT = BACKLOG / 8;
export const MAX_COLUMNS = 400;

const NEWLINE = '\n'.charCodeAt(0), RETURN = '\r'.charCodeAt(0), BACKSPACE = '\b'.charCodeAt(0);
const ESCAPE = '\x1b'.charCodeAt(0), SPACE = ' '.charCodeAt(0), DELETE = 0x7f;

const OUTPUT = 'output', ECHO = 'echo', ERROR = 'error';  // what a chunk of the queue is

export class TerminalFeed {
  constructor(terminal, {published, shown, behind, caughtUp, widened}) {
    this.terminal = terminal;
    this.published = published;
    this.shown = shown;
    this.behind = behind;
    this.caughtUp = caughtUp;
    this.widened = widened;
    this.chunks = new ChunkPool();
    this.widths = new LineWidths();
    this.program = null;
    this.reset(null);
  }

  // A fresh program: run is its ProgramRun; inputComing() whether a line typed for its
  // waiting read is about to go to it.
  reset(run, inputComing = () => false) {
    this.program = run;
    this.inputComing = () => run !== null && run.waitingRead !== null && inputComing();
    this.chunk = this.chunks.take();
    this.slice = new Uint8Array(CHUNK);  // what the terminal is given: see takeSlice
    this.gathered = 0;     // bytes of output in chunk
    this.written = 0;      // bytes the program has written, standard error too
    this.queue = [];       // chunks for the terminal, oldest first
    this.passed = [];      // parts trimmed from its front, not yet passed (trim)
    this.passedChunks = [];  // and the whole chunks among them, to use again then
    this.kinds = new WeakMap();  // each chunk's kind: OUTPUT, ECHO or ERROR
    this.left = 0;         // bytes of output and error that have left the queue
    this.marks = new MarkQueue();  // marks not yet reached, by offset: {offset, marked}
    this.sliceMarks = [];  // those reached in the slice being taken: {at, marked}
    this.queued = 0;       // bytes in queue
    this.heldEcho = 0;     // bytes at its front up to a held echo's end (inputComing)
    this.glimpseAt = 0;    // when the terminal may next be given a glimpse of a run
    this.inTerminal = false;  // a slice is with the terminal
    this.widths.reset();
  }

  get backlogged() {
    return this.queued > BACKLOG;
  }

  get widest() {
    return this.widths.widest;
  }

  output(bytes) {
    this.written += bytes.length;
    if (this.gathered + bytes.length > CHUNK) this.publishGathered();
    if (bytes.length > CHUNK) return this.publish(bytes.slice());
    this.chunk.set(bytes, this.gathered);
    this.gathered += bytes.length;
  }

  error(bytes) {
    this.written += bytes.length;
    this.publishGathered();  // what came before it first
    this.widths.take(bytes);
    this.enqueue(bytes.slice(), ERROR);
  }

  // The echo of a line typed for the waiting read is held to go with the reply.
  echo(bytes) {
    this.widths.follow(bytes);
    this.enqueue(bytes, ECHO);
    if (this.inputComing()) this.heldEcho = this.queued;
  }

  pause() {
    this.publishGathered();
    this.pump();
    this.whenCaughtUp();
  }

  // The input given to a waiting read: the terminal's glimpses wait, as the task that
  // takes a paste is long already.
  inputGiven() {
    this.glimpseAt = performance.now() + GLIMPSE_MS;
  }

  // The program has ended: what it wrote goes on. An interrupt drops the output not yet
  // shown, as a terminal's driver does, but not the echo of keys typed, which Linux's
  // terminal shows at once; then its own echo (^C).
  ended(interruptEcho = null) {
    this.publishGathered();
    if (interruptEcho) {
      const dropped = this.queue.filter((chunk) => this.kinds.get(chunk) !== ECHO);
      this.chunks.giveBack(dropped.concat(this.passedChunks));
      this.passed = [];
      this.passedChunks = [];
      this.queue = this.queue.filter((chunk) => this.kinds.get(chunk) === ECHO);
      this.queued = this.queue.reduce((sum, chunk) => sum + chunk.length, 0);
      this.heldEcho = 0;
      this.settleMarks(Infinity, false);
      this.enqueue(interruptEcho, ECHO);
    }
    this.whenCaughtUp();
  }

  publishGathered() {
    if (this.gathered === 0) return;
    const chunk = this.chunk.subarray(0, this.gathered);
    this.chunk = this.chunks.take();
    this.gathered = 0;
    this.publish(chunk);
  }

  publish(chunk) {
    this.published(chunk);
    this.widths.take(chunk);
    this.enqueue(chunk, OUTPUT);
  }

  enqueue(bytes, kind) {
    this.kinds.set(bytes, kind);
    this.queue.push(bytes);
    this.queued += bytes.length;
    this.behind();
    if (this.queued > TRIM_AT) this.trim();
    this.pump();
  }

  // Drops what comes before the last (scrollback + rows + 1) newlines of the queue,
  // keeping that newline itself, so that the line the terminal is on still ends. What is
  // dropped has passed unseen once the terminal is given what follows it (passedBy).
  trim() {
    let lines = this.terminal.options.scrollback + this.terminal.rows + 1;
    for (let i = this.queue.length - 1; i >= 0; i--) {
      const chunk = this.queue[i];
      let at = chunk.length;
      while (at > 0 && (at = chunk.lastIndexOf(NEWLINE, at - 1)) >= 0) {
        if (--lines === 0) {
          const dropped = this.queue.splice(0, i);
          this.passed.push(...dropped, this.part(chunk, 0, at));
          this.passedChunks.push(...dropped);
          this.queue[0] = this.rest(chunk, at);
          this.queued -= dropped.reduce((sum, c) => sum + c.length, 0) + at;
          if (i > 0 || at > 0) this.heldEcho = 0;
          return;
        }
        if (at === 0) break;
      }
    }
  }

  // Part of a chunk of the queue leaves it, shown or passed.
  leaving(bytes, chunk = bytes) {
    const kind = this.kinds.get(chunk);
    if (bytes.length === 0 || kind === ECHO) return;
    this.left += bytes.length;
    this.shown(bytes, kind);
  }

  // The terminal is given what follows the parts trimmed: they have passed, and the
  // marks within them with them.
  passedBy() {
    for (const bytes of this.passed) {
      if (this.kinds.get(bytes) !== ECHO) this.settleMarks(this.left + bytes.length - 1, false);
      this.leaving(bytes);
    }
    this.chunks.giveBack(this.passedChunks);
    this.passed = [];
    this.passedChunks = [];
  }

  // bytes[from, to) of a chunk of the queue, of its kind.
  part(chunk, from, to) {
    const bytes = chunk.subarray(from, to);
    this.kinds.set(bytes, this.kinds.get(chunk));
    return bytes;
  }

  mark(offset, marked) {
    if (offset > this.left) return void this.marks.add({offset, marked});
    if (offset < this.left) return void marked(false);
    if (!this.inTerminal) return void marked(true);
    const program = this.program;
    this.terminal.write(NOTHING, () => program === this.program && marked(true));
  }

  // Tells the marks up to `offset` (or all of them) what became of them.
  settleMarks(offset, reached) {
    while (this.marks.first && this.marks.first.offset <= offset) this.marks.take().marked(reached);
  }

  // The marks reached at byte `at` of the slice being taken.
  marksReached(at) {
    while (this.marks.first && this.marks.first.offset <= this.left) {
      this.sliceMarks.push({at, marked: this.marks.take().marked});
    }
  }

  // The slice to the terminal, cut where marks are reached: each is told once the
  // terminal has taken what comes before it.
  write(slice, done) {
    const run = this.program;
    let from = 0;
    for (const {at, marked} of this.sliceMarks) {
      if (at > from) this.terminal.write(slice.subarray(from, at));
      from = at;
      this.terminal.write(NOTHING, () => run === this.program && marked(true));
    }
    this.sliceMarks = [];
    this.terminal.write(slice.subarray(from), done);
  }

  pump() {
    const run = this.program;
    if (this.inTerminal || run === null || run.running || this.queued === 0 || this.inputComing()) return;
    const goesOn = !run.ended && !run.waitingRead && !run.waitingWrite;
    if (goesOn && performance.now() < this.glimpseAt) return;  // the end of a turn pumps again
    if (goesOn) this.glimpseAt = performance.now() + GLIMPSE_MS;
    if (!goesOn && this.queued > GLIMPSE) this.trim();
    // Wider lines have come: the terminal widens before it is given them, but after a held
    // echo, alone (xterm.js would reflow the typed line the cursor is still on).
    const widen = this.widths.widest > this.terminal.cols && this.terminal.cols < MAX_COLUMNS;
    const echoFirst = widen && this.heldEcho > 0;
    const slice = echoFirst ? this.takeSlice(this.heldEcho, Infinity)
      : goesOn ? this.takeSlice(GLIMPSE, GLIMPSE_LINES) : this.takeSlice(SLICE, Infinity);
    if (widen && !echoFirst) this.widened();
    this.inTerminal = true;
    this.write(slice, () => {
      if (run !== this.program) return;
      this.inTerminal = false;
      if (run.waitingWrite && this.queued <= BACKLOG / 4) run.resume();
      if (this.queued > 0) soon(() => this.pump());
      else this.whenCaughtUp();
    });
  }

  // What is left in the queue of a chunk from byte `from` on, of the same kind.
  rest(chunk, from) {
    return this.part(chunk, from, chunk.length);
  }

  // The front of the queue, up to `size` bytes and `lines` newlines, copied into the
  // one slice array (the terminal has one slice at a time).
  takeSlice(size, lines) {
    this.passedBy();
    const taken = [];
    let length = 0;
    while (this.queue.length > 0 && length < size && lines > 0) {
      const chunk = this.queue[0], kind = this.kinds.get(chunk);
      this.marksReached(length);
      let end = Math.min(chunk.length, size - length);
      if (kind !== ECHO && this.marks.first) end = Math.min(end, this.marks.first.offset - this.left);
      for (let at = lines < Infinity ? chunk.indexOf(NEWLINE) : -1; at >= 0 && at < end;
           at = chunk.indexOf(NEWLINE, at + 1)) {
        if (--lines === 0) end = at + 1;
      }
      if (end === chunk.length) this.queue.shift();
      else this.queue[0] = this.rest(chunk, end);
      if (this.slice.length < length + end) this.slice = grown(this.slice, length, length + end);
      this.slice.set(chunk.subarray(0, end), length);
      this.leaving(chunk.subarray(0, end), chunk);
      length += end;
      if (end === chunk.length) taken.push(chunk);
    }
    this.marksReached(length);
    this.queued -= length;
    this.heldEcho = 0;
    this.chunks.giveBack(taken);
    return this.slice.subarray(0, length);
  }

  whenCaughtUp() {
    if (this.queued > 0 || this.inTerminal) return;
    this.caughtUp();
  }
}

const NOTHING = new Uint8Array(0);

// Marks in order of offset, taken from the front: a paste of many lines queues a mark for
// each, so the front moves by an index, not by a shift of the whole array.
class MarkQueue {
  constructor() {
    this.items = [];
    this.head = 0;
  }

  get first() {
    return this.head < this.items.length ? this.items[this.head] : null;
  }

  // Marks come in order of offset, but for a few.
  add(mark) {
    let at = this.items.length;
    while (at > this.head && this.items[at - 1].offset > mark.offset) at--;
    this.items.splice(at, 0, mark);
  }

  take() {
    const mark = this.items[this.head++];
    if (this.head > 1024 && 2 * this.head > this.items.length) {
      this.items = this.items.slice(this.head);
      this.head = 0;
    }
    return mark;
  }
}

// A copy of bytes[0, length) in an array of at least `size` bytes.
function grown(bytes, length, size) {
  const bigger = new Uint8Array(Math.max(size, 2 * bytes.length));
  bigger.set(bytes.subarray(0, length));
  return bigger;
}

// The chunks that have left the queue, to gather into again: a paste gathers a thousand,
// and a fresh array costs the browser more than the copy into it. Only the queue keeps
// a chunk (what reads the output copies what it keeps).
class ChunkPool {
  constructor() {
    this.spare = [];
    this.ours = new WeakSet();  // the arrays of the chunks made here
  }

  take() {
    if (this.spare.length > 0) return this.spare.pop();
    const chunk = new Uint8Array(CHUNK);
    this.ours.add(chunk.buffer);
    return chunk;
  }

  giveBack(list) {
    for (const bytes of list) {
      if (this.ours.has(bytes.buffer)) this.spare.push(new Uint8Array(bytes.buffer));
    }
  }
}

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
