// The session on paper and in a file: the terminal's whole text (its scrollback too, not
// only the rows in view), as the terminal showed it, typed lines and answers.
//
//   createPaper({terminal, sheet, drawingElement, saveButton});
//
// sheet is an element shown only in print (look.css): before the page is printed it gets
// the session's text and a copy of the drawing fitted to the whole tree, on a page of its
// own. saveButton saves the text as bstree.txt, named as the drawing's files are.

import {MARGIN, download} from './drawing.js';

const FILE_NAME = 'bstree.txt';

function create({terminal, sheet, drawingElement, saveButton}) {
  // Every line of the terminal's buffer, a line it wrapped joined again, and no blank
  // rows after the last line written.
  function sessionText() {
    const buffer = terminal.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; i++) {
      const row = buffer.getLine(i), next = buffer.getLine(i + 1);
      const text = row.translateToString(!(next && next.isWrapped));  // a wrapped row keeps its spaces
      if (row.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
      else lines.push(text);
    }
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    return lines.join('\n') + '\n';
  }

  // The drawing as it is, its view widened to the whole tree: measured where it is laid
  // out, on the screen (before printing) or in print (print media, where it is hidden).
  function addWholeDrawing() {
    const svg = drawingElement.querySelector('svg');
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

  function fill() {
    const text = document.createElement('pre');
    text.className = 'sheet-text';
    text.textContent = sessionText();
    sheet.replaceChildren(text);
    addWholeDrawing();
  }

  function save() {
    download(new Blob([sessionText()], {type: 'text/plain'}), FILE_NAME);
  }

  // beforeprint comes with the print dialog; the media query's change with print
  // previews and emulated print media, which fire no beforeprint.
  window.addEventListener('beforeprint', fill);
  window.addEventListener('afterprint', () => sheet.replaceChildren());
  matchMedia('print').addEventListener('change', (query) => {
    if (query.matches) fill();
    else sheet.replaceChildren();
  });
  saveButton.addEventListener('click', save);
}

export {create as createPaper};
