// What the output shows, for the session: the reader of the tree (diagram-reader.js) is
// given the output as the terminal shows it, and read at an animation frame, so that a
// burst of output is read once (the session is `pending` until then).
//
//   session.attach(new TreeFinder(session));
//
// While output pours in (a paste), the reading waits for it to pause: the program waits
// for input, or a frame came with no output, or BURST_MS passed. Each
// drawing of a large tree costs about what the terminal spends on one insertion, so a
// paste of a thousand values is read and drawn once or twice instead of at every frame.

import {createReader} from './diagram-reader.js';

const BURST_MS = 1000;

export class TreeFinder {
  constructor(session) {
    this.session = session;
    this.reader = createReader();
    this.frame = 0;
    this.wrote = false;     // output came since the last frame
    this.waitingSince = 0;  // when the reading began to wait for the output to pause
  }

  update({before, changed, output}) {
    if (changed('run')) {
      this.reader.reset();
      cancelAnimationFrame(this.frame);
      this.frame = 0;
    }
    if (output === undefined) return;
    this.reader.write(output);
    this.wrote = true;
    if (!before.pending) this.waitingSince = performance.now();
    this.schedule();
  }

  schedule() {
    if (this.frame === 0) this.frame = requestAnimationFrame((now) => this.atFrame(now));
  }

  atFrame(now) {
    this.frame = 0;
    const paused = !this.wrote || this.session.state.waiting || now - this.waitingSince > BURST_MS;
    this.wrote = false;
    if (!paused) return this.schedule();
    this.session.dispatch({found: this.reader.take(), pending: false});
  }
}
