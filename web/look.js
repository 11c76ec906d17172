// The terminal's look for the person's settings: its colours for a light or a dark colour
// scheme (prefers-color-scheme; the page's own colours are in look.css), and a steady
// cursor where reduced motion is preferred. Both follow the settings as they change.
//
//   followLook(terminal);

const THEMES = {
  dark: {background: '#000000', foreground: '#e6e6e6', cursor: '#f0f0f0',
         cursorAccent: '#000000', selectionBackground: '#4d6a8a'},
  light: {background: '#ffffff', foreground: '#1a1a1a', cursor: '#1a1a1a',
          cursorAccent: '#ffffff', selectionBackground: '#b3d1f0'},
};

function follow(terminal) {
  const light = matchMedia('(prefers-color-scheme: light)');
  const still = matchMedia('(prefers-reduced-motion: reduce)');
  const apply = () => {
    terminal.options.theme = THEMES[light.matches ? 'light' : 'dark'];
    terminal.options.cursorBlink = !still.matches;
  };
  light.addEventListener('change', apply);
  still.addEventListener('change', apply);
  apply();
}

export {follow as followLook};
