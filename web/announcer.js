// What a screen reader hears of the program: its answers (on standard output, and any
// message on standard error), told once each, in order, in a log of the page's own (a
// polite live region). Each answer begins with the line it answers ("12: left at 50,
// left at 30. 12, 30, 50."; an insertion's path in short words, then the listing), and
// the answers that came since the last entry are told in one, once the program waits
// and no key has come for a moment, or it has ended (then with "Press Enter to start
// again."); and the turn the timeline shows, when it shows an earlier one.
//
//   const announcer = createAnnouncer(logElement);
//   session.attach(announcer);  // told of the session: its input, output, tree and waits
//   announcer.write(bytes);  // the program's output, every chunk, in order
//   announcer.flush();       // tell what came, now
//   announcer.reset();       // a fresh program
//
// A key pressed stops a screen reader's speech and drops what it had yet to say (Orca
// does), so an answer told while the person types on would be lost: the answers to lines
// typed ahead wait for the typing to pause, and are told together, as a paste's are.
//
// The line an answer answers is found by where it stands in the output: the session
// holds each chunk of input read and where in the output the reply to it begins. A line
// of several numbers is told number by number where each is answered ("5: ... -3: The
// min node is 5."), else as the line. The path is the walk to the new node in the tree
// read from the output (diagram-reader.js), found by the value the listing gained.
//
// The sideways diagram is not read out: the accessible tree (tree-outline.js) tells the
// same tree node by node. A long listing is told by its first values and its count, and
// a burst of answers (a paste) by how many of each kind and the last one. What is not
// spoken stays in the terminal, in the session's text (paper.js) and in the saved file.

import {HEADING, LISTING, LISTING_SEPARATOR, MIN_ANSWER, PROMPT, RETRY} from './format.js';
import {shortPathWords, turnWords, walkTo} from './tree.js';

const LISTED_VALUES = 12;   // values of a listing spoken, at most
const MAX_ANSWERS = 4;      // answers spoken one by one in an entry; more are summed up
const LOG_ENTRIES = 100;    // entries the log keeps; older ones are dropped
const QUIET_MS = 500;       // no key for this long while the program waits: the answers are told
const LABEL_CHARACTERS = 40;  // of a line read, told before its answers; more are cut
// After the end (the status line says how it ended): what the page does next.
const AFTER_THE_END = 'Press Enter to start again.';

// In a diagram, lines are passed over up to the next one with a small letter: a diagram
// has none (its bytes are spaces, digits, "-" and the marks < / \ : . `, all below "a"),
// and every line of words the program writes has one.
const code = (character) => character.charCodeAt(0);
const NEWLINE = code('\n'), COMMA = code(',');  // a comma ends each value of a listing
const FIRST_WORDED = code('a');
const isWorded = (text) => /[^\0-`]/.test(text);  // "`" is the byte just below "a"

// The diagram is the bulk of the output (tens of megabytes in a paste of a thousand
// numbers), so it is passed over four bytes at a time: the first byte from `at` on of
// FIRST_WORDED or above, or bytes.length. A 32-bit word holds one where the top bit of
// one of its bytes is set, in the byte itself or in it plus 0x1f (0x61 + 0x1f = 0x80).
function firstWorded(bytes, at) {
  const end = bytes.length;
  while (at < end && (bytes.byteOffset + at) % 4 !== 0 && bytes[at] < FIRST_WORDED) at++;
  if (at < end && bytes[at] < FIRST_WORDED) {
    const words = new Uint32Array(bytes.buffer, bytes.byteOffset + at, (end - at) >> 2);
    let w = 0;
    while (w < words.length && ((words[w] | (words[w] + 0x1f1f1f1f)) & 0x80808080) === 0) w++;
    at += 4 * w;
  }
  while (at < end && bytes[at] < FIRST_WORDED) at++;
  return at;
}

// The start of the line that byte `at` is on (bytes.length: the last line), but not
// before `from`.
function lineStart(bytes, from, at) {
  return at === from ? at : Math.max(from, bytes.lastIndexOf(NEWLINE, at - 1) + 1);
}

class Announcer {
  constructor(log) {
    this.log = log;
    this.decoder = new TextDecoder();
    this.state = null;  // the session's state, as last told
    this.timer = null;
    this.reset();
  }

  reset() {
    this.hold();
    this.decoder.decode();
    this.line = '';        // the line being written
    this.lineBegins = 0;   // where in the output it begins
    this.begun = false;    // the last chunk left a line unended (which may hold no text yet)
    this.said = 0;         // how much of it has been told already (a prompt told at an entry)
    this.inDiagram = false;
    this.written = 0;      // bytes of output (and standard error) so far
    this.turn = -1;        // the chunk of input that the output now answers (-1: none yet)
    this.lineRead = -1;    // the line that chunk is part of
    this.ofLine = null;    // {line, count}: the answers to that line so far
    this.listing = '';     // the last listing, '' before the first
    this.answers = noAnswers();  // since the last entry
    this.ended = false;    // the end has been told
  }

  // Told by the session: what the terminal shows of the output and of standard error,
  // in order; the answers are told when the program waits or has ended (whenToTell).
  update({state, before, changed, output, error}) {
    if (changed('run')) this.reset();
    this.state = state;
    if (output !== undefined) this.write(output);
    if (error !== undefined) this.write(error);
    this.whenToTell(state);
    if (changed('past') && state.past !== null && state.past.turn !== before.past?.turn) {
      this.say(sentence(turnWords(state.past.turn, state.lineEnds, state.past)));
    }
  }

  // Once the tree the output shows is read: at the end at once; while the program waits,
  // after QUIET_MS with no key (each key's echo is output, and the wait begins anew).
  whenToTell(state) {
    const waits = state.reading || state.status !== null;
    if (!waits || state.pending) return this.hold();
    if (state.status !== null) {
      if (!this.ended) this.flush(AFTER_THE_END);
      this.ended = true;
      return;
    }
    if (this.answers.count === 0 && this.line.length === this.said) return;
    if (this.timer === null) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.flush();
      }, QUIET_MS);
    }
  }

  hold() {
    clearTimeout(this.timer);
    this.timer = null;
  }

  // Only the lines that are not a diagram's are decoded; those are read whole, and a
  // line that a chunk leaves unended is kept as text until its end comes.
  write(bytes) {
    const base = this.written;
    this.written += bytes.length;
    let at = 0;
    if (this.begun) {  // the end of the line begun before
      at = bytes.indexOf(NEWLINE) + 1;
      this.line += this.decoder.decode(bytes.subarray(0, at || bytes.length), {stream: true});
      if (at === 0) return;
      this.wholeLine(this.line.slice(0, -1), this.lineBegins, this.said);
      this.line = '';
      this.said = 0;
    }
    while (at < bytes.length) {
      if (this.inDiagram) {  // up to the line with a small letter, which ends it
        const worded = firstWorded(bytes, at);
        this.inDiagram = worded === bytes.length;
        at = lineStart(bytes, at, worded);
      }
      const end = bytes.indexOf(NEWLINE, at);
      if (end < 0) break;
      this.wholeLine(this.decoder.decode(bytes.subarray(at, end + 1), {stream: true}).slice(0, -1),
                     base + at);
      at = end + 1;
    }
    this.begun = at < bytes.length;
    this.lineBegins = base + at;
    this.line = this.decoder.decode(bytes.subarray(at), {stream: true});
  }

  // A line that begins at byte `lineAt` of the output, of which the first `told`
  // characters were told in an entry.
  wholeLine(text, lineAt, told = 0) {
    if (this.inDiagram && !isWorded(text)) return;
    const [words, at] = this.afterPrompts(text.slice(told), lineAt + utf8Length(text, told));
    this.inDiagram = words === HEADING;
    if (this.inDiagram || words.trim() === '') return;
    if (LISTING.test(words)) this.answer('listing', words, at);
    else if (words.startsWith(MIN_ANSWER)) this.answer('min', words, at);
    else this.answer('other', words, at);
  }

  // Each answer is counted by its kind; only the newest few are kept, and their words
  // made only when they are told (a paste brings a listing of a thousand values a line).
  answer(kind, text, at) {
    const line = this.lineAnswered(at);
    if (this.ofLine === null || this.ofLine.line !== line) this.ofLine = {line, count: 0};
    const answer = {kind, text, line, of: this.ofLine, ordinal: this.ofLine.count++, before: ''};
    if (kind === 'listing') {
      answer.before = this.listing;
      this.listing = text;
    }
    const answers = this.answers;
    answers.count++;
    answers.of[kind]++;
    answers.newest.push(answer);
    if (answers.newest.length > MAX_ANSWERS) answers.newest.shift();
  }

  // The line read that output from byte `at` on answers: the chunk of input read last
  // before it was written, and the line that chunk is part of (-1: none yet). Answers
  // come in order, so both only move on.
  lineAnswered(at) {
    const state = this.state;
    if (state === null) return -1;
    while (this.turn + 1 < state.turns && state.starts[this.turn + 1] <= at) this.turn++;
    if (this.turn < 0) return -1;
    if (this.lineRead < 0) this.lineRead = 0;
    while (this.lineRead < state.lineEnds && state.ends[this.lineRead] < this.turn) this.lineRead++;
    return this.lineRead;
  }

  // The prompts at the front of a line that begins at byte `at`: the plain one is told
  // only as the last words of an entry; each retry is an answer, the rejection of what
  // was typed. The rest of the line, and where it begins.
  afterPrompts(text, at) {
    for (;;) {
      if (text.startsWith(PROMPT)) {
        text = text.slice(PROMPT.length);
        at += PROMPT.length;
      } else if (text.startsWith(RETRY)) {
        this.answer('rejection', RETRY.trim(), at);
        text = text.slice(RETRY.length);
        at += RETRY.length;
      } else {
        return [text, at];
      }
    }
  }

  // Tells the answers that came since the last entry, in one entry, and then `last`.
  flush(last = '') {
    const rest = this.line.slice(this.said);
    const restAt = this.lineBegins + utf8Length(this.line, this.said);
    this.said = this.line.length;
    const prompted = rest.endsWith(PROMPT);  // a retry is a prompt of its own
    const [words, at] = this.afterPrompts(rest, restAt);
    if (words.trim() !== '') this.answer('other', words.trim(), at);
    const answers = this.answers;
    const told = answers.count > MAX_ANSWERS ? [this.summary(answers)] : answers.newest.map(
        (answer, k) => this.spoken(answer, k > 0 && answers.newest[k - 1].line === answer.line));
    this.answers = noAnswers();
    if (prompted) told.push(PROMPT.trim());
    if (last !== '') told.push(last);
    if (told.length > 0) this.say(told.map(sentence).join(' '));
  }

  say(text) {
    const entry = document.createElement('p');
    entry.textContent = text;
    this.log.appendChild(entry);
    while (this.log.childElementCount > LOG_ENTRIES) this.log.firstElementChild.remove();
  }

  // An answer in words, after the number (or the line) that it answers; a line told
  // just before, for the answer before, is not told again.
  spoken(answer, afterItsLine = false) {
    const words = answer.kind === 'listing' ? this.insertionWords(answer) : answer.text;
    const label = this.labelOf(answer, afterItsLine);
    return label === '' ? words : label + ': ' + words;
  }

  summary(answers) {
    const counts = answers.of, parts = [];
    if (counts.listing) parts.push(plural(counts.listing, 'tree printed', 'trees printed'));
    if (counts.min) parts.push(plural(counts.min, 'minimum answered', 'minimums answered'));
    if (counts.rejection) parts.push(plural(counts.rejection, 'line rejected', 'lines rejected'));
    if (counts.other) parts.push(plural(counts.other, 'other line', 'other lines'));
    return answers.count + ' answers: ' + parts.join(', ') + '. The last was ' +
           this.spoken(answers.newest[answers.newest.length - 1]);
  }

  // What a line read says before its answers: the number an answer answers, where each
  // word of the line is a number answered in turn, the last maybe rejected; else the
  // line, cut short if long.
  labelOf({line, of, ordinal}, afterItsLine) {
    const state = this.state;
    if (line < 0 || state === null) return '';
    const text = lineText(state, line).trim().replace(/\s+/g, ' ');
    const words = text.split(' ');
    const oneEach = words.length === of.count &&
                    words.every((word, k) => k === words.length - 1 || WHOLE_NUMBER.test(word));
    if (oneEach) return shortened(words[ordinal]);
    return afterItsLine ? '' : shortened(text);
  }

  // A listing, after the path that the insertion took ("left at 50, right at 30"),
  // where the tree read from the output holds the node the listing gained.
  insertionWords({text, before}) {
    const listing = listingWords(text);
    const found = this.state && this.state.found;
    if (!found || found.kind !== 'tree' || this.state.pending ||
        found.tree.size !== valuesOf(this.listing).length) {
      return listing;
    }
    const added = addedValue(valuesOf(before), valuesOf(text));
    const nodes = added && walkTo(found.tree, added.value, added.copy);
    return nodes ? shortPathWords(found.tree, nodes) + '. ' + listing : listing;
  }
}

const WHOLE_NUMBER = /^[-+]?\d+$/;

// The text of the line read that the session counts as `line` (its chunks put together),
// or of the part of it read so far.
function lineText(state, line) {
  const first = line === 0 ? 0 : state.ends[line - 1] + 1;
  const last = line < state.lineEnds ? state.ends[line] : state.turns - 1;
  const decoder = new TextDecoder();
  let text = '';
  for (let turn = first; turn <= last; turn++) {
    text += decoder.decode(state.inputs[turn], {stream: turn < last});
  }
  return text;
}

function shortened(text) {
  return text.length <= LABEL_CHARACTERS ? text : text.slice(0, LABEL_CHARACTERS) + '\u2026';
}

// The values of a listing ("5, 20, 30, "), as numbers.
function valuesOf(listing) {
  return listing === '' ? [] : listing.split(LISTING_SEPARATOR).slice(0, -1).map(Number);
}

// The value that one insertion added to a listing, and which copy of it that is (1 for
// the first), or null when `after` is not `before` with one value more.
function addedValue(before, after) {
  if (after.length !== before.length + 1) return null;
  let at = 0;
  while (at < before.length && before[at] === after[at]) at++;
  const value = after[at];
  if (before.slice(at).some((v, k) => v !== after[at + 1 + k])) return null;
  return {value, copy: after.lastIndexOf(value) - after.indexOf(value) + 1};
}

// The bytes of UTF-8 that the first `end` characters of `text` take.
function utf8Length(text, end) {
  let bytes = 0;
  for (let k = 0; k < end; k++) {
    const c = text.charCodeAt(k);
    if (c >= 0xd800 && c < 0xdc00) {  // a pair: one character of four bytes
      bytes += 4;
      k++;
    } else {
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
  }
  return bytes;
}

function noAnswers() {
  return {count: 0, of: {listing: 0, min: 0, rejection: 0, other: 0}, newest: []};
}

// The first values of a listing ("5, 20, 30, ") and their count; a listing of a
// thousand values comes with every insertion of a paste, and is not split up.
function listingWords(text) {
  let count = 0, shownEnd = 0;
  for (let at = 0; at < text.length; at++) {
    if (text.charCodeAt(at) === COMMA && ++count <= LISTED_VALUES) shownEnd = at;
  }
  const shown = text.slice(0, shownEnd);
  if (count <= LISTED_VALUES) return shown + '.';
  return count + ' values: ' + shown + ', and ' + (count - LISTED_VALUES) + ' more.';
}

// Ends a line's words as a sentence, so that the next one is heard apart from it.
function sentence(text) {
  text = text.trim();
  return /[.:?!]$/.test(text) ? text : text + '.';
}

function plural(count, one, many) {
  return count + ' ' + (count === 1 ? one : many);
}

export const createAnnouncer = (log) => new Announcer(log);
