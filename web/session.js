// The session: one value for what the program on the page was given, what it answered,
// and what the page shows of it. Every view (the drawing, the outline, the links, the
// announcer, paper, the session link, the status line) is derived from it: each is told
// of every change with the state before and after, and asks what changed, as a
// CodeMirror view is told of a transaction.
//
//   const session = new Session();
//   session.attach({update({state, before, changed, output}) {...}});
//   session.dispatch({input: bytes, cut, written});  // the program read a chunk of input
//   session.dispatch({output: bytes});  // output now shown (or scrolled past unseen)
//   session.dispatch({reading: true});  // any field of the state
//   session.restart();                  // a fresh program: one change
//
// A state is frozen, and never changes; a change makes a new one. Its fields:
//   run       1 for the first program on the page, one more for each fresh start (0
//             before the first)
//   turns     how many chunks of input the program has read (a line with its newline,
//             what Ctrl-D sent, or an empty one at the end of input); with each, how many
//             bytes it had written then, where the reply to it begins, and whether the
//             read was full, the line going on in the next (inputsOf, replyStartsOf,
//             cutsOf)
//   written   bytes the program has written (standard output and error), as of its last
//             read
//   shown     bytes of them shown so far: all but what an interrupt dropped before the
//             terminal showed it, and what is on its way
//   typed     the line being typed when an interrupt ended the program (bytes)
//   found     what the output shows (diagram-reader.js): {kind: 'empty'}, {kind:
//             'error', message}, or a marked tree {kind: 'tree', tree, marked, why}
//   path      the marked node's path and its words (tree.js pathOf), or null
//   pointed   the node pointed at (a number, -1 for none), and pointedFrom: 'drawing',
//             'outline' or 'terminal' ('drawing-tap', 'terminal-tap': by a tap there)
//   lineEnds  how many lines the program has read whole (the turns of the timeline), and
//             with each the read that ended it (`ends`): one that ends with a newline,
//             or the end of input after a line Ctrl-D sent unended
//   past      null while the page shows the tree the output shows now; else an earlier
//             turn shown (timeline.js): {turn, found, path, reveal}, as `found` and `path`
//             are for now, with `reveal` the nodes of its path drawn so far (shownOf)
//   pending   output has come that is not read for `found` yet (found.js)
//   waiting   the program waits for input
//   reading   it waits, none is ready, and the terminal shows all it wrote
//   status    its exit status once it has ended, else null
//
// The input and where each turn's reply starts are kept in arrays that only grow: a
// state sees the first `turns` of them, so that a change costs the same however long
// the session is.

import {NONE, pathOf} from './tree.js';

const EMPTY = Object.freeze({kind: 'empty'});
const NOTHING = new Uint8Array(0);

function fresh(run) {
  return Object.freeze({
    run, turns: 0, inputs: [], starts: [], cuts: [], written: 0, shown: 0, typed: NOTHING,
    lineEnds: 0, ends: [], found: EMPTY, path: null, past: null,
    pointed: NONE, pointedFrom: '', pending: false, waiting: false, reading: false, status: null,
  });
}

export class Session {
  constructor() {
    this.state = fresh(0);  // no program yet
    this.views = [];
    this.telling = false;  // the views are being told of a change
    this.waiting = [];     // changes made meanwhile, which come after it
  }

  attach(view) {
    this.views.push(view);
  }

  // Applies a change: fields of the state, and `input` or `output` bytes, or `error`
  // bytes (the program's standard error and the page's own messages, shown in the
  // terminal, apart from the output). A view that makes a change while it is told of
  // another (a focus moved, say) makes it after that one has been told to every view.
  dispatch(change) {
    if (this.telling) return void this.waiting.push(() => this.dispatch(change));
    const {input, cut, output, error, ...fields} = change;
    const before = this.state, next = {...before, ...fields};
    if (input !== undefined) {
      next.inputs.push(input);
      next.starts.push(next.written);
      next.cuts.push(cut === true);
      next.turns = before.turns + 1;
      if (endsLine(input, before)) {
        next.ends.push(before.turns);
        next.lineEnds = before.lineEnds + 1;
      }
    }
    if (output !== undefined) {
      next.shown = before.shown + output.length;
      next.pending = true;
    }
    if (error !== undefined) next.shown = before.shown + error.length;
    if (fields.found !== undefined && fields.found !== before.found) {
      next.path = fields.found.kind === 'tree' ? pathOf(fields.found) : null;
      if (fields.pointed === undefined && before.past === null &&
          !sameTree(fields.found, before.found)) {
        next.pointed = NONE;
      }
    }
    if (fields.past !== undefined && fields.pointed === undefined &&
        !sameTree(shownOf(next).found, shownOf(before).found)) {
      next.pointed = NONE;
    }
    this.tell(before, Object.freeze(next), output, error);
  }

  restart() {
    if (this.telling) return void this.waiting.push(() => this.restart());
    this.tell(this.state, fresh(this.state.run + 1));
  }

  tell(before, state, output, error) {
    this.state = state;
    const update = {state, before, output, error, changed: (field) => state[field] !== before[field]};
    this.telling = true;
    try {
      for (const view of this.views) view.update(update);
    } finally {
      this.telling = false;
    }
    while (this.waiting.length > 0 && !this.telling) this.waiting.shift()();
  }
}

const sameTree = (a, b) => a.kind === 'tree' && b.kind === 'tree' && a.tree === b.tree;

const NEWLINE = 10;

// Whether a chunk of input ends a line: it ends with a newline, or it is the end of input
// (no bytes) after a part of a line that Ctrl-D sent.
function endsLine(input, before) {
  if (input.length > 0) return input[input.length - 1] === NEWLINE;
  const last = before.turns > 0 ? before.inputs[before.turns - 1] : NOTHING;
  return last.length > 0 && last[last.length - 1] !== NEWLINE;
}

// What the page shows of the tree: an earlier turn's, or the one the output shows now.
export const shownOf = (state) => state.past || state;

// The turn the page shows: 0 for the empty tree before the first line, up to lineEnds.
export const turnShown = (state) => (state.past === null ? state.lineEnds : state.past.turn);

// The session's chunks of input and where each reply begins, as a state sees them.
export const inputsOf = (state) => state.inputs.slice(0, state.turns);
export const replyStartsOf = (state) => state.starts.slice(0, state.turns);
export const cutsOf = (state) => state.cuts.slice(0, state.turns);

// The lines the program has read (a line's parts sent by Ctrl-D put together, and the
// last one too if Ctrl-D sent it unended), without their newlines.
export function linesOf(state) {
  const decoder = new TextDecoder();
  const text = inputsOf(state).map((bytes) => decoder.decode(bytes, {stream: true})).join('');
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
}
