// A session shared by a link: index.html#50,30,70,-1 types the lines 50, 30, 70 and -1
// into the program at its first prompt, as if they were pasted. The part after # is the
// lines, separated by commas, each percent-decoded ("%2C" is a comma within a line). A
// fragment that does not decode is ignored, and the status bar says so. The lines only
// ever go to the program, as keys: nothing of them is run, or put into the page as markup.
// Settings of the page follow the lines as &name=value (#50,30&size=18: linkParameter);
// a line's own & is percent-encoded.
//
// The button copies such a link for the lines this program has read so far, with the
// settings parameters() gives (name to value; a null value is left out).
//
//   createSessionLink(session, {terminal, status, button, parameters});  // status: the status line

import {linesOf as linesRead} from './session.js';

const SEPARATOR = ',';
const PARAMETERS = '&';  // after the lines
const ENTER = '\r';
const CTRL_V = '\x16';  // the line discipline takes the key after it as it is
const CONTROLS = /[\x00-\x1f\x7f]/g;

// The lines of a fragment (with or without its #), or null when it does not decode.
function linesOf(fragment) {
  const text = fragment.replace(/^#/, '').split(PARAMETERS)[0];
  if (text === '') return [];
  try {
    return text.split(SEPARATOR).map(decodeURIComponent);
  } catch (e) {
    return null;  // a malformed escape, or one that is not UTF-8
  }
}

function fragmentOf(lines, parameters) {
  const settings = Object.entries(parameters).filter(([, value]) => value !== null);
  return lines.map(encodeURIComponent).join(SEPARATOR) +
         settings.map(([name, value]) => PARAMETERS + name + '=' + encodeURIComponent(value)).join('');
}

// The value of a setting in this page's link (as text), or null.
export function linkParameter(name) {
  const at = location.hash.indexOf(PARAMETERS);
  return at === -1 ? null : new URLSearchParams(location.hash.slice(at + 1)).get(name);
}

// The keys that give the program each line as it is: a control character in a line
// (kept with Ctrl-V when it was typed; a CR or LF too) is typed after Ctrl-V again, so
// that an item is one line.
function keysOf(lines) {
  return lines.map((line) => line.replace(CONTROLS, (c) => CTRL_V + c) + ENTER).join('');
}

// The address of this page with the lines and settings as its fragment (none when there
// are neither).
function linkTo(lines, parameters) {
  const page = location.href.split('#')[0], fragment = fragmentOf(lines, parameters);
  return lines.length === 0 && fragment === '' ? page : page + '#' + fragment;
}

// A page opened from the disk makes a link to a file there.
const ON_DISK = ' The page is opened from this computer\'s disk (file://), so the link opens ' +
                'only on this computer.';

function create(session, {terminal, status, button, parameters = () => ({})}) {
  button.addEventListener('click', () => {
    const lines = linesRead(session.state), link = linkTo(lines, parameters());
    const count = lines.length + (lines.length === 1 ? ' line' : ' lines');
    const where = location.protocol === 'file:' ? ON_DISK : '';
    const copied = navigator.clipboard ? navigator.clipboard.writeText(link)
                                       : Promise.reject(new Error('no clipboard'));
    copied.then(() => status.say('Copied a link to this session (' + count + ').' + where),
                () => status.say('The link could not be copied; here it is: ' + link + where));
  });
  // A link opened in this tab over another starts the page afresh with its lines.
  addEventListener('hashchange', () => location.reload());

  // The first program, when it first reads, is given the link's lines.
  const given = linesOf(location.hash);
  session.attach({
    update({state, changed}) {
      if (!changed('reading') || !state.reading || state.run !== 1 || state.turns > 0) return;
      if (given === null) {
        status.say('The part of the address after # is not a list of lines (50,30,70,-1): ignored.');
      } else if (given.length > 0) {
        terminal.input(keysOf(given));  // the line discipline has taken them when it returns
        status.say('Typed the ' + given.length + (given.length === 1 ? ' line' : ' lines') +
                   ' of the link.');
      }
    },
  });
}

export {create as createSessionLink};
