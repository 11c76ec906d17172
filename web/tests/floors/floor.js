// The floors of the page's benchmark (bench.js): the least that any page showing the
// program in xterm.js must do, to set the page's times beside. terminal.html is xterm.js
// alone (terminal-floor.js); program.html adds the program (program-floor.js: main.cpp
// built as WebAssembly, as the page runs it), whose output goes straight to the terminal,
// with no line discipline, no drawing and no flow control. (timeline.html, the floor of a
// step of the timeline, is apart: see timeline-floor.js.) bench.js bundles each as the
// page is bundled: one minified script.
//
// bench.js sets window.floorSetup before this script runs: { options } (the page's
// terminal options, its size included) and, for terminal.html, { banner } (what the
// native program writes up to its first prompt), written at once.
//
// window.floor, for bench.js; each call resolves to the time it took, in ms, up to the
// task after the frame that shows its end:
//   write(bytes)  xterm.js writes bytes
//   answerEnter(bytes)
//                 the next Enter typed into the terminal (as xterm.js hands it over) is
//                 answered with CR LF and bytes, as a program's reply after the echo of
//                 Enter; `answered` then resolves to the time from the key's keydown
//                 (benchWatch.startAt) to the task after the frame that shows it
//   paste(text, lines)
//                 the program reads every line of text, its output kept; then the last
//                 screen of that output is written to the terminal, once, or its last
//                 `lines` lines (a terminal's scrollback and screen)
//   restart()     a fresh program, from the module compiled by the first, to its prompt

import {Terminal} from '@xterm/xterm';

// Starts the floor; createBstree: the program's module factory, or null for none.
export function startFloor(createBstree) {
  const setup = window.floorSetup;
  const terminal = new Terminal(setup.options);
  terminal.open(document.getElementById('terminal'));
  const encoder = new TextEncoder();
  const NEWLINE = '\n'.charCodeAt(0);

  // Calls fn with the time, in the task after the next animation frame: the frame is drawn.
  function afterFrame(fn) {
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => fn(performance.now());
      channel.port2.postMessage(0);
    });
  }

  function shown(start) {
    return new Promise((done) => terminal.write('', () => afterFrame((now) => done(now - start))));
  }

  function write(bytes) {
    const start = performance.now();
    terminal.write(bytes);
    return shown(start);
  }

  let answer = null;  // the reply to the next Enter
  terminal.onData((keys) => {
    if (answer === null || !keys.includes('\r')) return;
    const {bytes, done} = answer;
    answer = null;
    terminal.write('\r\n');
    terminal.write(bytes);
    shown(window.benchWatch.startAt).then(done);
  });
  function answerEnter(bytes) {
    floor.answered = new Promise((done) => {
      answer = {bytes, done};
    });
  }

  // ---- The program (program.html) ----

  // The module compiled by the first program, which every later one instantiates, as the
  // page does (web/wasm/pre.js asks for it through bstreeCompile).
  let compiled = null;

  let program = null;  // { input: [line, ...], sink(bytes), waiting: deliver or null, onWait }

  function run(fn) {
    try {
      fn();
    } catch (e) {
      if (e !== 'unwind') throw e;
    }
  }

  function nextLine(room) {
    const line = program.input.shift();
    return line === undefined ? null : encoder.encode(line).subarray(0, room);
  }

  // Starts a fresh program writing to the terminal; resolves once it waits for input.
  function start() {
    const me = { input: [], sink: (bytes) => terminal.write(bytes.slice()), waiting: null, onWait: null };
    program = me;
    const streams = {
      bstreeCompile: (binary) => compiled || (compiled = WebAssembly.compile(binary())),
      bstreeTakeInput: (room) => nextLine(room),
      bstreeAwaitInput(room, deliver) {
        me.waiting = (line) => deliver(line.subarray(0, room));
        if (me.onWait) me.onWait();
      },
      bstreeWrite: (fd, bytes) => me.sink(bytes),
      bstreeMustWait: () => false,
      bstreeAwaitTerminal: (resume) => resume(),
      bstreeExit() {},
      bstreeOutOfMemory() {},
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    };
    return new Promise((done) => {
      me.onWait = done;
      createBstree(streams).then((module) => run(() => module.callMain([])));
    });
  }

  function restart() {
    const begin = performance.now();
    terminal.reset();
    return start().then(() => shown(begin));
  }

  // From the start of the last `lines` lines of bytes to the end.
  function lastLines(bytes, lines) {
    let at = bytes.length;
    for (let n = 0; n < lines && at > 0; n++) at = bytes.lastIndexOf(NEWLINE, at - 1);
    return bytes.subarray(Math.max(at, 0));
  }

  // The program's output, kept whole in one buffer that doubles as it fills.
  function keeper() {
    const kept = { bytes: new Uint8Array(1 << 20), length: 0 };
    kept.add = (bytes) => {
      if (kept.length + bytes.length > kept.bytes.length) {
        const bigger = new Uint8Array(Math.max(2 * kept.bytes.length, kept.length + bytes.length));
        bigger.set(kept.bytes.subarray(0, kept.length));
        kept.bytes = bigger;
      }
      kept.bytes.set(bytes, kept.length);
      kept.length += bytes.length;
    };
    return kept;
  }

  function paste(text, lines = terminal.rows) {
    const begin = performance.now();
    const me = program, kept = keeper();
    me.sink = kept.add;
    me.input = text.split('\n').filter((line) => line !== '').map((line) => line + '\n');
    return new Promise((done) => {
      me.onWait = () => {
        terminal.write(lastLines(kept.bytes.subarray(0, kept.length), lines));
        shown(begin).then(done);
      };
      const deliver = me.waiting;
      me.waiting = null;
      run(() => deliver(encoder.encode(me.input.shift())));
    });
  }

  const floor = window.floor = { terminal, write, answerEnter, paste, restart, runsProgram: createBstree !== null };
  terminal.focus();
  if (setup.banner) write(encoder.encode(setup.banner));
  if (createBstree) start();
}
