// What a screen reader hears of the program: its answers (on standard output, and any
// message on standard error), told once each, in order, in a log of the page's own (a
// polite live region), one entry each time the program waits for input or ends; and the
// turn the timeline shows, when it shows an earlier one.
//
//   const announcer = createAnnouncer(logElement);
//   session.attach(announcer);  // told of the session's output, its waits and its end
//   announcer.write(bytes);  // the program's output, every chunk, in order
//   announcer.flush();       // the program waits or has ended: tell what came
//   announcer.reset();       // a fresh program
//
// The sideways diagram is not read out: the accessible tree (tree-outline.js) tells the
// same tree node by node. A long listing is told by its first values and its count, and
// a burst of answers (a paste) by how many of each kind and the last one. What is not
// spoken stays in the terminal, in the session's text (paper.js) and in the saved file.

import {HEADING, LISTING, MIN_ANSWER, PROMPT, RETRY} from './format.js';
import {turnWords} from './tree.js';

const LISTED_VALUES = 12;   // values of a listing spoken, at most
const MAX_ANSWERS = 4;      // answers spoken one by one at a flush; more are summed up
const LOG_ENTRIES = 100;    // entries the log keeps; older ones are dropped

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
    this.reset();
  }

  reset() {
    this.decoder.decode();
    this.line = '';        // the line being written
    this.begun = false;    // the last chunk left a line unended (which may hold no text yet)
    this.said = 0;         // how much of it has been told already (a prompt told at a flush)
    this.inDiagram = false;
    this.answers = noAnswers();  // since the last flush
  }

  // Told by the session: what the terminal shows of the output and of standard error,
  // in order; a flush when the program reads and all is shown, and at its end.
  update({state, before, changed, output, error}) {
    if (changed('run')) this.reset();
    if (output !== undefined) this.write(output);
    if (error !== undefined) this.write(error);
    const told = (changed('reading') && state.reading) || (changed('status') && state.status !== null);
    if (told) this.flush();
    if (changed('past') && state.past !== null && state.past.turn !== before.past?.turn) {
      this.say(sentence(turnWords(state.past.turn, state.lineEnds, state.past)));
    }
  }

  // Only the lines that are not a diagram's are decoded; those are read whole, and a
  // line that a chunk leaves unended is kept as text until its end comes.
  write(bytes) {
    let at = 0;
    if (this.begun) {  // the end of the line begun before
      at = bytes.indexOf(NEWLINE) + 1;
      this.line += this.decoder.decode(bytes.subarray(0, at || bytes.length), {stream: true});
      if (at === 0) return;
      this.wholeLine(this.line.slice(0, -1), this.said);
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
      this.wholeLine(this.decoder.decode(bytes.subarray(at, end + 1), {stream: true}).slice(0, -1));
      at = end + 1;
    }
    this.begun = at < bytes.length;
    this.line = this.decoder.decode(bytes.subarray(at), {stream: true});
  }

  // A line, of which the first `told` characters were told at a flush.
  wholeLine(text, told = 0) {
    if (this.inDiagram && !isWorded(text)) return;
    text = this.afterPrompts(text.slice(told));
    this.inDiagram = text === HEADING;
    if (this.inDiagram || text.trim() === '') return;
    if (LISTING.test(text)) this.answer('listing', text);
    else if (text.startsWith(MIN_ANSWER)) this.answer('min', text);
    else this.answer('other', text);
  }

  // Each answer is counted by its kind; only the newest few are kept, and their words
  // made only when they are told (a paste brings a listing of a thousand values a line).
  answer(kind, text) {
    const answers = this.answers;
    answers.count++;
    answers.of[kind]++;
    answers.newest.push({kind, text});
    if (answers.newest.length > MAX_ANSWERS) answers.newest.shift();
  }

  // The prompts at the front of a line: the plain one is told only as the last words of
  // a flush; each retry is an answer, the rejection of what was typed.
  afterPrompts(text) {
    for (;;) {
      if (text.startsWith(PROMPT)) {
        text = text.slice(PROMPT.length);
      } else if (text.startsWith(RETRY)) {
        this.answer('rejection', RETRY.trim());
        text = text.slice(RETRY.length);
      } else {
        return text;
      }
    }
  }

  flush() {
    const rest = this.line.slice(this.said);
    this.said = this.line.length;
    const prompted = rest.endsWith(PROMPT);  // a retry is a prompt of its own
    const words = this.afterPrompts(rest).trim();
    if (words !== '') this.answer('other', words);
    const answers = this.answers;
    const told = answers.count > MAX_ANSWERS ? [summary(answers)] : answers.newest.map(spoken);
    this.answers = noAnswers();
    if (prompted) told.push(PROMPT.trim());
    if (told.length > 0) this.say(told.map(sentence).join(' '));
  }

  say(text) {
    const entry = document.createElement('p');
    entry.textContent = text;
    this.log.appendChild(entry);
    while (this.log.childElementCount > LOG_ENTRIES) this.log.firstElementChild.remove();
  }
}

function noAnswers() {
  return {count: 0, of: {listing: 0, min: 0, rejection: 0, other: 0}, newest: []};
}

function spoken({kind, text}) {
  return kind === 'listing' ? listingWords(text) : text;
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

function summary(answers) {
  const counts = answers.of, parts = [];
  if (counts.listing) parts.push(plural(counts.listing, 'tree printed', 'trees printed'));
  if (counts.min) parts.push(plural(counts.min, 'minimum answered', 'minimums answered'));
  if (counts.rejection) parts.push(plural(counts.rejection, 'line rejected', 'lines rejected'));
  if (counts.other) parts.push(plural(counts.other, 'other line', 'other lines'));
  return answers.count + ' answers: ' + parts.join(', ') + '. The last: ' +
         spoken(answers.newest[answers.newest.length - 1]);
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
