// What a screen reader hears of the program: its answers (on standard output, and any
// message on standard error), told once each, in order, in a log of the page's own (a
// polite live region), one entry each time the program waits for input or ends.
//
//   const announcer = BstreeAnnouncer.create(logElement);
//   announcer.write(bytes);  // the program's output, every chunk, in order
//   announcer.flush();       // the program waits or has ended: tell what came
//   announcer.reset();       // a fresh program
//
// The sideways diagram is not read out: the accessible tree (tree-outline.js) tells the
// same tree node by node. A long listing is told by its first values and its count, and
// a burst of answers (a paste) by how many of each kind and the last one. What is not
// spoken stays in the terminal, in the session's text (paper.js) and in the saved file.
(function (root) {
  'use strict';

  const PROMPT = 'Enter an integer value: ';
  const RETRY = "That's not an integer - please try again: ";
  const HEADING = (root.BstreeDiagramReader || require('./diagram-reader.js')).HEADING;
  const DIAGRAM_LINE = /^ *[<\/\\]-?\d+[:.`<]$/;
  const LISTING = /^(-?\d+, )+$/;
  const MIN_ANSWER = 'The min node is ';
  const SEPARATOR = ', ';     // after each value of a listing
  const LISTED_VALUES = 12;   // values of a listing spoken, at most
  const MAX_ANSWERS = 4;      // answers spoken one by one at a flush; more are summed up
  const LOG_ENTRIES = 100;    // entries the log keeps; older ones are dropped

  // The bytes of a diagram's lines, as DIAGRAM_LINE has them.
  const code = (character) => character.charCodeAt(0);
  const NEWLINE = code('\n'), SPACE = code(' '), MINUS = code('-');
  const isBranch = (byte) => byte === code('<') || byte === code('/') || byte === code('\\');
  const isEnd = (byte) => byte === code(':') || byte === code('.') || byte === code('`') || byte === code('<');
  const isDigit = (byte) => byte >= code('0') && byte <= code('9');

  // Whether bytes[start, end) is a node line of a diagram, judged by its ends: a branch
  // mark, a number and an end mark, after spaces (the first and the last are looked at).
  // The diagram is the bulk of the output (tens of megabytes in a paste of a thousand
  // numbers), and none of the program's other lines starts with a space or a branch mark.
  function isNodeLine(bytes, start, end) {
    let at = end - 1;
    if (at <= start || !isEnd(bytes[at])) return false;
    while (--at > start && isDigit(bytes[at])) {}
    if (at === end - 2 || at < start) return false;  // no digit
    if (bytes[at] === MINUS && at > start) at--;
    if (!isBranch(bytes[at])) return false;
    return at === start || (bytes[start] === SPACE && bytes[at - 1] === SPACE);
  }

  function create(log) {
    const decoder = new TextDecoder();
    let line = '';        // the line being written
    let begun = false;    // the last chunk left a line unended (which may hold no text yet)
    let said = 0;         // how much of it has been told already (a prompt told at a flush)
    let inDiagram = false;
    let answers = [];     // since the last flush: {kind, text}

    // Only the lines that are not a diagram's are decoded; those are read whole, and a
    // line that a chunk leaves unended is kept as text until its end comes.
    function write(bytes) {
      let at = 0;
      if (begun) {  // the end of the line begun before
        at = bytes.indexOf(NEWLINE) + 1;
        line += decoder.decode(bytes.subarray(0, at || bytes.length), {stream: true});
        if (at === 0) return;
        wholeLine(line.slice(said, -1));
        line = '';
        said = 0;
      }
      while (at < bytes.length) {
        if (inDiagram) at = pastDiagram(bytes, at);
        const end = bytes.indexOf(NEWLINE, at);
        if (end < 0) break;
        wholeLine(decoder.decode(bytes.subarray(at, end + 1), {stream: true}).slice(0, -1));
        at = end + 1;
      }
      begun = at < bytes.length;
      line = decoder.decode(bytes.subarray(at), {stream: true});
    }

    // Where the blank and node lines of a diagram from `at` on end (a blank line, every
    // other one, is seen without a search).
    function pastDiagram(bytes, at) {
      while (at < bytes.length) {
        if (bytes[at] === NEWLINE) {
          at++;
          continue;
        }
        const end = bytes.indexOf(NEWLINE, at);
        if (end < 0 || !isNodeLine(bytes, at, end)) break;
        at = end + 1;
      }
      return at;
    }

    function wholeLine(text) {
      text = afterPrompts(text);
      if (inDiagram && (text === '' || DIAGRAM_LINE.test(text))) return;
      inDiagram = text === HEADING;
      if (inDiagram || text.trim() === '') return;
      if (LISTING.test(text)) answers.push({kind: 'listing', text: listingWords(text)});
      else if (text.startsWith(MIN_ANSWER)) answers.push({kind: 'min', text: text});
      else answers.push({kind: 'other', text: text});
    }

    // The prompts at the front of a line: the plain one is told only as the last words of
    // a flush; each retry is an answer, the rejection of what was typed.
    function afterPrompts(text) {
      for (;;) {
        if (text.startsWith(PROMPT)) {
          text = text.slice(PROMPT.length);
        } else if (text.startsWith(RETRY)) {
          answers.push({kind: 'rejection', text: RETRY.trim()});
          text = text.slice(RETRY.length);
        } else {
          return text;
        }
      }
    }

    // The first values of a listing ("5, 20, 30, ") and their count; a listing of a
    // thousand values comes with every insertion of a paste, and is not split up.
    function listingWords(text) {
      let count = 0, shownEnd = 0;
      for (let at = text.indexOf(SEPARATOR); at >= 0; at = text.indexOf(SEPARATOR, at + 1)) {
        if (++count <= LISTED_VALUES) shownEnd = at;
      }
      const shown = text.slice(0, shownEnd);
      if (count <= LISTED_VALUES) return shown + '.';
      return count + ' values: ' + shown + ', and ' + (count - LISTED_VALUES) + ' more.';
    }

    function flush() {
      const rest = line.slice(said);
      said = line.length;
      const prompted = rest.endsWith(PROMPT);  // a retry is a prompt of its own
      const words = afterPrompts(rest).trim();
      if (words !== '') answers.push({kind: 'other', text: words});
      const told = answers.length > MAX_ANSWERS ? [summary(answers)] : answers.map((a) => a.text);
      answers = [];
      if (prompted) told.push(PROMPT.trim());
      if (told.length > 0) say(told.map(sentence).join(' '));
    }

    function summary(list) {
      const counts = {listing: 0, min: 0, rejection: 0, other: 0};
      for (const answer of list) counts[answer.kind]++;
      const parts = [];
      if (counts.listing) parts.push(plural(counts.listing, 'tree printed', 'trees printed'));
      if (counts.min) parts.push(plural(counts.min, 'minimum answered', 'minimums answered'));
      if (counts.rejection) parts.push(plural(counts.rejection, 'line rejected', 'lines rejected'));
      if (counts.other) parts.push(plural(counts.other, 'other line', 'other lines'));
      return list.length + ' answers: ' + parts.join(', ') + '. The last: ' +
             list[list.length - 1].text;
    }

    function say(text) {
      const entry = document.createElement('p');
      entry.textContent = text;
      log.appendChild(entry);
      while (log.childElementCount > LOG_ENTRIES) log.firstElementChild.remove();
    }

    function reset() {
      decoder.decode();
      line = '';
      begun = false;
      said = 0;
      inDiagram = false;
      answers = [];
    }

    return {write, flush, reset};
  }

  // Ends a line's words as a sentence, so that the next one is heard apart from it.
  function sentence(text) {
    text = text.trim();
    return /[.:?!]$/.test(text) ? text : text + '.';
  }

  function plural(count, one, many) {
    return count + ' ' + (count === 1 ? one : many);
  }

  root.BstreeAnnouncer = {create};
})(typeof globalThis !== 'undefined' ? globalThis : this);
