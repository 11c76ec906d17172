// Appended to the runtime's code (--post-js), inside the module.
//
// Each time the program waits, Asyncify needs a block of memory to keep the program's
// stack in, and the runtime would take it with malloc at that moment and free it after:
// with the heap full (just when the program has said it is out of memory) that malloc
// fails and the program would end silently, or worse. So the block is taken once, at the
// program's first read or write (io.js calls Module.bstreeKeepAsyncifyData), and kept for
// the life of the program: whether and when a run waits, its heap is the same, and so is
// that of the program run again on the same lines (which never waits). If even that
// fails, the program ends as it does natively when memory is too short to go on.
(function keepAsyncifyData() {
  var kept = 0;
  Module.bstreeKeepAsyncifyData = function() {
    if (kept) return;
    kept = _malloc(12 + Asyncify.StackSize);
    if (!kept) {
      Module.bstreeOutOfMemory();
      throw 'unwind';
    }
  };
  Asyncify.allocateData = function() {
    Module.bstreeKeepAsyncifyData();
    Asyncify.setDataHeader(kept, kept + 12, Asyncify.StackSize);
    Asyncify.setDataRewindFunc(kept);
    return kept;
  };
  _free = Module['_free'] = function(pointer) {
    if (pointer !== kept) Module['asm']['free'](pointer);
  };
})();
