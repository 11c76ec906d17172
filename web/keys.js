// Keys and text for the terminal, from a keyboard, the clipboard, a soft keyboard and the
// on-screen keys, as an xterm.js addon: what the terminal would give other meanings in a
// browser is given the page's.
//
//   terminal.loadAddon(new KeysAddon({typed, line, buttons}));
//
// typed(text, pasted) gets each piece of text the terminal makes of keys, a paste
// included (pasted is then true); line() is the line being edited, {value, caret}, which
// the terminal's text field holds, as a text field does, for a screen reader to read;
// buttons is the element whose buttons[data-key] type their keys (KEYS), those marked
// data-touch shown only where the pointer is a finger.
//
// The keys that are not Linux's (docs/clipboard-and-phones.md): Ctrl+C copies while text
// is selected, Ctrl+V, Shift+Insert and Ctrl+Shift+V paste, Ctrl+Shift+C copies, and Tab
// and Shift+Tab move to the page's other controls, as on any page.

export const KEYS = {enter: '\r', erase: '\x7f', 'ctrl-c': '\x03', 'ctrl-d': '\x04',
                     left: '\x1b[D', right: '\x1b[C', home: '\x1b[H', end: '\x1b[F',
                     up: '\x1b[A', down: '\x1b[B'};

// What a soft keyboard sends as editing, not as key events: Enter as a line break,
// Backspace as a deletion, and text (a newline in it is Enter). An input method's
// composition xterm.js takes itself.
const SOFT_KEYS = {insertLineBreak: () => KEYS.enter, insertParagraph: () => KEYS.enter,
                   deleteContentBackward: () => KEYS.erase,
                   insertText: (data) => data && data.replace(/\r?\n/g, KEYS.enter)};
const SOFT_KEYBOARD = 229;  // the keyCode of a key event from a soft keyboard or an IME

export class KeysAddon {
  constructor({typed, line, buttons}) {
    this.typed = typed;
    this.line = line;
    this.buttons = buttons;
    this.pasting = false;  // the terminal's data is a paste
    this.keyDown = null;   // the key held down, as a soft keyboard sends it (229) or another
    this.lineLater = 0;    // a timer that will put the line into the text field, or 0
    this.disposables = [];
  }

  activate(terminal) {
    this.terminal = terminal;
    terminal.attachCustomKeyEventHandler((event) => this.keyEvent(event));
    this.disposables.push(terminal.onData((text) => {
      this.typed(text, this.pasting);
      this.showLine();
    }));
    const field = terminal.textarea;
    this.listen(field, 'keydown', (event) => {
      this.keyDown = event.keyCode;
      if (this.lineLater) this.showLineNow();  // before xterm.js notes the field's text
    }, true);
    this.listen(field, 'keyup', () => { this.keyDown = null; }, true);
    this.listen(field, 'blur', () => { this.keyDown = null; });  // its keyup goes elsewhere
    this.listen(field, 'focus', () => this.showLine());
    this.listen(field, 'beforeinput', (event) => this.softInput(event));
    // xterm.js takes the composed text from where the composition starts to the field's end.
    this.listen(field, 'compositionstart', () => { field.value = ''; }, true);
    // Every paste (the keys', the context menu's, a middle click's) is taken here, whole.
    this.listen(terminal.element, 'paste', (event) => this.paste(event), true);
    this.listen(this.buttons, 'mousedown', (event) => {
      if (event.target.closest('button[data-key]')) event.preventDefault();  // the focus stays
    });
    this.listen(this.buttons, 'click', (event) => {
      const button = event.target.closest('button[data-key]');
      if (!button) return;
      terminal.input(KEYS[button.dataset.key], true);
      terminal.focus();
    });
    this.showTouchKeys();
  }

  // The keys a soft keyboard lacks, where the pointer is a finger.
  showTouchKeys() {
    const touch = matchMedia('(pointer: coarse)');
    const show = () => {
      for (const button of this.buttons.querySelectorAll('[data-touch]')) button.hidden = !touch.matches;
    };
    show();
    touch.addEventListener('change', show);
    this.disposables.push({dispose: () => touch.removeEventListener('change', show)});
  }

  // The text pasted goes in as typed, flagged as a paste (which after the program's end
  // starts a fresh one that gets it).
  paste(event) {
    const text = event.clipboardData && event.clipboardData.getData('text/plain');
    if (!text) return;
    event.preventDefault();
    event.stopImmediatePropagation();  // xterm.js's own paste, on the field and on the terminal
    this.pasting = true;
    try {
      this.terminal.paste(text);
    } finally {
      this.pasting = false;
    }
    this.showLine();  // xterm.js empties the field after a paste
  }

  // The text field holds the line being edited, the caret at its cursor. While a soft
  // keyboard's key is down, xterm.js compares the field's text before it and after, to
  // find what the key typed: the field is then filled after that, or at the next key.
  showLine() {
    if (this.keyDown === SOFT_KEYBOARD) {
      if (!this.lineLater) this.lineLater = setTimeout(() => this.showLineNow(), 0);
    } else {
      this.showLineNow();
    }
  }

  showLineNow() {
    clearTimeout(this.lineLater);
    this.lineLater = 0;
    const field = this.terminal.textarea, {value, caret} = this.line();
    if (field.value !== value) field.value = value;
    if (document.activeElement === field) field.setSelectionRange(caret, caret);
  }

  dispose() {
    clearTimeout(this.lineLater);
    for (const disposable of this.disposables) disposable.dispose();
    this.disposables = [];
  }

  listen(target, type, listener, capture = false) {
    target.addEventListener(type, listener, capture);
    this.disposables.push({dispose: () => target.removeEventListener(type, listener, capture)});
  }

  // The keys a browser's terminal gives other meanings: false where xterm.js is to leave
  // the key to the browser (a paste, a move of the focus) or the page has done its work.
  keyEvent(event) {
    const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
    const cmd = event.metaKey && !event.ctrlKey && !event.altKey;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) return false;
    const paste = ((ctrl || cmd) && key === 'v') || (event.shiftKey && key === 'Insert' && !event.ctrlKey);
    if (paste) return false;  // the browser's own paste follows, and xterm.js takes it
    const copy = (ctrl && key === 'c' && (event.shiftKey || this.terminal.hasSelection())) ||
      (cmd && key === 'c') || (event.ctrlKey && !event.shiftKey && key === 'Insert');
    if (!copy) return true;
    event.preventDefault();  // Ctrl+Shift+C would open the developer tools
    if (event.type === 'keydown') this.copySelection();
    return false;
  }

  // Copies the selection and clears it, so that the next Ctrl+C interrupts. The copy event
  // that the browser's copy command makes works in every engine, the asynchronous
  // clipboard where that command is refused.
  copySelection() {
    const text = this.terminal.getSelection();
    if (!text) return;
    this.terminal.clearSelection();
    const put = (event) => {
      event.clipboardData.setData('text/plain', text);
      event.preventDefault();
    };
    document.addEventListener('copy', put, true);
    const copied = document.execCommand('copy');
    document.removeEventListener('copy', put, true);
    if (!copied && navigator.clipboard) navigator.clipboard.writeText(text).catch((e) => console.warn(e));
  }

  // A soft keyboard's edit is taken as its key, and the field keeps the line as it was
  // (xterm.js then finds no text of its own in it); an edit that comes with a key event
  // of a keyboard's own is xterm.js's.
  softInput(event) {
    const keyOf = SOFT_KEYS[event.inputType];
    const key = keyOf && !event.isComposing && keyOf(event.data);
    if (!key || (this.keyDown !== null && this.keyDown !== SOFT_KEYBOARD)) return;
    event.preventDefault();
    this.terminal.input(key, true);
  }
}
