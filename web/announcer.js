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
  // Blank and node lines of a diagram, whole, one after another: the bulk of the output
  // (tens of megabytes in a paste of a thousand numbers), passed over in one match.
  const DIAGRAM_LINES = /(?:(?: *[<\/\\]-?\d+[:.`<])?\n)+/y;
  const LISTING = /^(-?\d+, )+$/;
  const MIN_ANSWER = 'The min node is ';
  const SEPARATOR = ', ';     // after each value of a listing
  const NL = '\n';
  const LISTED_VALUES = 12;   // values of a listing spoken, at most
  const MAX_ANSWERS = 4;      // answers spoken one by one at a flush; more are summed up
  const LOG_ENTRIES = 100;    // entries the log keeps; older ones are dropped

  function create(log) {
    const decoder = new TextDecoder();
    let line = '';        // the line being written
    let said = 0;         // how much of it has been told already (a prompt told at a flush)
    let inDiagram = false;
    let answers = [];     // since the last flush: {kind, text}

    function write(bytes) {
      const text = decoder.decode(bytes, {stream: true});
      let at = 0;
      if (line !== '') {  // the end of the line begun before
        at = text.indexOf(NL) + 1;
        if (at === 0) {
          line += text;
          return;
        }
        wholeLine((line + text.slice(0, at - 1)).slice(said));
        line = '';
        said = 0;
      }
      while (at < text.length) {
        DIAGRAM_LINES.lastIndex = at;
        if (inDiagram && DIAGRAM_LINES.test(text)) {
          at = DIAGRAM_LINES.lastIndex;
          continue;
        }
        const end = text.indexOf(NL, at);
        if (end < 0) break;
        wholeLine(text.slice(at, end));
        at = end + 1;
      }
      line = text.slice(at);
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
