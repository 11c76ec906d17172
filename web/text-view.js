// The terminal's text as plain text, to select and copy, as an xterm.js addon. A finger
// cannot select the terminal's cells (the terminal takes touches as its own), so a
// "Text" button shows the whole buffer, scrollback included, as a page of text
// over the terminal, where a long press selects as it does anywhere else; "Copy" copies
// what is selected there (all of it where nothing is), and "Close" or Escape goes back to
// the terminal.
//
//   terminal.loadAddon(new TextView({scroller, bar, before, say}));
//
// scroller is the element the terminal is in (the view covers it); the button goes into
// bar, before the element `before`; say(text) tells the page's status line.
//
// The view is #terminal-text (role region), its text a pre of class `terminal-text`; the
// button is #select-text.

export class TextView {
  constructor({scroller, bar, before = null, say}) {
    Object.assign(this, {scroller, bar, before, say});
    this.disposables = [];
  }

  activate(terminal) {
    this.terminal = terminal;
    // A short word, so that the bar keeps to one line beside the status; its name says the rest.
    this.button = element('button', {id: 'select-text', type: 'button', 'aria-expanded': 'false',
                                     title: "The terminal's text, to select and copy"}, 'Text');
    this.button.insertAdjacentHTML('beforeend',
                                   '<span class="visually-hidden"> to select and copy</span>');
    this.bar.insertBefore(this.button, this.before);
    this.view = element('div', {id: 'terminal-text', role: 'region', class: 'terminal-text-view',
                                'aria-label': "The terminal's text"});
    this.view.hidden = true;
    this.view.innerHTML =
        '<div class="terminal-text-tools"><button type="button" data-text="copy">Copy</button>' +
        '<button type="button" data-text="close">Close</button></div>' +
        '<pre class="terminal-text" tabindex="0"></pre>';
    this.text = this.view.querySelector('pre');
    const host = this.scroller.parentElement;
    if (getComputedStyle(host).position === 'static') host.style.position = 'relative';
    host.insertBefore(this.view, this.scroller.nextSibling);
    this.listen(this.button, 'click', () => (this.view.hidden ? this.open() : this.close()));
    this.listen(this.view, 'click', (event) => {
      const action = event.target.closest('[data-text]');
      if (action) this[action.dataset.text]();
    });
    this.listen(this.view, 'keydown', (event) => {
      if (event.key === 'Escape') this.close();
    });
  }

  dispose() {
    for (const disposable of this.disposables) disposable.dispose();
    this.button.remove();
    this.view.remove();
  }

  listen(target, type, handler) {
    target.addEventListener(type, handler);
    this.disposables.push({dispose: () => target.removeEventListener(type, handler)});
  }

  // The view over the terminal, with the text it holds now, scrolled as the terminal is.
  open() {
    const {scroller, view, text, terminal} = this;
    text.textContent = bufferText(terminal.buffer.active);
    Object.assign(view.style, {top: scroller.offsetTop + 'px', left: scroller.offsetLeft + 'px',
                               width: scroller.offsetWidth + 'px',
                               height: scroller.offsetHeight + 'px'});
    view.hidden = false;
    this.button.setAttribute('aria-expanded', 'true');
    const lines = Math.max(1, text.textContent.split('\n').length);
    text.scrollTop = (terminal.buffer.active.viewportY / lines) * text.scrollHeight;
    text.focus({preventScroll: true});
  }

  close() {
    this.view.hidden = true;
    this.button.setAttribute('aria-expanded', 'false');
    this.terminal.focus();
  }

  // Copies the selection in the view, or the whole text.
  copy() {
    const selection = document.getSelection();
    const inText = selection && !selection.isCollapsed &&
                   this.text.contains(selection.anchorNode) && this.text.contains(selection.focusNode);
    const chosen = inText ? selection.toString() : '';
    const copied = chosen || this.text.textContent;
    const what = chosen ? 'the selected text' : "the terminal's text";
    const done = () => this.say('Copied ' + what + '.');
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(copied).then(done, () => this.copyBySelection(chosen, done));
    } else {
      this.copyBySelection(chosen, done);
    }
  }

  // Where the browser does not allow the clipboard's API: the text selected, and copied as
  // the browser's own Copy does, or left selected for its menu.
  copyBySelection(chosen, done) {
    if (!chosen) document.getSelection().selectAllChildren(this.text);
    let copied = false;
    try {
      copied = document.execCommand('copy');
    } catch {
      // not allowed either
    }
    if (copied) done();
    else this.say('The browser did not allow the copy: the text is selected, to copy with its menu.');
  }
}

// The buffer's lines, scrollback included, rows the terminal wrapped joined again.
function bufferText(buffer) {
  const lines = [];
  for (let row = 0; row < buffer.length; row++) {
    const line = buffer.getLine(row), next = buffer.getLine(row + 1);
    // A row the next one goes on from keeps its spaces.
    const text = line.translateToString(!(next && next.isWrapped));
    if (line.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
    else lines.push(text);
  }
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n');
}

function element(name, attributes, text = '') {
  const made = document.createElement(name);
  for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
  made.textContent = text;
  return made;
}
