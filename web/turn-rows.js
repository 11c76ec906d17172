// Where each turn of the session is in the terminal, and the turn the timeline shows
// marked there: its prompt, the line typed at it, and the program's reply, from the row
// the program's prompt for the line stands on to the row before the next line's.
//
//   const rows = createTurnRows(terminal, session, feed);
//   rows.of(turn)   // {top, end}: the buffer's rows of turn k (1 on), or null when the
//                   // terminal no longer holds them
//
// The place of a turn is taken as the terminal is given the output (output.js mark): at
// the bytes the program had written when it read the line's first chunk, an xterm.js
// marker, which follows its row as the buffer scrolls. Only the newest MAX_MARKED are
// kept: each marker costs the terminal a little on every line that scrolls out of it, and
// the scrollback (2,000 lines) holds no more turns than that (each has a prompt's row and
// an answer's).

import {turnShown} from './session.js';

const MAX_MARKED = 1000;

class TurnRows {
  constructor(terminal, session, feed) {
    this.terminal = terminal;
    this.feed = feed;
    this.markers = [];  // by turn (1 on): its marker, or null
    this.begun = 0;     // lines whose first read has been marked
    this.decoration = null;
    session.attach(this);
  }

  update({state, before, changed}) {
    if (changed('run')) this.forget();
    for (let read = before.run === state.run ? before.turns : 0; read < state.turns; read++) {
      if (read === 0 || state.ends[this.begun - 1] === read - 1) this.markLine(++this.begun, state.starts[read]);
    }
    if (changed('past') || changed('run')) this.show(state);
  }

  forget() {
    for (const marker of this.markers) if (marker) marker.dispose();
    this.markers = [];
    this.begun = 0;
    this.unmark();
  }

  markLine(turn, offset) {
    const run = this.markers;
    this.feed.mark(offset, (reached) => {
      if (run !== this.markers) return;  // a fresh program since
      this.markers[turn] = reached ? this.terminal.registerMarker(0) || null : null;
      const old = turn - MAX_MARKED;
      if (old > 0 && this.markers[old]) {
        this.markers[old].dispose();
        this.markers[old] = null;
      }
    });
  }

  of(turn) {
    const marker = this.markers[turn];
    if (!marker || marker.isDisposed) return null;
    const next = this.markers[turn + 1], buffer = this.terminal.buffer.active;
    const end = next && !next.isDisposed ? next.line : buffer.baseY + buffer.cursorY + 1;
    return {top: marker.line, end: Math.max(end, marker.line + 1)};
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
    const decoration = this.terminal.registerDecoration({
      marker: this.markers[turn], width: this.terminal.cols, height: rows.end - rows.top,
      layer: 'bottom',
    });
    if (!decoration) return;
    decoration.onRender((element) => element.classList.add('turn-shown'));
    this.decoration = decoration;
  }

  unmark() {
    if (this.decoration) this.decoration.dispose();
    this.decoration = null;
  }
}

export const createTurnRows = (terminal, session, feed) => new TurnRows(terminal, session, feed);
