// The page's glue: runs the program (bstree.js, main.cpp built as WebAssembly) in the
// terminal. Keys go through the line discipline (terminal.js) to the program's standard
// input; its standard output goes, byte for byte, to the terminal and to the drawing.
//
// window.bstree, for the tests and for the curious, in the browser's console:
//   terminal  the xterm.js Terminal
//   output    a Uint8Array of what the program wrote to standard output; the last MiB
//             of it, or all of it when the page is opened as index.html?keep-output
//   status    the program's exit status once it has ended, null while it runs
//   reading   true while the program waits for input, none is ready, and the terminal
//             shows all that was written
// A fresh program starts them anew.
//
// index.html?free-heap=BYTES starts each program with only about that much of its heap
// free, to show what it does when memory runs out.

(function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const keepWholeOutput = params.has('keep-output');
  const freeHeap = /^\d+$/.test(params.get('free-heap') || '') ? Number(params.get('free-heap')) : null;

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
  BstreeLook.follow(terminal);

  // The drawing of the tree (drawing.js), where there is one. It reads the output as it
  // comes; a fault of its own is reported in the console, and the program goes on.
  const drawing = (() => {
    if (!window.BstreeDrawing) return null;
    let made;
    try {
      made = window.BstreeDrawing.create(document.getElementById('drawing'));
    } catch (e) {
      console.error('the drawing:', e);
      return null;
    }
    const guarded = (call) => {
      try {
        call();
      } catch (e) {
        console.error('the drawing:', e);
      }
    };
    return {
      write: (bytes) => guarded(() => made.write(bytes)),
      reset: () => guarded(() => made.reset()),
      point: (node) => guarded(() => made.point(node)),
    };
  })();

  const output = new OutputRecord(keepWholeOutput);
  // What a screen reader hears (announcer.js), the drawing told node by node
  // (tree-outline.js), and the session printed and saved (paper.js).
  const announcer = BstreeAnnouncer.create(document.getElementById('answers'));
  if (drawing) {
    BstreeTreeOutline.create(document.getElementById('tree-outline'),
                             document.getElementById('drawing'), drawing.point);
  }
  BstreePaper.create({terminal, sheet: document.getElementById('sheet'),
                      drawingElement: document.getElementById('drawing'),
                      saveButton: document.getElementById('save-session')});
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
    echo: (bytes) => {
      if (current && !current.ended) enqueue(current, bytes);
    },
    column: () => terminal.buffer.active.cursorX,
    columns: () => terminal.cols,
    signal: (status) => {
      if (current) end(current, status, true);
    },
  });
  discipline.onReady = () => queueMicrotask(giveInput);
  // The lines of a session link (session-link.js), typed at the first prompt.
  const typeLink = window.BstreeSessionLink &&
                   BstreeSessionLink.create(terminal, discipline, statusText);

  terminal.onData((keys) => {
    if (current && !current.ended) discipline.type(keys);
    else if (/[\r\n]/.test(keys) && page.status !== null) start();
  });

  // Runs a function in a task of its own, soon (setTimeout would wait 4 ms at times).
  const soonQueue = [];
  const soonChannel = new MessageChannel();
  soonChannel.port1.onmessage = () => soonQueue.shift()();
  const soon = (fn) => {
    soonQueue.push(fn);
    soonChannel.port2.postMessage(0);
  };

  // ---- One run of the program ----

  let current = null;  // the run now on the page

  // Runs fn (which starts or resumes the program) until the program waits or ends.
  function run(me, fn) {
    if (me.ended) return;
    me.yieldAt = performance.now() + RUN_SLICE_MS;
    try {
      fn();
    } catch (e) {
      if (e === 'unwind' || (e && e.name === 'ExitStatus')) return;  // it ended
      console.error(e);
      if (!me.ended) {
        enqueue(me, new TextEncoder().encode('\nbstree: ' + e + '\n'));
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

  // The program has ended: an interrupt (Ctrl-C) also drops the output not yet shown, as
  // a terminal's driver does. The status is kept, and shown, once the terminal shows all.
  function end(me, status, interrupted = false) {
    if (me.ended) return;
    sendGathered(me);
    me.ended = true;
    me.status = status;
    me.waitingRead = me.waitingWrite = null;
    page.reading = false;
    discipline.discard();
    if (interrupted) {
      me.queue = [];
      me.queued = 0;
    }
    whenShown(me);
  }

  // ---- Output on its way to the terminal ----
  //
  // The program's writes (one per line) are gathered into chunks; a chunk goes to the
  // record, the drawing and the terminal's queue when it is full and whenever the program
  // waits. The terminal takes the queue a slice at a time, between turns of the program,
  // so that the page stays responsive however much is printed. What the queue holds
  // beyond the terminal's whole buffer (scrollback and screen) would only scroll out of
  // it unseen: it is dropped before the terminal spends time on it, and the terminal ends
  // just as if it had shown it all.
  const CHUNK = 64 << 10;       // bytes gathered before they go on
  const SLICE = 32 << 10;       // bytes given to the terminal at a time, at most
  const SLICE_LINES = 200;      // and lines
  const TRIM_AT = 2 << 20;      // the queue is trimmed when it holds more bytes than this
  const QUEUE_HIGH = 16 << 20;  // the program waits while more is queued (long lines)
  const QUEUE_LOW = 4 << 20;    // and goes on below this
  const RUN_SLICE_MS = 8;       // the program runs this long at a time, then the page

  function gather(me, bytes) {
    if (me.gathered + bytes.length > CHUNK) sendGathered(me);
    if (bytes.length > CHUNK) return sendOutput(me, bytes.slice());
    me.chunk.set(bytes, me.gathered);
    me.gathered += bytes.length;
  }

  function sendGathered(me) {
    if (me.gathered === 0) return;
    const chunk = me.chunk.slice(0, me.gathered);
    me.gathered = 0;
    sendOutput(me, chunk);
  }

  function sendOutput(me, chunk) {
    output.append(chunk);
    announcer.write(chunk);
    if (drawing) drawing.write(chunk);
    enqueue(me, chunk);
  }

  function enqueue(me, bytes) {
    me.queue.push(bytes);
    me.queued += bytes.length;
    page.reading = false;
    if (me.queued > TRIM_AT) trim(me);
    pump(me);
  }

  // Drops what comes before the last (scrollback + rows + 1) newlines of the queue,
  // keeping that newline itself, so that the line the terminal is on still ends.
  function trim(me) {
    let lines = terminal.options.scrollback + terminal.rows + 1;
    for (let i = me.queue.length - 1; i >= 0; i--) {
      const chunk = me.queue[i];
      let at = chunk.length;
      while (at > 0 && (at = chunk.lastIndexOf(0x0a, at - 1)) >= 0) {
        if (--lines === 0) {
          const dropped = me.queue.splice(0, i);
          me.queue[0] = chunk.subarray(at);
          me.queued -= dropped.reduce((sum, c) => sum + c.length, 0) + at;
          return;
        }
        if (at === 0) break;
      }
    }
  }

  function pump(me) {
    if (me.inTerminal || me.queued === 0 || current !== me) return;
    const slice = takeSlice(me);
    me.inTerminal = true;
    terminal.write(slice, () => {
      me.inTerminal = false;
      if (me.waitingWrite && me.queued <= QUEUE_LOW) {
        const resume = me.waitingWrite;
        me.waitingWrite = null;
        soon(() => run(me, resume));
      }
      if (me.queued > 0) soon(() => pump(me));
      else whenShown(me);
    });
  }

  // The front of the queue, up to SLICE bytes and SLICE_LINES lines: the terminal takes
  // each line it adds to its buffer in its own time, the more so while the buffer grows.
  function takeSlice(me) {
    const parts = [];
    let size = 0, lines = 0;
    while (me.queue.length > 0 && size < SLICE && lines < SLICE_LINES) {
      const chunk = me.queue[0];
      let end = Math.min(chunk.length, SLICE - size);
      for (let at = chunk.indexOf(0x0a); at >= 0 && at < end; at = chunk.indexOf(0x0a, at + 1)) {
        if (++lines === SLICE_LINES) {
          end = at + 1;
          break;
        }
      }
      if (end === chunk.length) me.queue.shift();
      else me.queue[0] = chunk.subarray(end);
      parts.push(end === chunk.length ? chunk : chunk.subarray(0, end));
      size += end;
    }
    me.queued -= size;
    if (parts.length === 1) return parts[0];
    const slice = new Uint8Array(size);
    parts.reduce((at, part) => (slice.set(part, at), at + part.length), 0);
    return slice;
  }

  // All is shown: the program is reading, or its end is told.
  function whenShown(me) {
    if (me.queued > 0 || me.inTerminal || current !== me) return;
    if (me.waitingRead) page.reading = true;
    if (me.waitingRead || me.ended) announcer.flush();
    if (me.waitingRead && typeLink) typeLink();
    if (!me.ended || page.status !== null) return;
    page.status = me.status;
    statusText.textContent = 'The program ' + (STATUS_TEXT[me.status] || 'ended') +
      ' (exit status ' + me.status + '). Press Enter or the button to start again.';
    restartButton.hidden = false;
  }

  // What the program's streams do (web/wasm/io.js); set on the module before it starts.
  function streams(me) {
    return {
      bstreeTakeInput: (room) => discipline.take(room),
      bstreeAwaitInput(room, deliver) {
        if (me.ended) return;
        sendGathered(me);
        me.waitingRead = { room, deliver };
        whenShown(me);
      },
      bstreeWrite(fd, bytes) {
        if (me.ended) return;
        if (fd === 1) return gather(me, bytes);
        sendGathered(me);  // what came before it first
        announcer.write(bytes);
        enqueue(me, bytes.slice());
      },
      // Asked after every write: the clock is read at every 32nd.
      bstreeMustWait: () => me.queued > QUEUE_HIGH ||
        ((++me.writes & 31) === 0 && performance.now() > me.yieldAt),
      bstreeAwaitTerminal(resume) {
        if (me.ended) return;
        sendGathered(me);
        if (me.queued > QUEUE_HIGH) me.waitingWrite = resume;  // until the terminal catches up
        else soon(() => run(me, resume));                     // after the page has had a turn
      },
      bstreeExit: (status) => end(me, status),
      bstreeOutOfMemory() {
        sendGathered(me);
        enqueue(me, new TextEncoder().encode('bstree: out of memory\n'));
        end(me, 1);
      },
      onAbort: () => end(me, 134),
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    };
  }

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

  function start() {
    const me = {
      ended: false,
      status: null,
      waitingRead: null,   // the read the program waits on: { room, deliver }
      waitingWrite: null,  // how to resume a program that waits for the terminal
      yieldAt: 0,          // when the program is to let the page run
      writes: 0,           // the program's writes so far
      chunk: new Uint8Array(CHUNK),
      gathered: 0,         // bytes of output in chunk
      queue: [],           // chunks for the terminal, oldest first
      queued: 0,           // bytes in queue
      inTerminal: false,   // a slice is with the terminal
    };
    current = me;
    discipline.reset();
    terminal.reset();
    output.clear();
    announcer.reset();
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

  start();  // first, so that the program compiles while the terminal is laid out
  const terminalElement = document.getElementById('terminal');
  terminal.open(terminalElement);
  fitter.fit();
  if (drawing && window.BstreeLinks) {
    BstreeLinks.create(terminal, drawing, document.getElementById('drawing'));
  }
  new ResizeObserver(() => fitter.fit()).observe(terminalElement);
  terminal.focus();
  // The drawing is used with the mouse: keys typed after a click on it or on its buttons
  // still go to the program (and Enter does not press the button again). A button pressed
  // from the keyboard (a click of detail 0) keeps the focus; the page does not scroll.
  document.getElementById('drawing').addEventListener('click', (event) => {
    if (event.detail > 0 && terminal.textarea) terminal.textarea.focus({ preventScroll: true });
  });
})();
