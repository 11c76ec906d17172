// A session shared by a link: index.html#50,30,70,-1 types the lines 50, 30, 70 and -1
// into the program, each when it asks for one, as a person would. The part after # is
// the lines, separated by commas, each percent-decoded ("%2C" is a comma within a line);
// then, each after "&", what the page shows of them: turn=K opens the timeline at turn K,
// compare=ORDER the comparison (compare.js: ascending, descending, shuffled:SEED, or the
// values in an order, 30%2C50%2C70); and settings of the page (#50,30&size=18:
// linkParameter). A line's own & is percent-encoded. A part that does not decode is
// dropped, and the status bar says so. The lines only ever go to the program, as keys:
// nothing of them is run, or put into the page as markup.
//
// The button copies such a link for the lines this program has read so far, with the
// turn the timeline shows when it is not the last, the comparison open, and the settings
// parameters() gives (name to value; a null value is left out). A link longer than a
// browser opens (Firefox refuses an address of about 1 MiB) is not made: Save session is
// offered.
//
//   createSessionLink(session, {status, button, save, type, showTurn, compared, showCompare,
//                               parameters});
//   // status: the status line; type(lines): types them (typist.js); showTurn(k): the timeline;
//   // compared(): the comparison open (its order as text, or null); showCompare(order): opens one

import {linesOf as linesRead, turnShown} from './session.js';

const SEPARATOR = ',';
const PARAMETERS = '&';  // after the lines
const MAX_LINK = 1000000;  // characters: under Firefox's limit, which is the lowest

// What a fragment (with or without its #) asks for: {lines, turn, compare, dropped,
// badTurn}, compare the comparison's order as text (or null), dropped the parts that do
// not decode (a malformed escape, or one that is not UTF-8), badTurn a turn given that is
// not a number (as text, or null).
function parseFragment(fragment) {
  const [lineText, ...rest] = fragment.replace(/^#/, '').split(PARAMETERS);
  const params = new URLSearchParams(rest.join(PARAMETERS));
  const turnText = params.get('turn');
  const turn = /^\d+$/.test(turnText || '') ? Number(turnText) : null;
  const badTurn = turnText !== null && turn === null ? turnText : null;
  const compare = params.get('compare') || null;
  const lines = [];
  let dropped = 0;
  for (const part of lineText === '' ? [] : lineText.split(SEPARATOR)) {
    try {
      lines.push(decodeURIComponent(part));
    } catch (e) {
      dropped++;
    }
  }
  return {lines, turn, compare, dropped, badTurn};
}

// The value of a setting in this page's link (as text), or null.
export function linkParameter(name) {
  const at = location.hash.indexOf(PARAMETERS);
  return at === -1 ? null : new URLSearchParams(location.hash.slice(at + 1)).get(name);
}

function fragmentOf(lines, parameters) {
  const settings = Object.entries(parameters).filter(([, value]) => value !== null);
  return lines.map(encodeURIComponent).join(SEPARATOR) +
         settings.map(([name, value]) => PARAMETERS + name + '=' + encodeURIComponent(value)).join('');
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

// What became of a link's lines, for the status line ('' when it had none).
function linkWords({lines, dropped, badTurn}) {
  const parts = dropped + (dropped === 1 ? ' part' : ' parts');
  if (dropped > 0 && lines.length === 0) {
    return 'The part of the address after # is not a list of lines (50,30,70,-1): ignored.';
  }
  const typed = lines.length > 0 ? 'Typed the ' + count(lines) + ' of the link.' : '';
  const words = dropped === 0 ? typed : typed + ' Dropped ' + parts + ' that did not decode.';
  if (badTurn === null) return words;
  return (words + ' The link\'s turn ("' + badTurn + '") is not a number: ignored.').trim();
}

const count = (lines) => lines.length + (lines.length === 1 ? ' line' : ' lines');

function create(session, {status, button, save, type, showTurn, compared, showCompare,
                           parameters = () => ({})}) {
  button.addEventListener('click', () => copyLink(session.state, {status, save, compared, parameters}));
  // A link opened in this tab over another starts the page afresh with its lines.
  addEventListener('hashchange', () => location.reload());
  followLink(session, parseFragment(location.hash), {status, type, showTurn, showCompare});
}

// "Link to this session": the link put on the clipboard, or said, or refused.
function copyLink(state, {status, save, compared, parameters}) {
  const lines = linesRead(state), turn = state.past === null ? null : turnShown(state);
  const link = linkTo(lines, {turn, compare: compared(), ...parameters()});
  if (link.length > MAX_LINK) {
    status.say('A link to this session would be ' + (link.length / 1e6).toFixed(1) +
               ' million characters, more than browsers open: use Save session instead.');
    return save.focus();
  }
  const where = location.protocol === 'file:' ? ON_DISK : '';
  const copied = navigator.clipboard ? navigator.clipboard.writeText(link)
                                     : Promise.reject(new Error('no clipboard'));
  copied.then(() => status.say('Copied a link to this session (' + count(lines) + ').' + where),
              () => status.say('The link could not be copied; here it is: ' + link + where));
}

// The first program is given the link's lines, each at its prompt; once it has read them
// all and answered, the timeline shows the turn asked for, and the comparison opens.
function followLink(session, given, {status, type, showTurn, showCompare}) {
  let told = false, turnDue = given.turn !== null, compareDue = given.compare !== null;
  session.attach({
    update({state, changed}) {
      if (state.run !== 1) return;
      if (changed('run')) type(given.lines);
      if (!told && changed('reading') && state.reading) {
        told = true;
        const words = linkWords(given);
        if (words !== '') status.say(words);
      }
      const answered = (changed('reading') && state.reading) || (changed('status') && state.status !== null);
      if (!answered || state.lineEnds < given.lines.length) return;
      if (turnDue) showTurn(given.turn);
      if (compareDue) showCompare(given.compare);
      turnDue = compareDue = false;
    },
  });
}

export {create as createSessionLink};
