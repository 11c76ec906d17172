// The program's output kept: all of it, or its last MiB (window.bstree.output; the
// program run again, program.js, keeps all).
//
//   const record = new OutputRecord(keepWhole);
//   record.append(bytes);  // each piece of output, in order (copied)
//   record.view();         // what is kept, as one Uint8Array
//   record.clear();        // a fresh program

const OUTPUT_TAIL = 1 << 20;  // bytes of output kept, unless all is

export class OutputRecord {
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
