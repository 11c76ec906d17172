// The bar below the terminal: what the program is doing (a status role, which a screen
// reader tells), the on-screen keys while it runs, and "Start again" once it has ended.
//
//   const statusLine = createStatusLine(session, {status, keys, restart});
//   statusLine.say(text);  // a word of the page's own, until the next change

// Short enough to keep to one line beside the buttons at 1280 px (1's is the longest).
const ENDED_TEXT = {
  0: 'Ended at the end of input',
  1: 'Ended on an error (see above)',
  130: 'Interrupted (Ctrl-C)',
  131: 'Quit (Ctrl-\\)',
  134: 'A fault in the page',
};

export function createStatusLine(session, {status, keys, restart}) {
  const say = (text) => {
    status.textContent = text;
  };
  session.attach({
    update({state, changed}) {
      if (changed('run')) say('Running.');
      if (!changed('status') && !changed('run')) return;
      const ended = state.status !== null;
      if (ended) say((ENDED_TEXT[state.status] || 'Ended') + ': exit status ' + state.status + '.');
      keys.hidden = ended;
      restart.hidden = !ended;
    },
  });
  return {say};
}
