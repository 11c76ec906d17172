// Keys and text for the terminal, from a keyboard, the clipboard, a soft keyboard and the
// on-screen keys, as an xterm.js addon: what the terminal would give other meanings in a
// browser is given the page's.
//
//   terminal.loadAddon(new KeysAddon({typed, buttons}));
//
// typed(text, pasted) gets each piece of text the terminal makes of keys, a paste
// included (pasted is then true); buttons is the element whose buttons[data-key] type
// their keys (KEYS).
//
// The keys that are not Linux's (docs/clipboard-and-phones.md): Ctrl+C copies while text
// is selected, Ctrl+V, Shift+Insert and Ctrl+Shift+V paste, Ctrl+Shift+C copies, and Tab
// and Shift+Tab move to the page's other controls, as on any page.

export const KEYS = {enter: '\r', erase: '\x7f', 'ctrl-c': '\x03', 'ctrl-d': '\x04'};

// What a soft keyboard sends as editing, not as key events, and xterm.js leaves: Enter
// as a line break, Backspace as a deletion (which xterm.js sees only where its text
// field has something to delete). Its text, and an IME's, xterm.js takes itself.
const SOFT_KEYS = {insertLineBreak: KEYS.enter, insertParagraph: KEYS.enter,
                   deleteContentBackward: KEYS.erase};

export class KeysAddon {
  constructor({typed, buttons}) {
    this.typed = typed;
    this.buttons = buttons;
    this.pasting = false;  // the terminal's next data is a paste
    this.keyDown = null;   // the key held down, as a soft keyboard sends it (229) or another
    this.disposables = [];
  }

  activate(terminal) {
    this.terminal = terminal;
    terminal.attachCustomKeyEventHandler((event) => this.keyEvent(event));
    this.disposables.push(terminal.onData((text) => {
      const pasted = this.pasting;
      this.pasting = false;
      this.typed(text, pasted);
    }));
    const field = terminal.textarea;
    this.listen(field, 'keydown', (event) => { this.keyDown = event.keyCode; }, true);
    this.listen(field, 'keyup', () => { this.keyDown = null; }, true);
    this.listen(field, 'blur', () => { this.keyDown = null; });  // its keyup goes elsewhere
    this.listen(field, 'beforeinput', (event) => this.softInput(event));
    // A paste from the context menu or a middle click is a paste too.
    this.listen(terminal.element, 'paste', () => {
      this.pasting = true;
      queueMicrotask(() => { this.pasting = false; });
    }, true);
    this.listen(this.buttons, 'click', (event) => {
      const button = event.target.closest('button[data-key]');
      if (!button) return;
      terminal.input(KEYS[button.dataset.key], true);
      terminal.focus();
    });
  }

  dispose() {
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

  softInput(event) {
    const key = SOFT_KEYS[event.inputType];
    if (!key) return;
    const field = event.target;
    const handledByTerminal = this.keyDown !== null &&
      (this.keyDown !== 229 || key !== KEYS.erase || field.value !== '');
    if (handledByTerminal) return;
    event.preventDefault();
    this.terminal.input(key, true);
  }
}
