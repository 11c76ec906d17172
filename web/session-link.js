// A session shared by a link: index.html#50,30,70,-1 types the lines 50, 30, 70 and -1
// into the program, each when it asks for one, as a person would. The part after # is
// the lines, separated by commas, each percent-decoded ("%2C" is a comma within a line);
// then, each after "&", what the page shows of them: turn=K opens the timeline at turn K,
// compare=ORDER the comparison (compare.js: ascending, descending, shuffled:SEED, or the
// values in an order, 30%2C50%2C70).
// A part that does not decode is dropped, and the status bar says so. The lines only
// ever go to the program, as keys: nothing of them is run, or put into the page as markup.
//
// The button copies such a link for the lines this program has read so far, with the
// turn the timeline shows when it is not the last, and the comparison open. A link longer than a browser opens
// (Firefox refuses an address of about 1 MiB) is not made: Save session is offered.
//
//   createSessionLink(session, {status, button, save, type, showTurn, compared, showCompare});
//   // status: the status line; type(lines): types them (typist.js); showTurn(k): the timeline;
//   // compared(): the comparison open (its order as text, or null); showCompare(order): opens one

import {linesOf as linesRead, turnShown} from './session.js';

const SEPARATOR = ',';
const MAX_LINK = 1000000;  // characters: under Firefox's limit, which is the lowest

// What a fragment (with or without its #) asks for: {lines, turn, compare, dropped}, compare
// the comparison's order as text (or null), dropped the
// parts that do not decode (a malformed escape, or one that is not UTF-8).
export function parseFragment(fragment) {
  const [lineText, ...rest] = fragment.replace(/^#/, '').split('&');
  const params = new URLSearchParams(rest.join('&'));
  const turn = /^\d+$/.test(params.get('turn') || '') ? Number(params.get('turn')) : null;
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
  return {lines, turn, compare, dropped};
}

function fragmentOf(lines, turn, compare) {
  const text = lines.map(encodeURIComponent).join(SEPARATOR);
  return text + (turn === null ? '' : '&turn=' + turn) +
         (compare === null ? '' : '&compare=' + encodeURIComponent(compare));
}

// The address of this page with the lines as its fragment (none when there are none).
function linkTo(lines, turn, compare) {
  const page = location.href.split('#')[0];
  return lines.length === 0 ? page : page + '#' + fragmentOf(lines, turn, compare);
}

// What became of a link's lines, for the status line ('' when it had none).
function linkWords({lines, dropped}) {
  const parts = dropped + (dropped === 1 ? ' part' : ' parts');
  if (dropped > 0 && lines.length === 0) {
    return 'The part of the address after # is not a list of lines (50,30,70,-1): ignored.';
  }
  const typed = lines.length > 0 ? 'Typed the ' + count(lines) + ' of the link.' : '';
  return dropped === 0 ? typed : typed + ' Dropped ' + parts + ' that did not decode.';
}

const count = (lines) => lines.length + (lines.length === 1 ? ' line' : ' lines');

function create(session, {status, button, save, type, showTurn, compared, showCompare}) {
  button.addEventListener('click', () => {
    const state = session.state, lines = linesRead(state);
    const link = linkTo(lines, state.past === null ? null : turnShown(state), compared());
    if (link.length > MAX_LINK) {
      status.say('A link to this session would be ' + (link.length / 1e6).toFixed(1) +
                 ' million characters, more than browsers open: use Save session instead.');
      return save.focus();
    }
    const copied = navigator.clipboard ? navigator.clipboard.writeText(link)
                                       : Promise.reject(new Error('no clipboard'));
    copied.then(() => status.say('Copied a link to this session (' + count(lines) + ').'),
                () => status.say('The link could not be copied; here it is: ' + link));
  });
  // A link opened in this tab over another starts the page afresh with its lines.
  addEventListener('hashchange', () => location.reload());

  // The first program is given the link's lines, each at its prompt; once it has read
  // them all and answered, the timeline shows the turn asked for, and the comparison opens.
  const given = parseFragment(location.hash);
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
      if (turnDue) {
        turnDue = false;
        showTurn(given.turn);
      }
      if (compareDue) {
        compareDue = false;
        showCompare(given.compare);
      }
    },
  });
}

export {create as createSessionLink};
