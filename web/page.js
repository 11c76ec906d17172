// The page: the program (program.js) runs in a terminal (xterm.js) beside a drawing of
// its tree. Keys go through the line discipline (line-discipline.js) to the program's
// standard input; its output goes through the feed (output.js) to the terminal. What
// the program was given and answered, and what the page shows of it, is one value, the
// session (session.js), from which every view is derived.
//
// window.bstree, for the curious, in the browser's console:
//   terminal  the xterm.js Terminal
//   output    a Uint8Array of what the program wrote to standard output; the last MiB
//             of it, or all of it when the page is opened as index.html?keep-output
//   status    the program's exit status once it has ended, null while it runs
//   reading   true while the program waits for input, none is ready, and the terminal
//             shows all that was written: the moment a person would type (the page's
//             tests and benchmark wait for it; nothing else on the page tells it)
//   session   the session's state now (session.js)
//   onOutput(listener)  calls listener(bytes) with each piece of standard output as it
//             comes (once the program's turn ends or 64 KiB have gathered); returns
//             {dispose()}, as xterm.js's events do
// A fresh program starts them anew.
//
// index.html?free-heap=BYTES starts each program with only about that much of its heap
// free, to show what it does when memory runs out; ?turn-ms=N lets it run N ms at a
// time (8 unless given; 0: it stops after every write, as on a very slow machine).

import {FitAddon} from '@xterm/addon-fit';
import {Terminal} from '@xterm/xterm';
import {createAnnouncer} from './announcer.js';
import {createComparison} from './compare.js';
import {createDrawing} from './drawing.js';
import {TreeFinder} from './found.js';
import {History} from './history.js';
import {KeysAddon} from './keys.js';
import {LineDiscipline} from './line-discipline.js';
import {createLinks} from './links.js';
import {followLook} from './look.js';
import {MAX_COLUMNS, TerminalFeed} from './output.js';
import {OutputRecord} from './output-record.js';
import {createPaper} from './paper.js';
import {ProgramRun} from './program.js';
import {linesOf, Session, turnShown} from './session.js';
import {createSessionLink, linkParameter} from './session-link.js';
import {followSideways} from './sideways.js';
import {createStatusLine} from './status-line.js';
import {createTextSize} from './text-size.js';
import {createTimeline} from './timeline.js';
import {TextView} from './text-view.js';
import {createTreeOutline} from './tree-outline.js';
import {createTurnRows} from './turn-rows.js';
import {Typist} from './typist.js';

const params = new URLSearchParams(location.search);
const number = (name) => (/^\d+$/.test(params.get(name) || '') ? Number(params.get(name)) : null);
const options = {freeHeap: number('free-heap'), turnMs: number('turn-ms') ?? 8};

const CTRL_Z = '\x1a';  // nothing at the page's terminal but Undo (no jobs to suspend)

const byId = (id) => document.getElementById(id);
const elements = {terminal: byId('terminal'), drawing: byId('drawing'), restart: byId('restart')};

const terminal = new Terminal({
  convertEol: true,  // the program writes "\n" alone, as a terminal's driver would mend
  scrollback: 2000,  // lines: bounds the terminal's memory; the session is kept whole apart
  cursorBlink: true,
  fontFamily: 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
  fontSize: 14,
});
const fitter = new FitAddon();
terminal.loadAddon(fitter);
followLook(terminal);

const session = new Session();
const record = new OutputRecord(params.has('keep-output'));
const outputListeners = new Set();
let run = null;   // the program now on the page
let next = null;  // after the end: the text a fresh program is to start with, once all is shown

const discipline = new LineDiscipline({
  echo: (bytes) => run && !run.ended && feed.echo(bytes),
  column: () => terminal.buffer.active.cursorX,
  columns: () => terminal.cols,
  rows: () => terminal.rows,
  signal: (status, echo, typed) => run && run.end(status, {echo, typed}),
});
discipline.onReady = () => queueMicrotask(giveInput);
const typist = new Typist(discipline);

const feed = new TerminalFeed(terminal, {
  published: (chunk) => {
    discipline.written(chunk);
    record.append(chunk);
    for (const listener of outputListeners) {
      try {
        listener(chunk);
      } catch (error) {
        console.error('a bstree.onOutput listener:', error);  // the program goes on
      }
    }
  },
  shown: (bytes, kind) => session.dispatch(kind === 'output' ? {output: bytes} : {error: bytes}),
  behind: () => session.state.reading && session.dispatch({reading: false}),
  caughtUp,
  widened: fitTerminal,
});

// What the program's run tells the page, and asks of it.
const programPage = {
  takeInput: (room) => {
    if (typedAtTurnShown()) return null;
    if (typist.typing) {
      feed.publishGathered();  // the prompt, before the line typed at it
      typist.offer();
    }
    return discipline.take(room);
  },
  waiting: () => {
    session.dispatch({waiting: true});
    feed.pause();
  },
  read: (bytes, room) => session.dispatch({input: bytes, cut: bytes.length === room,
                                           written: feed.written, waiting: false, reading: false}),
  write: (fd, bytes) => {
    if (fd === 1) return feed.output(bytes);
    feed.error(bytes);  // what came before it first
    discipline.written(bytes);
  },
  backlogged: () => feed.backlogged,
  turnEnded: () => feed.pause(),
  ended: (status, signal) => {
    discipline.discard();
    session.dispatch(signal ? {waiting: false, reading: false, typed: signal.typed}
                            : {waiting: false, reading: false});
    feed.ended(signal && signal.echo);
  },
  fault: (message) => statusLine.say(message),
};

// A read the program is waiting on gets the next chunk that is ready.
function giveInput() {
  if (!run || run.ended || !run.waitingRead || typedAtTurnShown()) return;
  const chunk = discipline.take(run.waitingRead.room);
  if (!chunk) return;
  feed.inputGiven();
  run.giveInput(chunk);
}

// All that was written is on the terminal: the program is reading, or its end is told
// (and a fresh one starts, if it was asked for meanwhile).
function caughtUp() {
  discipline.shown();
  if (run.waitingRead && !session.state.reading) session.dispatch({reading: true});
  if (!run.ended || session.state.status !== null) return;
  session.dispatch({status: run.status});
  if (next !== null) startWith(next);
}

function start() {
  if (run) run.stop();
  next = null;
  typist.clear();
  discipline.reset();
  terminal.reset();
  record.clear();
  session.restart();
  run = new ProgramRun(programPage, options);
  feed.reset(run, () => discipline.hasReady);
  if (terminal.element) fitTerminal();
}

function startWith(text) {
  start();
  if (text) discipline.type(text);
}

// ---- The session again: from an earlier turn, or without its last line ----------------

// A line typed while the timeline shows an earlier turn k: the session starts again
// from its first k lines, and then the new one (true). Not while lines are being typed
// for the person (a link's), which are not the person's own. The end of input is no
// line: it goes to the program, which ends as at a terminal, the session kept. Part of a
// line that Ctrl-D sent is held (true) until the line ends, as the program would have read
// on to its end.
function typedAtTurnShown() {
  const state = session.state;
  if (state.past === null || !discipline.hasReady || discipline.endsInput || typist.typing) return false;
  if (!discipline.endsLine) return true;
  const turn = turnShown(state), typedLines = [];
  const decoder = new TextDecoder();
  for (let chunk; (chunk = discipline.take(1 << 16));) typedLines.push(decoder.decode(chunk, {stream: true}));
  const lines = typedLines.join('').split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  queueMicrotask(() => startAgain(linesOf(state).slice(0, turn).concat(lines),
                                  'Started again from turn ' + turn + '.'));
  return true;
}

// Undo: the session again from the turn shown, without its line. At the latest turn, the
// lines still to be typed for the person (a link's) count as the session's: the last of
// them is the one undone.
function undo() {
  const state = session.state;
  const lines = state.past === null && typist.typing ? linesOf(state).concat(typist.remaining)
                                                      : linesOf(state).slice(0, turnShown(state));
  const turn = lines.length;
  if (turn === 0) return statusLine.say('Nothing to undo: the program has read no line.');
  startAgain(lines.slice(0, -1), 'Undid line ' + turn + ': started again from turn ' + (turn - 1) + '.');
}

// A fresh program, given `lines` each at its prompt; the status line says why.
function startAgain(lines, words) {
  start();
  typist.type(lines);
  statusLine.say(words);
  terminal.focus();
}

// What the terminal's keys do: the line discipline takes them while the program runs.
// After the end, Enter starts a fresh program and a paste starts one and goes to it;
// while the ended program's output is still being shown, they wait for that.
function typed(text, pasted) {
  if (text === CTRL_Z && !pasted) return undo();
  if (run && !run.ended) return discipline.type(text);
  if (!run || !(pasted || /[\r\n]/.test(text))) return;
  next = (next || '') + (pasted ? text : '');
  if (session.state.status !== null) startWith(next);
}

// As many rows as the window holds, and as many columns, or more for the longest line
// the program has given (up to MAX_COLUMNS): then the terminal scrolls sideways, and a
// line of the diagram never wraps, on a phone either. Where the sideways scroll bar takes
// room of its own (not an overlay), a row is left for it.
function fitTerminal() {
  const proposed = fitter.proposeDimensions();
  if (!proposed || isNaN(proposed.cols) || isNaN(proposed.rows)) return;
  const cols = Math.max(proposed.cols, Math.min(feed.widest, MAX_COLUMNS));
  const box = elements.terminal;
  const barTakesRoom = cols > proposed.cols && box.offsetHeight > box.clientHeight;
  const rows = Math.max(1, proposed.rows - (barTakesRoom ? 1 : 0));
  if (cols !== terminal.cols || rows !== terminal.rows) terminal.resize(cols, rows);
  if (cols === proposed.cols) box.scrollLeft = 0;
}

window.bstree = {
  terminal,
  get output() {
    return record.view();
  },
  get status() {
    return session.state.status;
  },
  get reading() {
    return session.state.reading;
  },
  get session() {
    return session.state;
  },
  onOutput(listener) {
    outputListeners.add(listener);
    return {dispose: () => outputListeners.delete(listener)};
  },
};

// The views, each told of every change to the session.
session.attach(new TreeFinder(session));
const statusLine = createStatusLine(session, {status: byId('status'), keys: byId('keys'),
                                              restart: elements.restart});
const drawing = createDrawing(elements.drawing, session);
createTreeOutline(byId('tree-outline'), session, {drawing: elements.drawing,
                                                  leave: () => terminal.focus()});
session.attach(createAnnouncer(byId('answers')));
createPaper(session, {sheet: byId('sheet'), drawing: elements.drawing, save: byId('save-session'),
                      status: statusLine, freeHeap: options.freeHeap});
const timeline = createTimeline(byId('turns'), session, {history: new History(options),
                                                          status: statusLine});
const textSize = createTextSize({terminal, buttons: byId('text-size'), refit: fitTerminal,
                                 linked: linkParameter('size')});
const comparison = createComparison(byId('drawing-panel'), session, {
  drawing, status: statusLine, freeHeap: options.freeHeap,
  leave: () => terminal.textarea.focus({preventScroll: true})});
createSessionLink(session, {status: statusLine, button: byId('session-link'),
                            save: byId('save-session'), type: (lines) => typist.type(lines),
                            showTurn: (turn) => timeline.show(turn),
                            compared: () => comparison.linkPart(),
                            showCompare: (order) => comparison.openLinked(order),
                            parameters: () => ({size: textSize.linked()})});
byId('undo').addEventListener('click', undo);

start();  // first, so that the program compiles while the terminal is laid out
terminal.open(elements.terminal);
terminal.loadAddon(new KeysAddon({typed, line: () => discipline.text, buttons: byId('keys')}));
fitTerminal();
followSideways(elements.terminal, {left: document.querySelector('[data-scroll="left"]'),
                                   right: document.querySelector('[data-scroll="right"]')});
createLinks(terminal, session, {turnRows: createTurnRows(terminal, session, feed)});
terminal.loadAddon(new TextView({scroller: elements.terminal, bar: byId('status-bar'),
                                 before: byId('save-session'), say: statusLine.say}));
new ResizeObserver(fitTerminal).observe(elements.terminal);
terminal.focus();
elements.restart.addEventListener('click', () => {
  start();
  terminal.focus();
});
// The drawing is used with the mouse: keys typed after a click on it or on its buttons
// still go to the program (and Enter does not press the button again). A button pressed
// from the keyboard (a click of detail 0) keeps the focus; the page does not scroll.
elements.drawing.addEventListener('click', (event) => {
  if (event.detail > 0) terminal.textarea.focus({preventScroll: true});
});
// So does a click that opens the notation's legend.
document.querySelector('.notation summary').addEventListener('mousedown', (event) => event.preventDefault());
