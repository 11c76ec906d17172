// Put before the runtime's code (--pre-js), inside the module.
//
// The program's WebAssembly is compiled once a page: the runtime would compile it anew for
// every program started, and each compile keeps memory of its own in the tab. The page
// (program.js) keeps the compiled module and hands it out through Module.bstreeCompile;
// each program is a fresh instance of it, with a memory of its own. A program run again
// at once on lines it is given (a replay) is handed the module compiled, as
// Module.bstreeCompiled, and made at once: it is ready when createBstree returns.
Module['instantiateWasm'] = function(imports, receiveInstance) {
  if (Module.bstreeCompiled) {
    receiveInstance(new WebAssembly.Instance(Module.bstreeCompiled, imports));
    return {};
  }
  Module.bstreeCompile(function binary() {
    return tryParseAsDataURI(wasmBinaryFile);  // -sSINGLE_FILE: embedded as a data: address
  }).then(function(module) {
    return WebAssembly.instantiate(module, imports);
  }).then(function(instance) {
    receiveInstance(instance);
  }, readyPromiseReject);
  return {};  // the exports come with receiveInstance
};
