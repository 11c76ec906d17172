// The page's glue: runs the program (bstree.js, main.cpp built as WebAssembly) in the
// terminal. Keys go through the line discipline (terminal.js) to the program's standard
// input; its standard output goes, byte for byte, to the terminal and to the drawing.
//
// window.bstree, for the tests and for the curious, in the browser's console:
//   terminal  the xterm.js Terminal
//   output    a Uint8Array of what the program wrote to standard output; the last MiB
//             of it, or all of it when the page is opened as index.html?keep-output
//   status    the program's exit status once it has ended, null while it runs
//   reading   true while the program waits for input and none is ready
// A fresh program starts them anew.
//
// index.html?free-heap=BYTES starts each program with only about that much of its heap
// free, to show what it does when memory runs out.

(function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const keepWholeOutput = params.has('keep-output');
  const freeHeap = params.has('free-heap') ? Number(params.get('free-heap')) : null;

  // Output the terminal has been given but has not yet taken in. Past the high mark the
  // program waits until it is back to the low one: xterm.js drops data beyond its buffer.
  const HIGH_MARK = 256 << 10, LOW_MARK = 32 << 10;
  const OUTPUT_TAIL = 1 << 20;  // bytes of output kept without ?keep-output
  const SCROLLBACK = 5000;      // lines: bounds the terminal's memory

  const STATUS_TEXT = {
    0: 'ended at the end of input',
    1: 'ended: an error (see above)',
    130: 'interrupted (Ctrl-C)',
    131: 'quit (Ctrl-\\)',
    134: 'stopped by a fault in the page',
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

  // ---- The terminal ----

  const terminal = new Terminal({
    convertEol: true,  // the program writes "\n" alone, as a terminal's driver would mend
    scrollback: SCROLLBACK,
    cursorBlink: true,
    fontFamily: 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
    fontSize: 14,
  });
  const fitter = new FitAddon.FitAddon();
  terminal.loadAddon(fitter);
  const terminalElement = document.getElementById('terminal');
  terminal.open(terminalElement);
  fitter.fit();
  new ResizeObserver(() => fitter.fit()).observe(terminalElement);
  terminal.focus();

  const drawing = window.BstreeDrawing
    ? window.BstreeDrawing.create(document.getElementById('drawing'))
    : null;

  const output = new OutputRecord(keepWholeOutput);
  const page = {
    terminal,
    get output() {
      return output.view();
    },
    status: null,
    reading: false,
  };
  window.bstree = page;

  const statusText = document.getElementById('status');
  const restartButton = document.getElementById('restart');
  restartButton.addEventListener('click', () => {
    start();
    terminal.focus();
  });

  const discipline = new BstreeLineDiscipline({
    echo: (bytes) => terminal.write(bytes),
    column: () => terminal.buffer.active.cursorX,
    signal: (status) => {
      if (current) end(current, status);
    },
  });
  discipline.onReady = () => queueMicrotask(giveInput);

  terminal.onData((keys) => {
    if (current && !current.ended) discipline.type(keys);
    else if (/[\r\n]/.test(keys) && page.status !== null) start();
  });

  // ---- One run of the program ----

  let current = null;  // the run now on the page

  // Runs fn (which starts or resumes the program) until the program waits or ends.
  function run(me, fn) {
    try {
      fn();
    } catch (e) {
      if (e === 'unwind' || (e && e.name === 'ExitStatus')) return;  // it ended
      console.error(e);
      if (!me.ended) {
        terminal.write('\r\nbstree: ' + e + '\r\n');
        end(me, 134);
      }
    }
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
    run(me, () => deliver(chunk));
  }

  function end(me, status) {
    if (me.ended) return;
    sendGathered(me);
    me.ended = true;
    me.waitingRead = me.waitingWrite = null;
    page.reading = false;
    discipline.flush();
    // The status is shown, and kept, once the terminal has shown all the output.
    terminal.write('', () => {
      if (current !== me) return;
      page.status = status;
      statusText.textContent = 'The program ' + (STATUS_TEXT[status] || 'ended') +
        ' (exit status ' + status + '). Press Enter or the button to start again.';
      restartButton.hidden = false;
    });
  }

  // Output on its way to the terminal: the program's writes (one per line) are gathered
  // into chunks, given to the terminal, the record and the drawing whenever the program
  // waits, and whenever a chunk is full.
  const CHUNK = 64 << 10;

  function gather(me, bytes) {
    if (me.gathered + bytes.length > CHUNK) sendGathered(me);
    if (bytes.length > CHUNK) return show(me, bytes.slice(), true);
    me.chunk.set(bytes, me.gathered);
    me.gathered += bytes.length;
  }

  function sendGathered(me) {
    if (me.gathered === 0) return;
    const chunk = me.chunk.slice(0, me.gathered);
    me.gathered = 0;
    show(me, chunk, true);
  }

  // Gives bytes to the terminal (and, for standard output, to the record and the drawing).
  function show(me, bytes, isOutput) {
    if (isOutput) {
      output.append(bytes);
      if (drawing) drawing.write(bytes);
    }
    me.unshown += bytes.length;
    terminal.write(bytes, () => {
      me.unshown -= bytes.length;
      if (me.waitingWrite && me.unshown <= LOW_MARK) {
        const resume = me.waitingWrite;
        me.waitingWrite = null;
        queueMicrotask(() => run(me, resume));
      }
    });
  }

  // What the program's streams do (web/wasm/io.js); set on the module before it starts.
  function streams(me) {
    return {
      bstreeTakeInput: (room) => discipline.take(room),
      bstreeAwaitInput(room, deliver) {
        if (me.ended) return;
        sendGathered(me);
        me.waitingRead = { room, deliver };
        page.reading = true;
      },
      bstreeWrite(fd, bytes) {
        if (me.ended) return;
        if (fd === 1) return gather(me, bytes);
        sendGathered(me);  // what came before it first
        show(me, bytes.slice(), false);
      },
      bstreeMustWait: () => me.unshown + me.gathered > HIGH_MARK,
      bstreeAwaitTerminal(resume) {
        if (me.ended) return;
        sendGathered(me);
        me.waitingWrite = resume;
      },
      bstreeExit: (status) => end(me, status),
      bstreeOutOfMemory() {
        sendGathered(me);
        show(me, new TextEncoder().encode('bstree: out of memory\n'), false);
        end(me, 1);
      },
      onAbort: () => end(me, 134),
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    };
  }

  // Leaves only about `bytes` of the heap free, and the heap unable to grow.
  function leaveFree(module, bytes) {
    module.bstreeHeapFixed = true;
    const spare = module._malloc(bytes);
    for (let size = 1 << 20; size >= 8; size >>= 1) {
      while (module._malloc(size)) {}
    }
    if (spare) module._free(spare);
  }

  function start() {
    const me = {
      ended: false,
      waitingRead: null,   // the read the program waits on: { room, deliver }
      waitingWrite: null,  // how to resume a program that waits for the terminal
      unshown: 0,          // bytes given to the terminal and not yet taken in
      chunk: new Uint8Array(CHUNK),
      gathered: 0,         // bytes of output in chunk
    };
    current = me;
    discipline.flush();
    terminal.reset();
    output.clear();
    page.status = null;
    page.reading = false;
    if (drawing) drawing.reset();
    statusText.textContent = 'Running.';
    restartButton.hidden = true;
    createBstree(streams(me)).then((module) => {
      if (current !== me) return;
      if (freeHeap !== null) leaveFree(module, freeHeap);
      run(me, () => module.callMain([]));
    }, (error) => {
      statusText.textContent = 'The program could not be loaded: ' + error;
    });
  }

  start();
})();
