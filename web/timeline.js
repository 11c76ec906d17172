// The timeline under the drawing: a slider (#timeline) whose value is the turn shown, from
// 0 (the empty tree, before the first line) to the last line the program has read whole;
// step back, step forward, and play or pause at a speed one chooses. At the last turn the
// page shows what the output shows now, and follows it; at an earlier one, the session's
// `past` is that turn's tree (history.js), which the drawing, the outline, the links and
// the terminal show (turn-rows.js).
//
//   const timeline = createTimeline(element, session, {history, status});  // makes its controls
//   timeline.show(k);  // shows turn k (the last: follows the program again)
//
// Play draws each turn's path node by node (the `reveal` of the session's past), then
// goes on to the next turn; with reduced motion it steps a turn at a time, path and all.

import {turnShown} from './session.js';
import {turnWords} from './tree.js';

const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';
const PREPARED_FROM = 100;  // lines: a shorter session's past is run again at once, unseen
const IDLE_SLICE_MS = 8;    // where the browser does not say how long it will be idle

// Calls fn(deadline) when the page is idle, deadline the performance.now() time to stop.
function idle(fn) {
  if (typeof requestIdleCallback === 'function') {
    requestIdleCallback((idle) => fn(performance.now() + idle.timeRemaining()));
  } else {
    setTimeout(() => fn(performance.now() + IDLE_SLICE_MS), 0);
  }
}

// The controls, put before what the element holds already (the session's Undo): the slider
// has the id and name the element's data-slider-id and data-slider-label give.
const CONTROLS =
    '<button type="button" data-step="back" title="Step back a turn" aria-label="Step back">&#9664;</button>' +
    '<input type="range" min="0" max="0" value="0" step="1">' +
    '<button type="button" data-step="forward" title="Step forward a turn" aria-label="Step forward">&#9654;</button>' +
    '<button type="button" data-play aria-pressed="false">Play</button>' +
    '<select data-speed aria-label="Speed of play"><option value="2400">Slow</option>' +
    '<option value="1000" selected>Normal</option><option value="300">Fast</option></select>';

function buildControls(element) {
  element.insertAdjacentHTML('afterbegin', CONTROLS);
  element.insertAdjacentHTML('beforeend', '<span class="timeline-words" data-turn-words aria-hidden="true"></span>');
  const slider = element.querySelector('input[type="range"]');
  slider.id = element.dataset.sliderId;
  slider.setAttribute('aria-label', element.dataset.sliderLabel);
}

class Timeline {
  constructor(element, session, {history, status}) {
    buildControls(element);
    this.session = session;
    this.history = history;
    this.status = status;
    this.playing = 0;  // the timer of a play, or 0
    this.frame = 0;    // the animation frame that renders the controls, or 0
    this.preparing = false;  // the history is to be made ahead at the next idle time
    const find = (selector) => element.querySelector(selector);
    this.parts = {slider: find('input[type="range"]'), back: find('[data-step="back"]'),
                  forward: find('[data-step="forward"]'), play: find('[data-play]'),
                  speed: find('[data-speed]'), words: find('[data-turn-words]')};
    const {slider, back, forward, play} = this.parts;
    slider.addEventListener('input', () => this.show(Number(slider.value)));
    back.addEventListener('click', () => this.show(turnShown(session.state) - 1));
    forward.addEventListener('click', () => this.show(turnShown(session.state) + 1));
    play.addEventListener('click', () => (this.playing ? this.pause() : this.play()));
    session.attach(this);
  }

  // The controls follow the session at the next frame: a paste reads thousands of lines
  // in a frame, each of which is a turn more.
  update({state, changed}) {
    if (changed('run')) this.pause();
    if (changed('reading') && state.reading && state.lineEnds >= PREPARED_FROM) this.prepareSoon();
    if (!changed('lineEnds') && !changed('past') && !changed('run')) return;
    if (this.frame === 0) this.frame = requestAnimationFrame(() => this.render());
  }

  render() {
    this.frame = 0;
    const state = this.session.state, {slider, back, forward, words} = this.parts;
    const turn = turnShown(state);
    slider.max = String(state.lineEnds);
    slider.value = String(turn);
    const text = this.wordsOf(state, turn);
    slider.setAttribute('aria-valuetext', text);
    words.textContent = text;
    back.disabled = turn === 0;
    forward.disabled = turn >= state.lineEnds;
  }

  // The history is made ahead, in the time the page has nothing else to do, once the
  // program waits: a session's first step back would otherwise run the program again over
  // all of it at once (a quarter of a second for a paste of a thousand values).
  prepareSoon() {
    if (this.preparing) return;
    this.preparing = true;
    idle((deadline) => {
      this.preparing = false;
      const state = this.session.state;
      if (state.reading && this.history.prepare(state, deadline)) this.prepareSoon();
    });
  }

  wordsOf(state, turn) {
    if (state.past !== null) return turnWords(turn, state.lineEnds, state.past);
    return 'turn ' + turn + ' of ' + turn + (state.lineEnds > 0 ? ': the latest' : '');
  }

  // Shows turn k: an earlier one as the program showed it then, the last as it is now.
  show(k, reveal = undefined) {
    const state = this.session.state, turn = Math.max(0, Math.min(k, state.lineEnds));
    if (turn === state.lineEnds) {
      if (state.past !== null) this.session.dispatch({past: null});
      return true;
    }
    const shown = this.history.at(state, turn);
    if (shown === null) {
      this.status.say('The turns cannot be shown until the program has loaded.');
      return false;
    }
    this.session.dispatch({past: Object.freeze({turn, ...shown, reveal})});
    return true;
  }

  // ---- Play --------------------------------------------------------------------------------

  play() {
    const {play} = this.parts;
    if (turnShown(this.session.state) >= this.session.state.lineEnds) this.show(0);
    play.setAttribute('aria-pressed', 'true');
    play.textContent = 'Pause';
    this.playing = setTimeout(() => this.tick(), this.stepMs());
  }

  pause() {
    clearTimeout(this.playing);
    this.playing = 0;
    const {play} = this.parts;
    play.setAttribute('aria-pressed', 'false');
    play.textContent = 'Play';
  }

  // One step of a play: the next node of the path shown, or else the next turn.
  tick() {
    const state = this.session.state, past = state.past;
    const animated = !matchMedia(REDUCED_MOTION).matches;
    if (past !== null && past.path !== null && past.reveal < past.path.nodes.length) {
      this.session.dispatch({past: Object.freeze({...past, reveal: past.reveal + 1})});
    } else if (turnShown(state) >= state.lineEnds) {
      return this.pause();
    } else {
      const next = turnShown(state) + 1;
      if (!this.show(next, animated && next < state.lineEnds ? 0 : undefined)) return this.pause();
    }
    this.playing = setTimeout(() => this.tick(), this.stepMs());
  }

  // Milliseconds a step: a turn, or a node of its path while it is drawn.
  stepMs() {
    const turnMs = Number(this.parts.speed.value);
    const past = this.session.state.past;
    const nodes = past && past.path && past.reveal !== undefined ? past.path.nodes.length : 1;
    return Math.max(turnMs / (nodes + 1), 16);
  }
}

export const createTimeline = (element, session, options) => new Timeline(element, session, options);
