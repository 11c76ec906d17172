// Compare orders: the values the session's program has inserted (those of the newest tree
// its output shows), given in another order to a second program beside the session. That
// program is the same one run again (history.js, program.js Rerun) on one line a value,
// its output read as the page reads it; it has a session of its own, drawn in #compare at
// the scale of the session's drawing, with a timeline of its own over its turns. Each
// panel says the height of the tree it shows and the comparisons its insertions took,
// from the depths in that program's diagram.
//
//   const comparison = createComparison(panel, session, {drawing, status, freeHeap, leave});
//   comparison.open(order);   // an order (orderOf): 'ascending', 'descending', 'shuffled'
//                             // (a fresh seed), 'shuffled:SEED', or values '30,50,70'
//   comparison.close();       // the session as it was before
//   comparison.linkPart();    // the order open as a link carries it, or null
//
// While it is open it follows the session: when the newest tree's values change, they are
// given again in the same order (a typed order that no longer holds them says so).

import {createDrawing, SharedScale} from './drawing.js';
import {History} from './history.js';
import {Session, shownOf} from './session.js';
import {createTimeline} from './timeline.js';

const SLICE_MS = 8;     // the second program runs this long at a time, then the page has a turn
const LISTED = 12;      // values listed in the caption before "…"
const KINDS = {ascending: 'in ascending order', descending: 'in descending order',
               shuffled: 'shuffled', typed: 'in the order typed'};

// ---- Orders -------------------------------------------------------------------------------

// An order as a link or the text field gives it: {kind, seed} or {kind: 'typed', values},
// or null when it is not one.
function orderOf(text) {
  const name = text.trim();
  if (name === 'ascending' || name === 'descending') return {kind: name};
  const shuffled = /^shuffled(?::(\d{1,10}))?$/.exec(name);
  if (shuffled) return {kind: 'shuffled', seed: shuffled[1] ? Number(shuffled[1]) >>> 0 : freshSeed()};
  const tokens = name.split(/[\s,]+/).filter((token) => token !== '');
  if (tokens.length === 0 || !tokens.every((token) => /^\d+$/.test(token))) return null;
  return {kind: 'typed', values: tokens.map(Number)};
}

const freshSeed = () => 1 + Math.floor(Math.random() * 0xfffffffe);

// The order as a link carries it: shuffled with its seed, so that the link gives the same.
function orderText(order) {
  if (order.kind === 'shuffled') return 'shuffled:' + order.seed;
  return order.kind === 'typed' ? order.values.join(',') : order.kind;
}

// The tree's values (ascending, as its nodes are numbered) in the order asked for:
// {values}, or {why} when a typed order does not hold the same values, each as often.
function arranged(order, ascending) {
  if (order.kind === 'ascending') return {values: ascending};
  if (order.kind === 'descending') return {values: ascending.slice().reverse()};
  if (order.kind === 'shuffled') return {values: shuffled(ascending, order.seed)};
  const why = differenceWords(order.values, ascending);
  return why === '' ? {values: order.values} : {why};
}

// Fisher-Yates, with a small seeded generator (xorshift32): the same seed, the same order.
function shuffled(values, seed) {
  const out = values.slice();
  let state = seed >>> 0 || 1;
  for (let i = out.length - 1; i > 0; i--) {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    const j = state % (i + 1);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

// What keeps `typed` from being an order of `values` ('' when nothing does).
function differenceWords(typed, values) {
  const counts = new Map();
  for (const value of values) counts.set(value, (counts.get(value) || 0) + 1);
  const extra = [];
  for (const value of typed) {
    if (counts.get(value) > 0) counts.set(value, counts.get(value) - 1);
    else extra.push(value);
  }
  const missing = Array.from(counts).flatMap(([value, n]) => new Array(n).fill(value));
  if (extra.length === 0 && missing.length === 0) return '';
  const parts = [];
  if (extra.length > 0) parts.push(listed(extra) + (extra.length === 1 ? ' is' : ' are') + ' not in the tree');
  if (missing.length > 0) parts.push(listed(missing) + (missing.length === 1 ? ' is' : ' are') + ' missing');
  return 'The order typed must hold the tree\'s values, each as often as the tree does: ' +
         parts.join('; ') + '.';
}

const listed = (values) => values.slice(0, LISTED).join(', ') + (values.length > LISTED ? ', …' : '');

// ---- Height and comparisons ----------------------------------------------------------------

// A tree's height and the comparisons its insertions took, in words: inserting a node at
// depth d took d comparisons, and the height is the greatest depth.
function measureWords(found) {
  if (found.kind === 'empty') return 'The tree is empty: no height, no comparisons.';
  if (found.kind !== 'tree') return '';
  const {size, depths} = found.tree;
  let height = 0, comparisons = 0;
  for (let node = 0; node < size; node++) {
    height = Math.max(height, depths[node]);
    comparisons += depths[node];
  }
  return 'Height ' + height + '; its ' + plural(size, 'insertion') + ' took ' +
         plural(comparisons, 'comparison') + '.';
}

// "1,234 comparisons": the digits grouped by hand, as toLocaleString costs its first
// call the loading of the locale's data.
const plural = (n, word) => String(n).replace(/\B(?=(\d{3})+$)/g, ',') + ' ' + word + (n === 1 ? '' : 's');

// A panel's words for the tree it shows, at the turn it shows.
function createMeasures(element, session) {
  let shown = null;
  const update = ({state}) => {
    const found = shownOf(state).found;
    if (found !== shown) element.textContent = measureWords((shown = found));
  };
  update({state: session.state});
  session.attach({update});
}

// ---- The comparison -----------------------------------------------------------------------

// The values of the tree the output shows: none for an empty tree, null when it cannot be read.
const valuesOf = (found) => (found.kind === 'tree' ? Array.from(found.tree.values)
                             : found.kind === 'empty' ? [] : null);
const sameValues = (a, b) => a === b || (a !== null && b !== null && a.length === b.length &&
                                         a.every((value, k) => value === b[k]));

class Comparison {
  constructor(panel, session, {drawing, status, freeHeap = null, leave}) {
    const find = (selector) => panel.querySelector(selector);
    this.parts = {box: find('#compare-panel'), drawing: find('#compare'), words: find('[data-compare-words]'),
                  field: find('[data-compare-order]'), form: find('[data-compare-form]'),
                  orders: find('#compare-orders')};
    this.session = session;
    this.status = status;
    this.own = new Session();  // the second program's
    this.history = new History({freeHeap});
    this.scale = new SharedScale();
    this.drawings = [drawing, createDrawing(this.parts.drawing, this.own)];
    createTimeline(find('#compare-turns'), this.own, {history: this.history, status});
    createMeasures(find('#measures'), session);
    createMeasures(find('#compare-measures'), this.own);
    this.order = null;   // the order open, or null
    this.folded = false; // the orders were folded when it opened
    this.values = null;  // the session's values it was last given
    this.lines = [];     // and the lines they made, in its order
    this.timer = 0;
    this.listen(panel, leave);
    session.attach(this);
  }

  listen(panel, leave) {
    for (const button of panel.querySelectorAll('button[data-compare]:not([type="submit"])')) {
      button.addEventListener('click', () => this.open(button.dataset.compare));
    }
    this.parts.form.addEventListener('submit', (event) => {
      event.preventDefault();
      if (!this.open(this.parts.field.value)) {
        this.status.say('"' + this.parts.field.value.trim() + '" is not an order: type the values, ' +
                        'each zero or more, separated by spaces or commas (30 50 70).');
      }
    });
    panel.querySelector('[data-compare-close]').addEventListener('click', () => this.close());
    // As the session's drawing: typing goes on in the terminal after a click on it.
    this.parts.drawing.addEventListener('click', (event) => event.detail > 0 && leave());
  }

  update({state, changed}) {
    if (this.order !== null && changed('found') && !sameValues(valuesOf(state.found), this.values)) {
      this.run();
    }
  }

  // Opens the comparison in `text`'s order (orderOf); false when it is not an order.
  open(text) {
    const order = orderOf(text);
    if (order === null) return false;
    if (this.order === null) this.folded = !this.parts.orders.open;  // as close() leaves them
    this.order = order;
    if (order.kind === 'typed') this.parts.field.value = order.values.join(' ');
    this.parts.box.hidden = false;
    this.parts.orders.open = true;  // to choose another
    for (const drawing of this.drawings) drawing.share(this.scale);
    this.run();
    return true;
  }

  // A link's comparison: opened, or dropped with a word.
  openLinked(text) {
    if (!this.open(text)) this.status.say('The link\'s comparison ("' + text + '") is not an order: ignored.');
  }

  close() {
    if (this.order === null) return;
    clearTimeout(this.timer);
    this.order = this.values = null;
    this.own.restart();
    this.parts.box.hidden = true;
    if (this.folded) this.parts.orders.open = false;
    for (const drawing of this.drawings) drawing.share(null);
  }

  linkPart() {
    return this.order === null ? null : orderText(this.order);
  }

  // The second program afresh, given the session's values now in the order open.
  run() {
    clearTimeout(this.timer);
    const values = valuesOf(this.session.state.found);
    this.values = values;
    this.own.restart();
    const made = values === null ? {why: 'The session\'s tree cannot be read: there are no values to compare.'}
                                 : arranged(this.order, values);
    this.parts.words.textContent = made.why ||
        'The same ' + plural(values.length, 'value') + ', ' + KINDS[this.order.kind] +
        (values.length > 0 ? ': ' + listed(made.values) : '') + '.';
    if (made.why) return;
    const encoder = new TextEncoder();
    this.lines = made.values.map((value) => encoder.encode(value + '\n'));
    if (this.lines.length > 0) this.own.dispatch({pending: true});
    this.step();
  }

  // Gives the program lines for SLICE_MS, then shows the tree its output shows, and goes on
  // after the page has had a turn.
  step() {
    const until = performance.now() + SLICE_MS;
    let shown = null;
    while (this.own.state.lineEnds < this.lines.length && performance.now() < until) {
      this.own.dispatch({input: this.lines[this.own.state.lineEnds]});
      shown = this.history.at(this.own.state, this.own.state.lineEnds);
      if (shown === null) {
        this.parts.words.textContent = 'The comparison cannot run until the program has loaded.';
        return this.own.dispatch({pending: false});
      }
    }
    const done = this.own.state.lineEnds === this.lines.length;
    if (shown !== null) this.own.dispatch({found: shown.found, pending: !done});
    if (!done) this.timer = setTimeout(() => this.step(), 0);
  }
}

export const createComparison = (panel, session, options) => new Comparison(panel, session, options);
