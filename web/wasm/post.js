// Appended to the runtime's code (--post-js), inside the module.
//
// Each time the program waits, Asyncify needs a block of memory to keep the program's
// stack in, and the runtime would take it with malloc at that moment and free it after:
// with the heap full (just when the program has said it is out of memory) that malloc
// fails and the program would end silently, or worse. So the block is taken once, at the
// first wait, and kept for the life of the program; if even that fails, the program ends
// as it does natively when memory is too short to go on.
(function keepAsyncifyData() {
  var kept = 0;
  var allocate = Asyncify.allocateData;
  Asyncify.allocateData = function() {
    if (!kept) kept = allocate();
    if (!kept) {
      Module.bstreeOutOfMemory();
      throw 'unwind';
    }
    Asyncify.setDataHeader(kept, kept + 12, Asyncify.StackSize);
    Asyncify.setDataRewindFunc(kept);
    return kept;
  };
  _free = Module['_free'] = function(pointer) {
    if (pointer !== kept) Module['asm']['free'](pointer);
  };
})();
