// The program's standard streams in the page. Linked into the WebAssembly build with
// --js-library: these functions replace the WASI calls that read(2), write(2) and exit go
// through, and hand the bytes to the page (page.js), which sets the Module.bstree*
// functions below before the program starts.
//
// Under Asyncify a read that must wait for the user unwinds the program's stack and
// returns to the browser; the page calls back when a line is there, and the program goes
// on where it stopped. A write waits the same way when page.js asks it to (the terminal is
// far behind, or the program has had its turn and the page is to have one). When
// the program goes on, the call it stopped in is made again, to finish: hence the checks
// of Asyncify.state, so that its work is done once.

var BstreeStreams = {
  // read(2): one chunk of typed input, as a terminal in canonical mode gives it (a whole
  // line, or what Ctrl-D sent), or 0 bytes at the end of input.
  fd_read__sig: 'iiiii',
  fd_read: function(fd, iov, iovcnt, pnum) {
    if (fd !== 0) return 8;  // EBADF: the program reads standard input alone
    var start = HEAPU32[iov >> 2], room = HEAPU32[(iov + 4) >> 2];  // the program has one buffer
    if (Asyncify.state === Asyncify.State.Normal) {
      Module.bstreeKeepAsyncifyData();
      var ready = Module.bstreeTakeInput(room);
      if (ready) {
        HEAPU8.set(ready, start);
        HEAPU32[pnum >> 2] = ready.length;
        return 0;
      }
    }
    return Asyncify.handleSleep(function(wakeUp) {
      Module.bstreeAwaitInput(room, function(bytes) {
        HEAPU8.set(bytes, HEAPU32[iov >> 2]);
        HEAPU32[pnum >> 2] = bytes.length;
        wakeUp(0);
      });
    });
  },

  // write(2): standard output (1) and standard error (2) are taken whole, and copied by
  // page.js before the program goes on; then the program waits if Module.bstreeMustWait()
  // says so: the terminal has too much left to show, or the program has run its turn.
  fd_write__sig: 'iiiii',
  fd_write: function(fd, iov, iovcnt, pnum) {
    if (fd !== 1 && fd !== 2) return 8;  // EBADF
    if (Asyncify.state === Asyncify.State.Normal) {
      Module.bstreeKeepAsyncifyData();
      var total = 0;
      for (var i = 0; i < iovcnt; i++) {
        var start = HEAPU32[(iov + 8 * i) >> 2], length = HEAPU32[(iov + 8 * i + 4) >> 2];
        Module.bstreeWrite(fd, HEAPU8.subarray(start, start + length));  // copied at once
        total += length;
      }
      HEAPU32[pnum >> 2] = total;
      if (!Module.bstreeMustWait()) return 0;
    }
    return Asyncify.handleSleep(function(wakeUp) {
      Module.bstreeAwaitTerminal(function() { wakeUp(0); });
    });
  },

  // exit() and _Exit(): the page is told the status; throwing 'unwind' (the runtime's
  // own marker for a program that stops on purpose) leaves the program's code.
  exit__sig: 'vi',
  exit: function(code) {
    Module.bstreeExit(code);
    throw 'unwind';
  },
  proc_exit__sig: 'vi',
  proc_exit: function(code) {
    Module.bstreeExit(code);
    throw 'unwind';
  },

  // Growing the heap: refused while the page has fixed its size (to leave the program only
  // a little memory, for ?free-heap=), otherwise as the runtime does it, up to the maximum.
  emscripten_resize_heap__deps: ['$emscripten_realloc_buffer', 'emscripten_get_heap_max'],
  emscripten_resize_heap: function(requestedSize) {
    var maximum = _emscripten_get_heap_max();
    requestedSize = requestedSize >>> 0;
    if (Module.bstreeHeapFixed || requestedSize > maximum) return false;
    var doubled = Math.min(maximum, HEAPU8.length * 2);
    return emscripten_realloc_buffer(Math.max(requestedSize, doubled)) ? true : false;
  },
};

mergeInto(LibraryManager.library, BstreeStreams);
