// Lines typed for the person, each when the program asks for input and no line is ready,
// as a person types at each prompt: each prompt on the screen is then followed by its
// line, and the session reads as a dialogue. The program's bytes are those of the lines
// typed, whenever they are typed.
//
//   const typist = new Typist(discipline);
//   typist.type(lines);  // queued, after those not typed yet
//   typist.offer();      // the program asks for input: the next line is typed if none is ready
//   typist.clear();      // a fresh program: nothing left to type

const ENTER = '\r';
const CTRL_V = '\x16';  // the line discipline takes the key after it as it is
const CONTROLS = /[\x00-\x1f\x7f]/g;

// The keys that give the program each line as it is: a control character in a line
// (kept with Ctrl-V when it was typed; a CR or LF too) is typed after Ctrl-V again, so
// that a line is one line.
function keysOf(lines) {
  return lines.map((line) => line.replace(CONTROLS, (c) => CTRL_V + c) + ENTER).join('');
}

export class Typist {
  constructor(discipline) {
    this.discipline = discipline;
    this.clear();
  }

  clear() {
    this.lines = [];
    this.next = 0;
  }

  get typing() {
    return this.next < this.lines.length;
  }

  // The lines not typed yet.
  get remaining() {
    return this.lines.slice(this.next);
  }

  type(lines) {
    this.lines = this.lines.slice(this.next).concat(lines);
    this.next = 0;
  }

  offer() {
    if (this.typing && !this.discipline.hasReady) this.discipline.type(keysOf([this.lines[this.next++]]));
  }
}
