// Where each turn of the session is in the terminal, and the turn the timeline shows
// marked there: its prompt, the line typed at it, and the program's reply, from the row
// the program's prompt for the line stands on to the row before the next line's.
//
//   const rows = createTurnRows(terminal, session, feed);
//   rows.of(turn)   // {top, end}: the buffer's rows of turn k (1 on), or null when the
//                   // terminal no longer holds them
//
// The place of a turn is taken as the terminal is given the output (output.js mark): at
// the bytes the program had written when it read the line's first chunk, the row the
// cursor is on, counted from the first row the terminal ever had. Rows leave the top of
// the buffer as it scrolls, uncounted by xterm.js, so one marker (the ruler) is kept on
// the newest turn's row: how far it has moved up is how many rows have left since it was
// put there. (A marker for every turn would cost the terminal a search of all of them for
// each one that leaves, thousands a second in a paste of short lines.) When the ruler
// itself has left, so has every turn.

import {turnShown} from './session.js';

class TurnRows {
  constructor(terminal, session, feed) {
    this.terminal = terminal;
    this.feed = feed;
    this.rows = [];     // by turn (1 on): its first row, counted from the first ever; or -1
    this.ruler = null;  // {marker, line (where it was put), left (rows gone before)}
    this.begun = 0;     // lines whose first read has been marked
    this.decoration = null;
    session.attach(this);
    // A terminal resized keeps its bottom in view: the turn marked is brought back (its
    // marker follows its row through a reflow). Twice: after a resize xterm.js's scroll
    // bar may stand elsewhere than its rows, and a scroll moves from the bar's place; the
    // first brings the two together.
    terminal.onResize(() => requestAnimationFrame(() => {
      if (this.decoration) for (let k = 0; k < 2; k++) terminal.scrollToLine(this.decoration.marker.line);
    }));
  }

  update({state, before, changed}) {
    if (changed('run')) this.forget();
    for (let read = before.run === state.run ? before.turns : 0; read < state.turns; read++) {
      if (read === 0 || state.ends[this.begun - 1] === read - 1) this.markLine(++this.begun, state.starts[read]);
    }
    if (changed('past') || changed('run')) this.show(state);
  }

  forget() {
    if (this.ruler) this.ruler.marker.dispose();
    this.ruler = null;
    this.rows = [];
    this.begun = 0;
    this.unmark();
  }

  // The rows that have left the top of the buffer, or null when the ruler has too.
  rowsLeft() {
    const ruler = this.ruler;
    if (ruler === null || ruler.marker.isDisposed) return null;
    return ruler.left + ruler.line - ruler.marker.line;
  }

  markLine(turn, offset) {
    const rows = this.rows;
    this.feed.mark(offset, (reached) => {
      if (rows !== this.rows) return;  // a fresh program since
      rows[turn] = -1;
      if (!reached) return;
      const left = this.rowsLeft() ?? 0, buffer = this.terminal.buffer.active;
      const line = buffer.baseY + buffer.cursorY;
      if (this.ruler) this.ruler.marker.dispose();
      const marker = this.terminal.registerMarker(0);
      this.ruler = marker ? {marker, line, left} : null;
      if (marker) rows[turn] = left + line;
    });
  }

  // The rows of a turn in the buffer now: {top, end}, or null.
  of(turn) {
    const left = this.rowsLeft(), first = this.rows[turn];
    if (left === null || first === undefined || first < 0 || first - left < 0) return null;
    const next = this.rows[turn + 1], buffer = this.terminal.buffer.active;
    const top = first - left;
    const end = next !== undefined && next >= 0 ? next - left : buffer.baseY + buffer.cursorY + 1;
    return {top, end: Math.max(end, top + 1)};
  }

  // The turn shown marked and scrolled to; the latest: the terminal as it goes on.
  show(state) {
    this.unmark();
    if (state.past === null) return this.terminal.scrollToBottom();
    const turn = turnShown(state);
    if (turn === 0) return this.terminal.scrollToTop();
    const rows = this.of(turn);
    if (rows === null) return;
    this.terminal.scrollToLine(rows.top);
    const buffer = this.terminal.buffer.active;
    const marker = this.terminal.registerMarker(rows.top - (buffer.baseY + buffer.cursorY));
    const decoration = marker && this.terminal.registerDecoration({
      marker, width: this.terminal.cols, height: rows.end - rows.top, layer: 'bottom',
    });
    if (!decoration) return void (marker && marker.dispose());
    decoration.onRender((element) => element.classList.add('turn-shown'));
    this.decoration = {decoration, marker};
  }

  unmark() {
    if (this.decoration) {
      this.decoration.decoration.dispose();
      this.decoration.marker.dispose();
    }
    this.decoration = null;
  }
}

export const createTurnRows = (terminal, session, feed) => new TurnRows(terminal, session, feed);
