// The line discipline of the page's terminal: typed keys are echoed and collected into a
// line, which the program gets only when it is ended by Enter or Ctrl-D, as in a Linux
// terminal's canonical mode (with IUTF8); the line is edited as in a shell. Keys arrive as
// the text xterm.js makes of them, the editing keys as escape sequences. (docs/keys.md
// says where a key differs from Linux's terminal, and why.)
//
//   Enter              the line and a newline go to the program, wherever the cursor is
//   Ctrl-D             what is typed goes as it is; on an empty line, the end of input
//   Left, Right        move the cursor over a character
//   Home, End          go to the start or the end of the line; so do Ctrl-A and Ctrl-E
//   Backspace          erases the character before the cursor (a whole UTF-8 sequence)
//   Delete             erases the character under the cursor
//   Up, Down           bring back the lines the program has read (empty ones skipped);
//                      Down past the newest gives back the line that was being typed
//   Ctrl-U             erases from the start of the line to the cursor
//   Ctrl-K             erases from the cursor to the end of the line
//   Ctrl-W             erases the word before the cursor: back over anything to the last
//                      letter or digit, then over letters, digits and underscores
//   Ctrl-V             the next key is taken as it is, even Enter, Ctrl-D or Ctrl-C
//   Ctrl-R             shows the line again, on a line of its own
//   Ctrl-C, Ctrl-\     interrupt and quit: the program ends as those signals end it
//   other controls     kept, and echoed as ^X (Esc as ^[, and the rest of an escape
//                      sequence as it is); Ctrl-S, Ctrl-Q and Ctrl-Z are neither kept
//                      nor echoed
//
// Lines ready for the program wait in order, however many come (a paste of a book
// included); only an interrupt drops them. The echo of a batch of keys is one write: the
// line is drawn again from the first character that changed, over as many rows as it
// wraps to. History holds the lines as the program read them, and only those.

const code = (character) => character.charCodeAt(0);
const ctrl = (letter) => code(letter) - 0x40;
const ENTER = code('\r'), NEWLINE = code('\n'), TAB = code('\t'), DELETE = 0x7f;
const ESCAPE = ctrl('['), CSI = code('['), SS3 = code('O');
const CONTROL_TO_LETTER = 0x40;  // ^X: a control byte with this bit flipped is its letter
const TAB_STOP = 8;
const LONGEST_SEQUENCE = 16;     // bytes; an escape sequence longer than this is not a key

// What each control key does: the name of the method that does it.
const CONTROL_KEYS = new Map([
  [ENTER, 'enter'], [NEWLINE, 'enter'],  // Enter is taken as a newline, as with ICRNL
  [ctrl('D'), 'sendLine'], [DELETE, 'eraseBefore'], [ctrl('U'), 'eraseToStart'],
  [ctrl('K'), 'eraseToEnd'], [ctrl('W'), 'eraseWord'], [ctrl('V'), 'quote'],
  [ctrl('R'), 'reprint'], [ctrl('C'), 'interrupt'], [ctrl('\\'), 'quit'], [ctrl('A'), 'home'],
  [ctrl('E'), 'end'], [ctrl('S'), 'ignore'], [ctrl('Q'), 'ignore'], [ctrl('Z'), 'ignore'],
]);
// The keys that end the line, or leave it as it is.
const LINE_ENDS = new Set(['enter', 'sendLine', 'interrupt', 'quit', 'ignore']);
const OUTPUT_CAME = 1, SPLIT = 2;  // Echo.interrupted
// The escape sequences of the editing keys, after ESC, in either cursor mode; a modifier
// (as in ESC [ 1 ; 5 D for Ctrl+Left) is dropped before they are looked up.
const SEQUENCES = new Map([
  ['[D', 'left'], ['OD', 'left'], ['[C', 'right'], ['OC', 'right'],
  ['[A', 'previous'], ['OA', 'previous'], ['[B', 'next'], ['OB', 'next'],
  ['[H', 'home'], ['OH', 'home'], ['[1~', 'home'], ['[7~', 'home'],
  ['[F', 'end'], ['OF', 'end'], ['[4~', 'end'], ['[8~', 'end'], ['[3~', 'eraseUnder'],
]);
const withoutModifier = (sequence) =>
  sequence.replace(/^\[1?;\d+([A-Za-z])$/, '[$1').replace(/^\[(\d+);\d+~$/, '[$1~');

const encoder = new TextEncoder();

// The bytes following the first of a UTF-8 sequence.
const isContinuation = (byte) => (byte & 0xc0) === 0x80;
// The code point of the UTF-8 sequence that starts at bytes[index].
function codePointAt(bytes, index) {
  const first = bytes[index];
  const length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
  let point = length === 1 ? first : first & (0x7f >> length);
  for (let i = 1; i < length; i++) point = (point << 6) | (bytes[index + i] & 0x3f);
  return point;
}
// The characters a terminal draws two columns wide (East Asian wide and full-width, as
// xterm.js's default Unicode tables have them), and those it draws in none.
const WIDE = [[0x1100, 0x115f], [0x2329, 0x232a], [0x2e80, 0x303e], [0x3040, 0xa4cf],
              [0xac00, 0xd7a3], [0xf900, 0xfaff], [0xfe10, 0xfe19], [0xfe30, 0xfe6f],
              [0xff00, 0xff60], [0xffe0, 0xffe6], [0x20000, 0x2fffd], [0x30000, 0x3fffd]];
const ZERO_WIDTH = /^[\p{Mn}\p{Me}\p{Cf}\u1160-\u11ff]$/u;
function columnsOf(point) {
  if (point === 0xad) return 1;  // a soft hyphen is drawn
  if (ZERO_WIDTH.test(String.fromCodePoint(point))) return 0;
  return WIDE.some(([low, high]) => point >= low && point <= high) ? 2 : 1;
}
// Shown as ^X: the controls but tab (a newline is in a line only when Ctrl-V kept it).
const isControl = (byte) => (byte < code(' ') && byte !== TAB) || byte === DELETE;
// What Ctrl-W keeps going over, judged by a character's first byte as Linux does (its
// table takes 0xc0 to 0xff, Latin-1's letters, as letters).
const isWordByte = (byte) =>
  (byte >= code('0') && byte <= code('9')) || (byte >= code('A') && byte <= code('Z')) ||
  (byte >= code('a') && byte <= code('z')) || byte === code('_') ||
  (byte >= 0xc0 && byte !== 0xd7 && byte !== 0xf7);
// The bytes that may follow ESC [ before the final one, and the final ones.
const isParameter = (byte) => byte >= code(' ') && byte <= code('?');
const isFinal = (byte) => byte >= code('@') && byte <= code('~');

// The column a terminal's cursor is in after it shows `bytes` from `column`, counted along
// the row as it wraps: after the last newline or return, the columns of what follows it
// (escape sequences none).
function columnAfter(bytes, column) {
  // From the last newline or return on: a return is looked for after the newline only,
  // as a search of the whole chunk for one it does not hold would cost a look at every byte.
  let from = bytes.lastIndexOf(NEWLINE) + 1;
  for (let at = from; at < bytes.length; at++) {
    if (bytes[at] === ENTER) from = at + 1;
  }
  if (from > 0) column = 0;
  for (let escape = false; from < bytes.length; from++) {
    const byte = bytes[from];
    if (escape) escape = !isFinal(byte) || byte === CSI;
    else if (byte === ESCAPE) escape = true;
    else if (byte === TAB) column += TAB_STOP - (column % TAB_STOP);
    else if (byte === code('\b')) column = Math.max(0, column - 1);
    else if (!isControl(byte) && !isContinuation(byte)) column += byte < 0x80 ? 1 : columnsOf(codePointAt(bytes, from));
  }
  return column;
}

// Where the line being typed is on the terminal, and the bytes that draw it there. A
// place is counted in columns from the start of the row where the line began: place p
// is in row p / columns, column p % columns, however the line wraps.
class Echo {
  // write(bytes): shows bytes on the terminal. column(): the cursor's column now.
  // columns(), rows(): the terminal's width and height.
  constructor({ write, column, columns, rows }) {
    this.write = write;
    this.column = column;
    this.columns = columns;
    this.rows = rows;
    this.pendingEcho = [];  // bytes not yet shown: one write per batch of keys
    this.started = false;   // the line has its place: its first key has come
    this.cols = 1;          // the width, as last read
    this.start = 0;         // the place of the line's first character
    this.at = 0;            // the terminal's cursor
    this.wrapPending = false;  // the last column was just written: the cursor waits there to wrap
    this.lastRow = 0;       // the lowest row the line has reached
    this.drawnTo = 0;       // where the line as drawn ends
    this.drawnLength = 0;   // and how many of its bytes are drawn up to there
    this.caretTo = 0;       // the end of what is shown past the line's end (a ^), or 0
    this.interrupted = false;  // other output came after the line's echo (OUTPUT_CAME),
                               // or the line goes on after it (SPLIT)
  }

  // The line starts at `start`, a column of the terminal's row, or more: a column that
  // far along a row wrapped as wide as the terminal.
  begin(start = this.column()) {
    this.cols = this.columns();
    if (start > this.cols) start = (start - 1) % this.cols + 1;
    this.start = this.at = this.drawnTo = start;
    this.wrapPending = start > 0 && start % this.cols === 0;
    this.lastRow = this.drawnLength = this.caretTo = 0;
    this.started = true;
    this.interrupted = false;
  }

  // The line goes on at `place`, where output left the cursor; its first `length` bytes
  // are drawn before that output.
  resume(place, length) {
    this.begin(place);
    this.drawnLength = length;
    this.interrupted = SPLIT;
  }

  // The line goes on after output (SPLIT), and is to be drawn again whole where that
  // output left the cursor: over its part drawn there, which the redraw blanks as far as
  // the line no longer reaches.
  againAtStart() {
    this.caretTo = Math.max(this.drawnTo, this.caretTo);
    this.drawnTo = this.start;
    this.drawnLength = 0;
    this.interrupted = false;
  }

  // The first row of the line the cursor can reach: those above the top of the screen
  // cannot be drawn again. A line taller than the screen has its last row at the bottom.
  topRow() {
    return Math.max(0, this.lastRow - this.rows() + 1);
  }

  // The cursor's column as the echo leaves it (the last column + 1 while it waits to wrap).
  cursorColumn() {
    return this.wrapPending ? this.cols : this.at % this.cols;
  }

  showPending() {
    if (this.pendingEcho.length > 0) this.write(this.takePending());
  }

  takePending() {
    const bytes = Uint8Array.from(this.pendingEcho);
    this.pendingEcho = [];
    return bytes;
  }

  // Writes ASCII text (a cursor movement, a newline, ^C after the line); what of it takes
  // columns in the line's places is counted with advance().
  text(text) {
    for (let i = 0; i < text.length; i++) this.pendingEcho.push(code(text[i]));
  }

  // Counts `width` columns just written at the cursor.
  advance(width) {
    if (width === 0) return;
    this.at += width;
    this.wrapPending = this.at % this.cols === 0;
    this.lastRow = Math.max(this.lastRow, Math.floor((this.at - 1) / this.cols));
  }

  // The columns the character starting at line[index] takes at `place` (none for the
  // rest of its bytes): a tab goes to the next stop of its row, or to the row's end; a
  // wide character that would start in the last column goes to the next row, the
  // terminal leaving that column blank.
  width(place, line, index) {
    const byte = line[index], column = place % this.cols;
    if (byte === TAB) return Math.min(TAB_STOP - (column % TAB_STOP), this.cols - column);
    if (isContinuation(byte)) return 0;
    if (isControl(byte)) return 2;
    if (byte < 0x80) return 1;
    const width = columnsOf(codePointAt(line, index));
    return width === 2 && column === this.cols - 1 ? 3 : width;
  }

  // Where the character line[index] is drawn from (the blank a wide one wrapped over
  // included).
  placeOf(line, index) {
    let place = this.start;
    for (let i = 0; i < index; i++) place += this.width(place, line, i);
    return place;
  }

  // Where the cursor is shown on line[index]: a wide character wrapped to the next row
  // is shown there.
  cursorPlaceOf(line, index) {
    const place = this.placeOf(line, index);
    return index < line.length && this.width(place, line, index) === 3 ? place + 1 : place;
  }

  // Writes line[from, to) at the cursor: a tab as spaces, a control as ^X.
  show(line, from, to) {
    for (let i = from; i < to; i++) {
      const byte = line[i], width = this.width(this.at, line, i);
      if (byte === TAB) this.text(' '.repeat(width));
      else if (isControl(byte)) this.text('^' + String.fromCharCode(byte ^ CONTROL_TO_LETTER));
      else this.pendingEcho.push(byte);
      this.advance(width);
    }
  }

  blank(width) {
    this.text(' '.repeat(width));
    this.advance(width);
  }

  // A ^ at the cursor, which the next key draws over (or blanks, when it leaves the line
  // no longer than before).
  caret(line) {
    const place = this.at;
    this.text('^');
    this.advance(1);
    this.caretTo = Math.max(this.caretTo, this.at);
    this.moveTo(place, line);
  }

  // Draws the line again from byte `from` on (the bytes before it are as drawn), and
  // blanks what is left of a longer line, or of a ^, drawn before.
  // What is above the top of the screen stays as it is drawn: the line is drawn again from
  // its first character on the screen.
  redraw(line, from) {
    let place = from === this.drawnLength ? this.drawnTo : this.placeOf(line, from);
    const top = this.topRow() * this.cols;
    while (place < top && from < line.length) {
      place += this.width(place, line, from);
      from++;
      while (from < line.length && isContinuation(line[from])) from++;
    }
    this.moveTo(place, line);
    this.show(line, from, line.length);
    const end = this.at, shownTo = Math.max(this.drawnTo, this.caretTo);
    if (shownTo > end) this.blank(shownTo - end);
    this.drawnTo = end;
    this.caretTo = 0;
    this.drawnLength = line.length;
  }

  // Puts the terminal's cursor at `place` of the line, across rows as needed; above the
  // top of the screen, at the start of the line's top row on it.
  moveTo(place, line) {
    const cols = this.cols;
    place = Math.max(place, this.topRow() * cols);
    if (place === this.at) return;
    const row = Math.floor(place / cols), column = place % cols;
    if (row > this.lastRow) return this.rewriteLast(line);
    // A cursor waiting to wrap is in the last column of the row above its place.
    const from = this.wrapPending ? this.at - 1 : this.at;
    const rows = row - Math.floor(from / cols), columns = column - (from % cols);
    if (rows < 0) this.text(`\x1b[${-rows}A`);
    if (rows > 0) this.text(`\x1b[${rows}B`);
    if (column === 0 && columns < 0) this.text('\r');
    else if (columns === -1) this.text('\b');
    else if (columns < 0) this.text(`\x1b[${-columns}D`);
    else if (columns > 0) this.text(`\x1b[${columns}C`);
    // Where it is already, but waiting to wrap: it must wait no longer.
    else if (rows === 0) this.text('\r' + (column > 0 ? `\x1b[${column}C` : ''));
    this.at = place;
    this.wrapPending = false;
  }

  // The end of a line that fills its last row: the terminal may have no row below to
  // move to, so the last character is written again, and the cursor waits to wrap.
  rewriteLast(line) {
    let last = line.length - 1;
    while (last > 0 && isContinuation(line[last])) last--;
    this.moveTo(this.placeOf(line, last), line);
    this.show(line, last, line.length);
  }
}

class LineDiscipline {
  // echo(bytes): shows bytes on the terminal. column(): the cursor's column now.
  // columns(), rows(): the terminal's width and height. signal(status, echo, typed):
  // Ctrl-C or Ctrl-\ was typed; the program ends with that status, and the output not yet
  // shown is dropped, as a Linux terminal's driver drops it; then the bytes `echo` (the
  // line's end, ^C) are shown. `typed` is the line that was being typed, which the
  // program never gets.
  constructor({ echo, column, columns, rows = () => Infinity, signal }) {
    this.echo = new Echo({ write: echo, column, columns, rows });
    this.signal = signal;
    this.line = [];         // the bytes of the line being typed
    this.cursor = 0;        // where in them the next key goes
    this.changedFrom = -1;  // the first byte of the line changed since it was drawn, or -1
    this.quoting = false;   // Ctrl-V came: the next byte is kept as it is
    this.escape = [];       // the bytes of an escape sequence begun, ESC first
    this.history = [];      // the lines the program has read, oldest first
    this.reading = '';      // the line it is reading: read so far, no newline yet
    this.lineDecoder = new TextDecoder();  // of what it reads, which may end mid-character
    this.back = 0;          // the line of history shown, counted back from the newest;
                            // 0: the line being typed
    this.draft = [];        // the line being typed, while one from history is shown
    this.ready = [];        // chunks for the program, oldest first; an empty one is the end of input
    this.readyAt = 0;       // the first of them not yet taken (a paste readies thousands)
    this.sent = false;      // a chunk became ready in the keys being taken
    this.nextStart = null;  // the column where a line begun next in them starts: the
                            // terminal has not shown their echo yet to say so itself
    this.tail = null;       // the column where the next echo goes, once output has gone
                            // to the terminal that it may not have shown yet (written)
    this.onReady = null;    // called when chunks became ready
    this.encoder = encoder; // the page's one TextEncoder, for the text it writes itself
  }

  // Takes the text of typed or pasted keys: their echo is one write, and the lines they
  // end are told ready after it (a paste of a thousand lines too).
  type(text) {
    for (const byte of encoder.encode(text)) this.key(byte);
    this.refresh();
    this.echo.showPending();
    if (this.tail !== null) this.tail = this.echo.started ? this.echo.at : this.nextStart ?? this.tail;
    if (this.sent && this.onReady) this.onReady();
    this.sent = false;
    this.nextStart = null;
  }

  // The line being edited as text, and where the cursor is in it (in UTF-16 units).
  get text() {
    const decoder = new TextDecoder();
    return {value: decoder.decode(Uint8Array.from(this.line)),
            caret: decoder.decode(Uint8Array.from(this.line.slice(0, this.cursor))).length};
  }

  // Output (the program's, or the page's own) goes to the terminal after the echo so far:
  // the next echo goes after it. A line begun before it is drawn again after it at the
  // next key, as a line that output broke into is retyped, so that it is edited where it
  // now stands (the prompt written after it, as a rule).
  written(bytes) {
    this.tail = columnAfter(bytes, this.tail ?? (this.echo.started ? this.echo.at : this.echo.column()));
    if (this.echo.started) this.echo.interrupted = OUTPUT_CAME;
  }

  // The terminal shows all it was given: its cursor says where the next echo goes.
  shown() {
    this.tail = this.echo.column();
  }

  startAt() {
    return this.nextStart ?? this.tail ?? undefined;
  }

  key(byte) {
    if (!this.echo.started) this.echo.begin(this.startAt());
    else if (this.echo.interrupted) this.afterOutput(byte);
    if (this.quoting) {
      this.quoting = false;
      this.insert(byte);
    } else if (this.escape.length > 0 && this.continueEscape(byte)) {
      return;
    } else if (byte === ESCAPE) {
      this.escape.push(byte);
    } else {
      const action = CONTROL_KEYS.get(byte);
      if (action) this[action]();
      else this.insert(byte);
    }
  }

  // Takes the next byte of an escape sequence; false when the byte shows that the bytes
  // before it are no sequence, and is a key of its own.
  continueEscape(byte) {
    const sequence = this.escape;
    const fits = sequence.length === 1 ? byte === CSI || byte === SS3
      : sequence[1] === CSI && isParameter(byte) && sequence.length < LONGEST_SEQUENCE;
    if (fits) {
      sequence.push(byte);
      return true;
    }
    if (sequence.length === 1 || !isFinal(byte)) {
      this.keepEscape();
      return false;
    }
    sequence.push(byte);
    const action = SEQUENCES.get(withoutModifier(String.fromCharCode(...sequence.slice(1))));
    if (action) {
      this.escape = [];
      this[action]();
    } else {
      this.keepEscape();
    }
    return true;
  }

  // An escape sequence that is no editing key is kept in the line, as Linux keeps it.
  keepEscape() {
    const bytes = this.escape;
    this.escape = [];
    for (const byte of bytes) this.insert(byte);
  }

  // ---- Editing ----

  changed(index) {
    this.changedFrom = this.changedFrom < 0 ? index : Math.min(this.changedFrom, index);
  }

  insert(byte) {
    if (this.cursor === this.line.length) this.line.push(byte);
    else this.line.splice(this.cursor, 0, byte);
    this.changed(this.cursor);
    this.cursor++;
  }

  erase(from, to) {
    if (from === to) return;
    this.line.splice(from, to - from);
    this.changed(from);
    this.cursor = from;
  }

  // The start of the character that ends at `index`, and the end of the one at `index`.
  characterBefore(index) {
    let start = index - 1;
    while (start > 0 && isContinuation(this.line[start])) start--;
    return start;
  }

  characterAfter(index) {
    let end = index + 1;
    while (end < this.line.length && isContinuation(this.line[end])) end++;
    return end;
  }

  left() {
    if (this.cursor > 0) this.cursor = this.characterBefore(this.cursor);
  }

  right() {
    if (this.cursor < this.line.length) this.cursor = this.characterAfter(this.cursor);
  }

  home() {
    this.cursor = 0;
  }

  end() {
    this.cursor = this.line.length;
  }

  eraseBefore() {
    if (this.cursor > 0) this.erase(this.characterBefore(this.cursor), this.cursor);
  }

  eraseUnder() {
    if (this.cursor < this.line.length) this.erase(this.cursor, this.characterAfter(this.cursor));
  }

  eraseToStart() {
    this.erase(0, this.cursor);
  }

  eraseToEnd() {
    this.erase(this.cursor, this.line.length);
  }

  eraseWord() {
    let start = this.cursor, seenWord = false;
    while (start > 0) {
      const before = this.characterBefore(start);
      if (isWordByte(this.line[before])) seenWord = true;
      else if (seenWord) break;
      start = before;
    }
    this.erase(start, this.cursor);
  }

  // Up (step -1) and Down (step 1): the line before or after the one shown, with the
  // cursor at its end.
  // Counted back from the newest, as the program may read more lines meanwhile.
  recall(step) {
    const history = this.history, lineAt = (back) => history[history.length - back];
    let back = this.back - step;
    while (back > 0 && back <= history.length && lineAt(back) === '') back -= step;
    if (back < 0 || back > history.length) return;
    if (this.back === 0) this.draft = this.line;
    this.back = back;
    this.line = back === 0 ? this.draft : Array.from(encoder.encode(lineAt(back)));
    this.cursor = this.line.length;
    this.changed(0);
  }

  previous() {
    this.recall(-1);
  }

  next() {
    this.recall(1);
  }

  ignore() {}

  // ---- The screen ----

  // Draws what changed in the line, and puts the terminal's cursor where the line's is.
  refresh() {
    const echo = this.echo;
    if (!echo.started) return;
    echo.cols = echo.columns();
    if (this.changedFrom >= 0) echo.redraw(this.line, this.changedFrom);
    this.changedFrom = -1;
    const end = this.cursor === this.line.length;
    echo.moveTo(end ? echo.drawnTo : echo.cursorPlaceOf(this.line, this.cursor), this.line);
  }

  // What is said of the line (a newline, ^C) is said at its end.
  toEnd() {
    this.cursor = this.line.length;
    this.refresh();
  }

  // A ^ under the cursor until the next key.
  quote() {
    this.refresh();
    this.echo.caret(this.line);
    this.quoting = true;
  }

  // A key after output broke into the line: one that adds to its end or ends it goes on
  // where the output left the cursor, as at a Linux terminal; any other first draws the
  // line again whole there, so that it is edited where it now stands.
  afterOutput(byte) {
    const editing = this.escape.length > 0 || byte === ESCAPE;
    const action = editing ? 'edit' : this.quoting ? undefined : CONTROL_KEYS.get(byte);
    const goesOn = action === undefined ? this.cursor === this.line.length : LINE_ENDS.has(action);
    const echo = this.echo;
    if (!goesOn) {
      if (echo.interrupted === SPLIT) echo.againAtStart();
      else echo.begin(this.tail);
      this.changed(0);
    } else if (echo.interrupted === OUTPUT_CAME) {
      echo.resume(this.tail, this.line.length);
    }
  }

  // ^R, then the line as typed so far on a fresh line, which now starts at column 0.
  reprint() {
    const cursor = this.cursor;
    this.toEnd();
    this.echo.text('^R\r\n');
    this.echo.begin(0);
    this.changed(0);
    this.cursor = cursor;
  }

  // ---- The program's side ----

  enter() {
    this.toEnd();
    this.line.push(NEWLINE);
    this.echo.text('\r\n');
    this.send();
    this.nextStart = 0;
  }

  sendLine() {
    this.toEnd();
    this.send();
    this.nextStart = this.echo.cursorColumn();
  }

  // Hands the line over as it stands (empty: the end of input).
  send() {
    this.ready.push(Uint8Array.from(this.line));
    this.forgetLine();
    this.sent = true;
  }

  forgetLine() {
    this.line = [];
    this.cursor = 0;
    this.changedFrom = -1;
    this.quoting = false;
    this.escape = [];
    this.back = 0;
    this.draft = [];
    this.echo.started = false;
  }

  // The next chunk for a read of at most `room` bytes, or null if none is ready; a chunk
  // longer than the room is given in parts, as read(2) would.
  take(room) {
    if (!this.hasReady) return null;
    const chunk = this.ready[this.readyAt];
    if (chunk.length > room) {
      this.ready[this.readyAt] = chunk.subarray(room);
      return this.record(chunk.subarray(0, room));
    }
    this.readyAt++;
    if (this.readyAt === this.ready.length) {
      this.ready = [];
      this.readyAt = 0;
    } else if (this.readyAt > 1024 && 2 * this.readyAt > this.ready.length) {
      this.ready = this.ready.slice(this.readyAt);  // what was taken, let go
      this.readyAt = 0;
    }
    return this.record(chunk);
  }

  get hasReady() {
    return this.readyAt < this.ready.length;
  }

  // Whether what is ready ends a line: a chunk of it ends with a newline, or is the end of
  // input after part of a line that Ctrl-D sent.
  get endsLine() {
    for (let at = this.readyAt; at < this.ready.length; at++) {
      const chunk = this.ready[at];
      if (chunk.length === 0 || chunk[chunk.length - 1] === NEWLINE) return true;
    }
    return false;
  }

  // Whether the next chunk ready is the end of input (Ctrl-D on an empty line).
  get endsInput() {
    return this.hasReady && this.ready[this.readyAt].length === 0;
  }

  // Puts into history each line the program has read whole (its parts ended by Ctrl-D
  // put together), as the program got it.
  record(bytes) {
    const lines = (this.reading + this.lineDecoder.decode(bytes, {stream: true})).split('\n');
    this.reading = lines.pop();
    for (const line of lines) this.history.push(line);
    return bytes;
  }

  // Forgets the typed line and the lines not yet read, as an interrupt does.
  discard() {
    this.forgetLine();
    this.ready = [];
    this.readyAt = 0;
    this.sent = false;
  }

  // Forgets everything, history too, for a fresh program.
  reset() {
    this.tail = null;
    this.history = [];
    this.reading = '';
    this.lineDecoder = new TextDecoder();
    this.discard();
  }

  interrupt() {
    this.signalled('^C', 130);
  }

  quit() {
    this.signalled('^\\', 131);
  }

  signalled(shown, status) {
    this.toEnd();
    this.echo.text(shown);
    const echo = this.echo.takePending(), typed = Uint8Array.from(this.line);
    this.discard();
    this.signal(status, echo, typed);
  }
}

export {LineDiscipline};
