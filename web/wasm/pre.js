// Put before the runtime's code (--pre-js), inside the module.
//
// The program's WebAssembly is compiled once a page: the runtime would compile it anew for
// every program started, and each compile keeps memory of its own in the tab. The page
// (page.js) keeps the compiled module and hands it out through Module.bstreeCompile; each
// program is a fresh instance of it, with a memory of its own.
Module['instantiateWasm'] = function(imports, receiveInstance) {
  Module.bstreeCompile(function binary() {
    return tryParseAsDataURI(wasmBinaryFile);  // -sSINGLE_FILE: embedded as a data: address
  }).then(function(module) {
    return WebAssembly.instantiate(module, imports);
  }).then(function(instance) {
    receiveInstance(instance);
  }, readyPromiseReject);
  return {};  // the exports come with receiveInstance
};
