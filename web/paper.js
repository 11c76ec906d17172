// The session on paper and in a file: all of it, typed lines and answers, from the
// greeting on, however long it is. The terminal keeps only its last lines, so the text is
// the program's own: the program is a function of its input, and is run again on the
// lines the session gave it (program.js replay), each reply cut where the terminal
// stopped showing it (an interrupt drops what was not shown yet). Each line read is
// shown after the reply before it, as the terminal echoes a line typed at the prompt.
//
//   createPaper(session, {sheet, drawing, save, freeHeap});
//
// sheet is an element shown only in print (look.css): before the page is printed it gets
// the session's text and a copy of the drawing (#drawing) fitted to the whole tree, on a
// page of its own. The button `save` saves the text as bstree.txt, named as the
// drawing's files are; freeHeap is the program's, as the page started it.

import {MARGIN, download} from './drawing.js';
import {inputsOf, replyStartsOf} from './session.js';
import {replay} from './program.js';

const FILE_NAME = 'bstree.txt';
const SIGNAL_ECHO = {130: '^C', 131: '^\\'};  // how an interrupt and a quit end the text

// The session's whole text, as a terminal shows the lines typed and the answers, or
// null before the program has been compiled: the output as far as it was shown, each
// line read shown where the program read it.
export function sessionText(state, freeHeap = null) {
  const inputs = inputsOf(state), starts = replyStartsOf(state);
  const output = replay(inputs, {freeHeap});
  if (output === null) return null;
  const decoder = new TextDecoder(), parts = [];
  let from = 0;
  inputs.forEach((input, k) => {
    if (starts[k] > state.shown) return;
    parts.push(decoder.decode(output.subarray(from, starts[k]), {stream: true}), echoOf(input));
    from = starts[k];
  });
  parts.push(decoder.decode(output.subarray(from, state.shown)), SIGNAL_ECHO[state.status] || '');
  const text = parts.join('');
  return text.endsWith('\n') || text === '' ? text : text + '\n';
}

// A line as the terminal echoes it: controls but tab and the newline as ^X.
function echoOf(bytes) {
  return new TextDecoder().decode(bytes).replace(/[\0-\x08\x0b-\x1f\x7f]/g, (c) =>
    '^' + String.fromCharCode(c.charCodeAt(0) ^ 0x40));
}

function create(session, {sheet, drawing, save, freeHeap}) {
  // The drawing as it is, its view widened to the whole tree: measured where it is laid
  // out, on the screen (before printing) or in print (print media, where it is hidden).
  function addWholeDrawing() {
    const svg = drawing.querySelector('svg');
    if (!svg || svg.style.display === 'none' || !svg.querySelector('.node')) return;
    const copy = svg.cloneNode(true);
    copy.removeAttribute('style');
    copy.setAttribute('class', 'sheet-drawing');
    copy.setAttribute('aria-hidden', 'true');  // the page's own drawing is the one told
    sheet.appendChild(copy);
    let box = svg.getBBox();
    if (box.width === 0) box = copy.getBBox();
    copy.setAttribute('viewBox', [box.x - MARGIN, box.y - MARGIN, box.width + 2 * MARGIN,
                                  box.height + 2 * MARGIN].join(' '));
  }

  const text = () => sessionText(session.state, freeHeap) ?? '';

  function fill() {
    const pre = document.createElement('pre');
    pre.className = 'sheet-text';
    pre.textContent = text();
    sheet.replaceChildren(pre);
    addWholeDrawing();
  }

  // beforeprint comes with the print dialog; the media query's change with print
  // previews and emulated print media, which fire no beforeprint.
  window.addEventListener('beforeprint', fill);
  window.addEventListener('afterprint', () => sheet.replaceChildren());
  matchMedia('print').addEventListener('change', (query) => {
    if (query.matches) fill();
    else sheet.replaceChildren();
  });
  save.addEventListener('click', () => download(new Blob([text()], {type: 'text/plain'}), FILE_NAME));
}

export {create as createPaper};
