// The drawing alone, for its tests (drawing.test.js bundles it, as the page is bundled,
// with drawing-harness.css, beside drawing-harness.html).
import {createDrawing} from '../drawing.js';
import {TreeFinder} from '../found.js';
import {Session} from '../session.js';

// A drawing of a session of its own, which the tests give the native program's output
// as the page does: write(bytes) is that output shown, reset() a fresh program, and
// point(node) the node pointed at from elsewhere (the outline, the terminal).
function makeDrawing(element) {
  const session = new Session();
  session.attach(new TreeFinder(session));
  session.restart();
  const drawing = createDrawing(element, session);
  return {
    session,
    write: (bytes) => session.dispatch({output: bytes}),
    reset: () => session.restart(),
    point: (node) => session.dispatch({pointed: node, pointedFrom: 'outline'}),
    fit: drawing.fit,
    zoom: drawing.zoom,
  };
}

window.makeDrawing = makeDrawing;
window.drawing = makeDrawing(document.getElementById('drawing'));
// What the drawing tells the session: each tree it shows, and the node the mouse is on.
window.said = [];
window.drawing.session.attach({
  update({state, changed}) {
    if (changed('found')) {
      const found = state.found;
      window.said.push({type: 'draw', size: found.kind === 'tree' ? found.tree.size : 0,
                        marked: found.kind === 'tree' ? found.marked : -1});
    }
    if (changed('pointed') && state.pointedFrom === 'drawing') {
      window.said.push({type: 'point', node: state.pointed});
    }
  },
});
