// The line discipline of a terminal in canonical mode, as Linux's is by default (with
// IUTF8): typed keys are echoed and collected into a line, which the program gets only
// when it is ended by Enter or Ctrl-D. Keys arrive as the text xterm.js makes of them.
//
//   Enter              the line and a newline go to the program
//   Ctrl-D             what is typed goes as it is; on an empty line, the end of input
//   Backspace          erases a character (a whole UTF-8 sequence)
//   Ctrl-U             erases the line
//   Ctrl-W             erases a word: back over anything to the last letter or digit,
//                      then over letters, digits and underscores
//   Ctrl-V             the next key is taken as it is, even Enter, Ctrl-D or Ctrl-C
//   Ctrl-R             shows the line again, on a line of its own
//   Ctrl-C, Ctrl-\     interrupt and quit: the program ends as those signals end it
//   other controls     kept, and echoed as ^X (Esc as ^[); Ctrl-S, Ctrl-Q and Ctrl-Z
//                      are neither kept nor echoed
//
// Lines ready for the program wait in order, however many come (a paste of a book
// included); nothing is dropped.

(function () {
  'use strict';

  const ENTER = 0x0d, NEWLINE = 0x0a, TAB = 0x09, ESCAPE = 0x1b, DELETE = 0x7f;
  const CTRL_C = 0x03, CTRL_D = 0x04, CTRL_Q = 0x11, CTRL_R = 0x12, CTRL_S = 0x13;
  const CTRL_U = 0x15, CTRL_V = 0x16, CTRL_W = 0x17, CTRL_Z = 0x1a, CTRL_BACKSLASH = 0x1c;

  const encoder = new TextEncoder();

  // The bytes following the first of a UTF-8 sequence.
  const isContinuation = (byte) => (byte & 0xc0) === 0x80;
  // Shown as ^X: the controls but tab (a newline is in a line only when Ctrl-V kept it).
  const isControl = (byte) => (byte < 0x20 && byte !== TAB) || byte === DELETE;
  // What Ctrl-W keeps going over, judged by a character's first byte as Linux does (its
  // table takes 0xc0 to 0xff, Latin-1's letters, as letters).
  const isWordByte = (byte) =>
    (byte >= 0x30 && byte <= 0x39) || (byte >= 0x41 && byte <= 0x5a) ||
    (byte >= 0x61 && byte <= 0x7a) || byte === 0x5f ||
    (byte >= 0xc0 && byte !== 0xd7 && byte !== 0xf7);

  class LineDiscipline {
    // echo(bytes): shows bytes on the terminal. column(): the cursor's column now.
    // signal(status): Ctrl-C or Ctrl-\ was typed; the program ends with that status.
    constructor({ echo, column, signal }) {
      this.echo = echo;
      this.column = column;
      this.signal = signal;
      this.line = [];         // the bytes of the line being typed
      this.lineColumn = 0;    // the cursor's column when the line's first key came
      this.columnKnown = false;  // lineColumn stands though the line is empty (after Ctrl-R)
      this.quoting = false;   // Ctrl-V came: the next byte is kept as it is
      this.ready = [];        // chunks for the program, oldest first; an empty one is the end of input
      this.onReady = null;    // called when a chunk becomes ready
      this.shown = [];        // echo not yet shown: one write per batch of keys
    }

    // Takes the text of typed or pasted keys.
    type(text) {
      for (const byte of encoder.encode(text)) this.key(byte);
      this.showEcho();
    }

    show(text) {
      for (let i = 0; i < text.length; i++) this.shown.push(text.charCodeAt(i));
    }

    showEcho() {
      if (this.shown.length === 0) return;
      this.echo(Uint8Array.from(this.shown));
      this.shown = [];
    }

    key(byte) {
      if (this.line.length === 0 && !this.quoting && !this.columnKnown) this.lineColumn = this.column();
      if (this.quoting) {
        this.quoting = false;
        this.keep(byte);
        return;
      }
      switch (byte) {
        case ENTER:  // taken as a newline, as with ICRNL
        case NEWLINE:
          this.line.push(NEWLINE);
          this.show('\r\n');
          this.send();
          return;
        case CTRL_D:
          this.send();
          return;
        case DELETE:
          this.erase(false);
          return;
        case CTRL_W:
          this.erase(true);
          return;
        case CTRL_U:
          while (this.line.length > 0) this.erase(false);
          return;
        case CTRL_C:
          this.interrupt('^C', 130);
          return;
        case CTRL_BACKSLASH:
          this.interrupt('^\\', 131);
          return;
        case CTRL_V:  // shown as ^ under the cursor until the next key
          this.quoting = true;
          this.show('^\b');
          return;
        case CTRL_R:
          this.reprint();
          return;
        case CTRL_S:
        case CTRL_Q:
        case CTRL_Z:
          return;
      }
      this.keep(byte);
    }

    // Adds a byte to the line and echoes it; a newline kept by Ctrl-V does not end the line.
    keep(byte) {
      this.line.push(byte);
      this.echoByte(byte);
    }

    echoByte(byte) {
      if (isControl(byte)) this.show('^' + String.fromCharCode(byte === DELETE ? 0x3f : byte + 0x40));
      else this.shown.push(byte);
    }

    // ^R, then the line as typed so far on a fresh line, which now starts at column 0.
    reprint() {
      this.show('^R\r\n');
      for (const byte of this.line) this.echoByte(byte);
      this.lineColumn = 0;
      this.columnKnown = true;
    }

    // Hands the line over as it stands (empty: the end of input).
    send() {
      this.showEcho();  // before the program can answer
      this.ready.push(Uint8Array.from(this.line));
      this.line = [];
      this.columnKnown = false;
      if (this.onReady) this.onReady();
    }

    // The next chunk for a read of at most `room` bytes, or null if none is ready; a chunk
    // longer than the room is given in parts, as read(2) would.
    take(room) {
      if (this.ready.length === 0) return null;
      const chunk = this.ready[0];
      if (chunk.length <= room) return this.ready.shift();
      this.ready[0] = chunk.subarray(room);
      return chunk.subarray(0, room);
    }

    // Forgets the typed line and the lines not yet read, as an interrupt does.
    flush() {
      this.line = [];
      this.ready = [];
      this.quoting = false;
      this.columnKnown = false;
    }

    interrupt(shown, status) {
      this.show(shown);
      this.showEcho();
      this.flush();
      this.signal(status);
    }

    // Erases one character, or one word; the screen is mended with backspace, space,
    // backspace per column the character took, and a tab with backspaces alone (its
    // columns were never written).
    erase(word) {
      let seenWord = false;
      while (this.line.length > 0) {
        let start = this.line.length - 1;
        while (start > 0 && isContinuation(this.line[start])) start--;
        const first = this.line[start];
        if (word) {
          if (isWordByte(first)) seenWord = true;
          else if (seenWord) return;
        }
        this.line.length = start;
        if (first === TAB) this.show('\b'.repeat(this.tabWidth()));
        else this.show('\b \b'.repeat(isControl(first) ? 2 : 1));
        if (!word) return;
      }
    }

    // How many columns the tab just removed took: the line is measured from its start.
    tabWidth() {
      let column = this.lineColumn;
      for (let i = 0; i < this.line.length; i++) {
        const byte = this.line[i];
        if (byte === TAB) column = (column | 7) + 1;
        else if (isControl(byte)) column += 2;
        else if (!isContinuation(byte)) column += 1;
      }
      return 8 - (column % 8);
    }
  }

  window.BstreeLineDiscipline = LineDiscipline;
})();
