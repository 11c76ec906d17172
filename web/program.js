// The program in the page: main.cpp built as WebAssembly (bstree-program, made by
// emscripten with web/wasm/), compiled once a page; each run is a fresh instance of it,
// with a memory of its own.
//
//   const run = new ProgramRun(page, {freeHeap, turnMs});  // starts the program
//   run.giveInput(bytes);   // the read it waits on gets these
//   run.resume();           // a write that waited for the terminal goes on
//   run.end(status, signal);  // it ends now, as an interrupt ends it: signal {echo, typed}
//   run.stop();             // it is dropped, telling nothing more
//   replay(inputs, {freeHeap})  // the program run again on these inputs, at once: its output
//   const rerun = new Rerun({write, reads}, {freeHeap});  // run again, given input as it comes
//   rerun.give(bytes);  // its next read gets these; it runs until it reads again, or ends
//
// `page` is told what the run does, and asked what it needs:
//   takeInput(room)      input ready now (at most room bytes), or null
//   waiting()            the program waits for input (run.waitingRead is set)
//   read(bytes, room)    the program has read these, in a read of room bytes
//   write(fd, bytes)     it wrote these (a view of its memory: copy what is kept)
//   backlogged()         whether the terminal is too far behind for it to go on
//   turnEnded()          it has had its turn: it waits, or has ended, or yields
//   ended(status, signal)  it has ended (signal: an interrupt's, as end() was given it)
//   fault(error)         the page's side of it failed
//
// The program runs turnMs milliseconds at a time (0: it stops after each write), then
// lets the page run.

import createBstree from 'bstree-program';
import {OutputRecord} from './output-record.js';
import {soon} from './soon.js';

// What the program says on standard error when it has too little memory to go on, as it
// does natively (main.cpp), where the page ends it.
const OUT_OF_MEMORY = new TextEncoder().encode('bstree: out of memory\n');
const END_OF_INPUT = new Uint8Array(0);  // a read of no bytes

let compiling = null;  // a promise of the WebAssembly.Module
let compiled = null;   // and the module itself, once it is there

function compile(binary) {
  if (!compiling) {
    compiling = WebAssembly.compile(binary()).then((module) => (compiled = module));
  }
  return compiling;
}

export class ProgramRun {
  constructor(page, {freeHeap = null, turnMs = 8} = {}) {
    this.page = page;
    this.turnMs = turnMs;
    this.ended = false;
    this.status = null;
    this.waitingRead = null;   // the read the program waits on: {room, deliver}
    this.waitingWrite = null;  // how to resume a write that waits for the terminal
    this.running = false;      // in a turn of the program
    this.yieldAt = 0;          // when the turn is to end
    this.writes = 0;
    createBstree(this.streams()).then((module) => {
      if (this.ended) return;
      if (freeHeap !== null) leaveFree(module, freeHeap);
      this.turn(() => module.callMain([]));
    }, (error) => page.fault('The program could not be loaded: ' + error));
  }

  // Runs fn (which starts or resumes the program) until the program waits, ends or yields.
  turn(fn) {
    if (this.ended) return;
    this.yieldAt = performance.now() + this.turnMs;
    this.running = true;
    try {
      fn();
    } catch (e) {
      if (e !== 'unwind' && !(e && e.name === 'ExitStatus')) this.fault(e);  // else it ended
    }
    this.running = false;
    this.page.turnEnded();
  }

  giveInput(bytes) {
    const {room, deliver} = this.waitingRead;
    this.waitingRead = null;
    this.page.read(bytes, room);
    this.turn(() => deliver(bytes));
  }

  resume() {
    const resume = this.waitingWrite;
    this.waitingWrite = null;
    soon(() => this.turn(resume));
  }

  end(status, signal = null) {
    if (this.ended) return;
    this.stop();
    this.status = status;
    this.page.ended(status, signal);
  }

  stop() {
    this.ended = true;
    this.waitingRead = this.waitingWrite = null;
  }

  fault(error) {
    console.error(error);
    if (this.ended) return;
    this.page.write(2, new TextEncoder().encode('\nbstree: ' + error + '\n'));
    this.end(134);
  }

  // What the program's streams do (web/wasm/io.js, pre.js and post.js).
  streams() {
    const page = this.page;
    return {
      bstreeCompile: compile,
      bstreeTakeInput: (room) => {
        const bytes = page.takeInput(room);
        if (bytes) page.read(bytes, room);
        return bytes;
      },
      bstreeAwaitInput: (room, deliver) => {
        if (this.ended) return;
        this.waitingRead = {room, deliver};
        page.waiting();
      },
      bstreeWrite: (fd, bytes) => {
        if (!this.ended) page.write(fd, bytes);
      },
      // Asked after every write: the clock is read at every 32nd.
      bstreeMustWait: () => page.backlogged() || this.turnMs === 0 ||
        ((++this.writes & 31) === 0 && performance.now() > this.yieldAt),
      bstreeAwaitTerminal: (resume) => {
        if (this.ended) return;
        this.waitingWrite = resume;
        if (!page.backlogged()) this.resume();  // after the page has had a turn
      },
      bstreeExit: (status) => this.end(status),
      bstreeOutOfMemory: () => {
        page.write(2, OUT_OF_MEMORY);
        this.end(1);
      },
      onAbort: () => this.end(134),
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    };
  }
}

// The program run again on `inputs` (one chunk a read, as the session kept them), then
// the end of input, at once: all it wrote, standard output and error in order. Runs only
// once the page's program has been compiled (null before).
export function replay(inputs, {freeHeap = null} = {}) {
  if (!compiled) return null;
  const written = new OutputRecord(true);
  const rerun = new Rerun({write: (bytes) => written.append(bytes)}, {freeHeap});
  for (let next = 0; rerun.waiting && next <= inputs.length; next++) {
    rerun.give(next < inputs.length ? inputs[next] : END_OF_INPUT);
  }
  return written.view();
}

// The program run again, at once, on input given a chunk at a time: it runs until it asks
// for more (the read waits, as the page's program waits for the person), or until it
// ends. `write(bytes)` is told all it writes, standard output and error in order (a view
// of its memory: copy what is kept); `reads()` each time it asks for input, before it is
// given any. Made only once the page's program has been compiled (isCompiled()).
export class Rerun {
  constructor({write, reads = () => {}}, {freeHeap = null} = {}) {
    this.ended = false;
    this.deliver = null;  // gives the read that waits its bytes
    const streams = {
      bstreeCompiled: compiled,
      bstreeTakeInput: () => null,
      bstreeAwaitInput: (room, deliver) => {
        this.deliver = deliver;
        reads();
      },
      bstreeWrite: (fd, bytes) => write(bytes),
      bstreeMustWait: () => false,
      bstreeExit: () => (this.ended = true),
      bstreeOutOfMemory: () => {
        write(OUT_OF_MEMORY);
        this.ended = true;
      },
    };
    createBstree(streams);  // with the module compiled, made at once
    if (freeHeap !== null) leaveFree(streams, freeHeap);
    this.run(() => streams.callMain([]));
  }

  // Whether it waits for input.
  get waiting() {
    return this.deliver !== null;
  }

  give(bytes) {
    const deliver = this.deliver;
    this.deliver = null;
    this.run(() => deliver(bytes));
  }

  run(fn) {
    try {
      fn();
    } catch (e) {
      if (e !== 'unwind' && !(e && e.name === 'ExitStatus')) throw e;  // else it waits or ended
    }
  }
}

// Whether the page's program has been compiled, so that it can be run again at once.
export const isCompiled = () => compiled !== null;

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
