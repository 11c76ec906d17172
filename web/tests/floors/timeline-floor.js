// The floor of a step of the timeline (timeline.html): a slider and an SVG, and nothing
// else. When a key moves the slider to the turn whose markup bench.js has given it, the
// turn's tree is drawn from that markup, made in advance: one innerHTML of its nodes and
// edges, and the view that fits it. That is the least any page could do to show a turn;
// #drawing's data-turn then says the turn drawn, as the page's does, so that bench.js
// times both alike (from the key's keydown to the task after the frame that shows it).
//
// window.floor, for bench.js:
//   start(last, width, height)  the slider at turn `last` of 0..last, focused; the SVG
//                               as large as the page's
//   prepare(turn, viewBox, markup)
//                               what the slider's move to `turn` draws

const drawing = document.getElementById('drawing');
const svg = drawing.querySelector('svg');
const tree = svg.querySelector('g');
const slider = document.getElementById('timeline');
let next = {turn: -1, viewBox: '', markup: ''};

slider.addEventListener('input', () => {
  const turn = Number(slider.value);
  if (turn !== next.turn) return;  // nothing made for it: never shown as drawn
  svg.setAttribute('viewBox', next.viewBox);
  tree.innerHTML = next.markup;
  drawing.dataset.turn = String(turn);
});

function start(last, width, height) {
  svg.setAttribute('width', String(width));
  svg.setAttribute('height', String(height));
  slider.max = String(last);
  slider.value = String(last);
  drawing.dataset.turn = String(last);
  slider.focus();
}

function prepare(turn, viewBox, markup) {
  next = {turn, viewBox, markup};
}

window.floor = {start, prepare, runsProgram: false};
