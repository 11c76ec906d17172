// The text size of the terminal and the drawing, for a projector or a small screen: A+ and
// A− step through SIZES, the terminal's font in CSS pixels; the drawing's values and words
// grow with it (look.css, by --drawing-scale, and <html data-text-scaled> at a size other
// than the first). A size other than the first is kept in the session link (&size=N), and
// a page opened from such a link starts with it.
//
//   const textSize = createTextSize({terminal, buttons, refit, linked});
//   textSize.linked()  // the size for the link, or null for the first one
//
// buttons holds button[data-text-size] (smaller, larger); refit() fits the terminal to its
// box again; linked is the link's size as text (or null).

const SIZES = [10, 12, 14, 16, 18, 20, 24, 28];
const FIRST = SIZES.indexOf(14);
// The drawing's nodes grow about their middles, within the places the drawing gives them:
// up to this size's, past which the widest values would overlap the drawing's margin.
const DRAWING_LARGEST = 24, DRAWING_FONT = 14;

// The step of a size written in a link, or the first where it is not one of SIZES.
function stepOf(text) {
  const step = SIZES.findIndex((size) => String(size) === text);
  return step === -1 ? FIRST : step;
}

function create({terminal, buttons, refit, linked}) {
  let step = stepOf(linked);
  const button = (which) => buttons.querySelector(`[data-text-size="${which}"]`);
  const smaller = button('smaller'), larger = button('larger');

  function apply() {
    const size = SIZES[step], root = document.documentElement.style;
    terminal.options.fontSize = size;
    root.setProperty('--text-size', size + 'px');
    root.setProperty('--drawing-scale', String(Math.min(size, DRAWING_LARGEST) / DRAWING_FONT));
    document.documentElement.toggleAttribute('data-text-scaled', step !== FIRST);
    // At an end the button stays where it is, so that the keyboard's focus is not lost.
    smaller.setAttribute('aria-disabled', String(step === 0));
    larger.setAttribute('aria-disabled', String(step === SIZES.length - 1));
    refit();
  }

  // A click leaves the focus where it was (the terminal), so that typing goes on.
  buttons.addEventListener('mousedown', (event) => {
    if (event.target.closest('button')) event.preventDefault();
  });
  buttons.addEventListener('click', (event) => {
    const pressed = event.target.closest('button[data-text-size]');
    if (!pressed) return;
    const next = Math.min(Math.max(step + (pressed === larger ? 1 : -1), 0), SIZES.length - 1);
    if (next === step) return;
    step = next;
    apply();
  });
  apply();
  return {linked: () => (step === FIRST ? null : String(SIZES[step]))};
}

export {create as createTextSize};
