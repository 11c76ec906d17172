// The terminal's sides, as an xterm.js addon: where the terminal is wider than the element
// it scrolls in (a deep diagram's lines), a cue at each edge with text beyond it says how
// many columns lie that way, and a press on it (a click, a tap, or Enter once Tab has
// reached it) scrolls that way by most of what is in view.
//
//   terminal.loadAddon(new EdgeCues(document.getElementById('terminal')));
//
// The cues are buttons of class `edge-cue` with data-side `left` or `right`, put after the
// scroller in its parent, over its edges; hidden where nothing lies beyond.

const SIDES = [['left', -1, '\u2039'], ['right', 1, '\u203a']];
const SCROLL_SHARE = 0.8;  // of the width in view: a press's scroll

export class EdgeCues {
  constructor(scroller) {
    this.scroller = scroller;
    this.cues = [];
    this.disposables = [];
  }

  activate(terminal) {
    this.terminal = terminal;
    const {scroller} = this, host = scroller.parentElement;
    if (getComputedStyle(host).position === 'static') host.style.position = 'relative';
    this.cues = SIDES.map(([side, way, arrow]) => this.cue(side, way, arrow));
    host.insertBefore(this.cues[1], scroller.nextSibling);
    host.insertBefore(this.cues[0], scroller.nextSibling);
    const update = () => this.update();
    scroller.addEventListener('scroll', update, {passive: true});
    const sizes = new ResizeObserver(update);
    sizes.observe(scroller);
    if (terminal.element) sizes.observe(terminal.element);
    this.disposables.push(terminal.onResize(update), {dispose: () => sizes.disconnect()},
                          {dispose: () => scroller.removeEventListener('scroll', update)});
    update();
  }

  dispose() {
    for (const disposable of this.disposables) disposable.dispose();
    for (const cue of this.cues) cue.remove();
    this.disposables = this.cues = [];
  }

  cue(side, way, arrow) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'edge-cue';
    button.dataset.side = side;
    button.hidden = true;
    button.innerHTML = '<span class="edge-cue-arrow" aria-hidden="true">' + arrow +
                       '</span><span class="edge-cue-count"></span>';
    // A click leaves the focus in the terminal, so that typing goes on.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      this.scroller.scrollBy({left: way * SCROLL_SHARE * this.scroller.clientWidth});
    });
    return button;
  }

  // Each cue shown where columns lie beyond its edge, over the part of the scroller in view.
  update() {
    const {scroller, terminal} = this;
    const screen = terminal.element && terminal.element.querySelector('.xterm-screen');
    if (!screen) return;
    const text = screen.getBoundingClientRect(), box = scroller.getBoundingClientRect();
    const cell = text.width / terminal.cols, shownLeft = box.left + scroller.clientLeft;
    const beyond = {left: shownLeft - text.left, right: text.right - (shownLeft + scroller.clientWidth)};
    for (const cue of this.cues) {
      const side = cue.dataset.side;
      const columns = cell > 0 && beyond[side] > 0 ? Math.ceil(beyond[side] / cell - 0.05) : 0;
      cue.hidden = columns < 1;
      if (cue.hidden) continue;
      cue.style.top = scroller.offsetTop + 'px';
      cue.style.height = scroller.clientHeight + 'px';
      const host = scroller.parentElement;
      cue.style[side] = (side === 'left' ? scroller.offsetLeft
                         : host.clientWidth - scroller.offsetLeft - scroller.offsetWidth) + 'px';
      cue.querySelector('.edge-cue-count').textContent = String(columns);
      cue.title = columns + ' more column' + (columns === 1 ? '' : 's') + ' to the ' + side +
                  ': scroll the terminal ' + side;
      cue.setAttribute('aria-label', cue.title);
    }
  }
}
