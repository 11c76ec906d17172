// The cue at a side of the terminal beyond which its lines go on (a diagram deeper than
// the panel is wide, or the greeting on a phone): a button at that edge, shown only while
// there is more that way, which scrolls the terminal's box sideways by most of its width.
// A line of the diagram never wraps; this is how its end is reached.
//
//   followSideways(box, {left, right});  // box: the element that scrolls (#terminal)

const STEP = 0.8;  // of the box's width a press scrolls

function follow(box, {left, right}) {
  const update = () => {
    left.hidden = box.scrollLeft <= 1;
    right.hidden = box.scrollLeft + box.clientWidth >= box.scrollWidth - 1;
  };
  const scroll = (direction) => {
    box.scrollLeft += direction * Math.round(box.clientWidth * STEP);
    update();
  };
  for (const [button, direction] of [[left, -1], [right, 1]]) {
    // A click or a tap leaves the focus in the terminal, so that typing goes on.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => scroll(direction));
  }
  box.addEventListener('scroll', update, {passive: true});
  // The box's size, and its lines' width (the terminal widened or refitted).
  const sizes = new ResizeObserver(update);
  sizes.observe(box);
  for (const child of box.children) sizes.observe(child);
  update();
}

export {follow as followSideways};
