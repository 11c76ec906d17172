// The session's past, turn by turn: what the program showed after each line it read whole.
// It is the program's own answer, not a model of it: the program is run again (program.js
// Rerun) on the chunks of input the session's program read, one at a time, and its output
// is read as the page reads it (diagram-reader.js) each time it asks for the next line.
//
//   const history = new History({freeHeap});
//   history.at(state, k)  // {found, path, still} after line k of state's run (0: before
//                         // the first line), or null while it cannot be told yet; still:
//                         // the line changed nothing the output shows
//
// The run again is given input only when a turn is asked for that it has not reached, and
// goes on from where it stopped: the whole past of a session costs one run of the program.
// The trees are kept small: an insertion only hangs leaves on the tree, so the tree shown
// after line k is the newest tree of its stretch without the nodes inserted after k. Each
// stretch keeps its newest tree, and the turn at which each of its nodes came; a tree that
// is not the one before with leaves hung on it begins a stretch of its own.

import {createReader} from './diagram-reader.js';
import {isCompiled, Rerun} from './program.js';
import {addedTo, NONE, pathOf} from './tree.js';

const EMPTY = Object.freeze({kind: 'empty'});
const KEPT = 4;  // turns made into trees kept, for a step back and forth

export class History {
  constructor({freeHeap = null} = {}) {
    this.freeHeap = freeHeap;
    this.forget(-1);
  }

  // A fresh program's past (its session's run), from its beginning.
  forget(run) {
    this.run = run;
    this.rerun = null;
    this.state = null;     // the session's state last asked about
    this.given = 0;        // chunks of input given to the run again
    this.reader = createReader();
    this.turns = [{found: EMPTY}];  // by turn: {found}, or {stretch, marked, why}; and still
    this.last = EMPTY;     // what the reader gave for the turn before
    this.stretch = null;   // the newest: {tree, ids}, its newest tree and its nodes' ids
    this.births = [];      // by a node's id: the turn it came at
    this.made = new Map();  // turn: {found, path}, for the KEPT last asked
  }

  at(state, k) {
    if (k > state.lineEnds || !this.follow(state)) return null;
    while (this.turns.length <= k && this.goesOn()) this.giveNext();
    return k < this.turns.length ? this.shown(k) : null;
  }

  // Runs the program again on the lines read so far, until `deadline` (performance.now()'s
  // time): while the page has nothing else to do, so that the first step back is as quick
  // as the rest. Whether there is more to run.
  prepare(state, deadline) {
    if (!this.follow(state)) return false;
    while (this.goesOn() && performance.now() < deadline) this.giveNext();
    return this.goesOn();
  }

  // The session's state to follow (its run's past, from the beginning if it is a fresh
  // one); false while the program cannot be run again yet.
  follow(state) {
    if (state.run !== this.run) this.forget(state.run);
    if (!isCompiled()) return false;
    this.state = state;
    if (this.rerun === null) this.start();
    return true;
  }

  goesOn() {
    return this.given < this.state.turns && !this.rerun.ended;
  }

  giveNext() {
    this.rerun.give(this.state.inputs[this.given++]);
    if (this.rerun.ended) this.readTurns();
  }

  start() {
    const write = (bytes) => this.reader.write(bytes);
    this.rerun = new Rerun({write, reads: () => this.readTurns()}, {freeHeap: this.freeHeap});
  }

  // The program asks for input (or has ended): each line that the chunks given so far
  // end has had all of its reply.
  readTurns() {
    const {ends, lineEnds} = this.state;
    while (this.turns.length <= lineEnds && ends[this.turns.length - 1] < this.given) {
      this.keep(this.reader.take(), this.turns.length);
    }
  }

  keep(found, turn) {
    const still = found === this.last;
    this.last = found;
    if (found.kind !== 'tree') return this.turns.push({found, still});
    if (this.stretch === null || found.tree !== this.stretch.tree) this.grow(found.tree, turn);
    const {ids} = this.stretch;
    this.turns.push({stretch: this.stretch, marked: found.marked === NONE ? NONE : ids[found.marked],
                     why: found.why, still});
  }

  // The newest tree is `tree`, its new nodes come at `turn`: the stretch grows to it, or a
  // new one begins. The turns kept before keep the stretch, not its tree, which is dropped.
  grow(tree, turn) {
    const stretch = this.stretch, added = stretch === null ? null : addedTo(stretch.tree, tree);
    const ids = new Int32Array(tree.size);
    for (let node = 0, old = 0; node < tree.size; node++) {
      if (added === null || added[node]) {
        ids[node] = this.births.length;
        this.births.push(turn);
      } else {
        ids[node] = stretch.ids[old++];
      }
    }
    if (added === null) this.stretch = {tree, ids};
    else Object.assign(stretch, {tree, ids});
  }

  // Turn k's tree and path, made from its stretch.
  shown(k) {
    if (!this.made.has(k)) {
      const turn = this.turns[k];
      const found = turn.found || Object.freeze(this.treeAt(turn, k));
      const path = found.kind === 'tree' ? pathOf(found) : null;
      this.made.set(k, Object.freeze({found, path, still: turn.still === true}));
      if (this.made.size > KEPT) this.made.delete(this.made.keys().next().value);
    }
    return this.made.get(k);
  }

  // The newest tree of the turn's stretch without the nodes that came after turn k; nodes
  // are numbered again in ascending order.
  treeAt({stretch, marked, why}, k) {
    const {tree, ids} = stretch, births = this.births;
    const number = new Int32Array(tree.size).fill(NONE);
    let size = 0, markedNode = NONE;
    for (let node = 0; node < tree.size; node++) {
      if (births[ids[node]] > k) continue;
      if (ids[node] === marked) markedNode = size;
      number[node] = size++;
    }
    const none = () => new Int32Array(size).fill(NONE);
    const kept = {size, root: number[tree.root], values: new Array(size),
                  depths: new Int32Array(size), lefts: none(), rights: none(), parents: none()};
    const link = (at) => (at === NONE ? NONE : number[at]);
    for (let node = 0; node < tree.size; node++) {
      const n = number[node];
      if (n === NONE) continue;
      kept.values[n] = tree.values[node];
      kept.depths[n] = tree.depths[node];
      kept.lefts[n] = link(tree.lefts[node]);
      kept.rights[n] = link(tree.rights[node]);
      kept.parents[n] = link(tree.parents[node]);
    }
    return {kind: 'tree', tree: kept, marked: markedNode, why};
  }
}
