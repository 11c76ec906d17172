// What the page tells a screen reader (announcer.js), in node: the native program's own
// output for a session, given to the announcer in chunks cut anywhere, with the session
// it reads the lines answered from and the tree read from the output as the page reads
// it, and the entries of its log after each flush (each time the program waits for input).

import test from 'node:test';
import assert from 'node:assert';
import childProcess from 'node:child_process';
import {createAnnouncer} from '../announcer.js';
import {createReader} from '../diagram-reader.js';
import {Session} from '../session.js';

const PROMPT = 'Enter an integer value:';

// The log element: only what the announcer uses of one.
function logElement() {
  const entries = [];
  return {
    entries,
    appendChild: (entry) => entries.push(entry.textContent),
    get childElementCount() {
      return entries.length;
    },
    get firstElementChild() {
      return { remove: () => entries.shift() };
    },
  };
}
globalThis.document = { createElement: () => ({ textContent: '' }) };

// The native program's output for these input lines, up to its wait for the next line
// (at the end of input it writes a newline more, which is left off).
function outputFor(lines) {
  const result = childProcess.spawnSync(process.env.BSTREE_PROGRAM, [],
    { input: lines.map((l) => l + '\n').join('') });
  assert.equal(result.status, 0, String(result.stderr));
  return result.stdout.subarray(0, result.stdout.length - 1);
}

// Each step's reply: what the program writes after reading `lines`' line k, until it waits.
function replies(lines) {
  const outputs = [outputFor([])];
  for (let k = 1; k <= lines.length; k++) outputs.push(outputFor(lines.slice(0, k)));
  return outputs.map((out, k) => new Uint8Array(k === 0 ? out : out.subarray(outputs[k - 1].length)));
}

// Writes bytes in chunks of `size` (0: in one).
function writeIn(announcer, bytes, size) {
  if (size === 0) return announcer.write(bytes);
  for (let at = 0; at < bytes.length; at += size) announcer.write(bytes.slice(at, at + size));
}

const encode = (text) => new TextEncoder().encode(text);

// The page in little: a session with the announcer attached, told of each line the
// program reads, of its reply (in chunks of `size` bytes; 0: at once) and of the tree
// read from the output, as the page tells them; tell() makes an entry, as the page does
// when the program waits.
function listener(size = 0) {
  const log = logElement(), session = new Session(), reader = createReader();
  const announcer = createAnnouncer(log);
  session.attach(announcer);
  session.restart();
  let written = 0;
  return {
    log, session, announcer,
    read: (line) => session.dispatch({input: encode(line), written, waiting: false, reading: false}),
    write(reply) {
      const step = size || reply.length || 1;
      for (let at = 0; at < reply.length; at += step) {
        const chunk = reply.slice(at, at + step);
        reader.write(chunk);
        written += chunk.length;
        session.dispatch({output: chunk});
      }
    },
    found: () => session.dispatch({found: reader.take(), pending: false}),
    tell() {
      this.found();
      announcer.flush();
    },
  };
}

test('each answer is told once, in order, after its line, however the output is cut', () => {
  const steps = [
    { line: '50', heard: `50: the root. 50. ${PROMPT}` },
    { line: '30', heard: `30: left at 50. 30, 50. ${PROMPT}` },
    { line: '-1', heard: `-1: The min node is 30. ${PROMPT}` },
    { line: 'hello', heard: "hello: That's not an integer - please try again:" },
    { line: '70', heard: `70: right at 50. 30, 50, 70. ${PROMPT}` },
    // Each number of a line after its own answer.
    { line: ' 5   -3 ', heard: `5: left at 50, left at 30. 5, 30, 50, 70. -3: The min node is 5. ${PROMPT}` },
    { line: '', heard: null },  // an empty line is read again, told nothing
    // Equal values go left.
    { line: '30', heard: `30: left at 50, left at 30 (equal), right at 5. 5, 30, 30, 50, 70. ${PROMPT}` },
    // A line whose words are not each a number answered is told as the line.
    { line: '9 x 7', heard: `9 x 7: left at 50, left at 30, right at 5, left at 30. ` +
                            `5, 9, 30, 30, 50, 70. That's not an integer - please try again:` },
    { line: '60 x', heard: `60: right at 50, left at 70. 5, 9, 30, 30, 50, 60, 70. ` +
                           `x: That's not an integer - please try again:` },
    { line: '99999999999 8', heard: "99999999999 8: That's not an integer - please try again:" },
    { line: '4x', heard: `4x: left at 50, left at 30, left at 5. 4, 5, 9, 30, 30, 50, 60, 70. ` +
                         `That's not an integer - please try again:` },
    { line: 'x'.repeat(60), heard: `${'x'.repeat(40)}\u2026: That's not an integer - please try again:` },
  ];
  const output = replies(steps.map((s) => s.line));
  for (const size of [0, 1, 2, 7, 64]) {
    const page = listener(size);
    const expected = [];
    output.forEach((reply, k) => {
      if (k > 0) page.read(steps[k - 1].line + '\n');
      page.write(reply);
      page.tell();
      if (k > 0 && steps[k - 1].heard) expected.push(steps[k - 1].heard);
    });
    assert.match(page.log.entries[0], /^Binary Tree - GET MIN NODE \(Solution\)\. .*\. Enter an integer value:$/);
    assert.deepEqual(page.log.entries.slice(1), expected, `in chunks of ${size || 'all'} bytes`);
  }
});

// A listener given the greeting, then each line read and its reply, told (the program
// waits) after the k-th when waitsAfter(k).
function told(lines, waitsAfter) {
  const output = replies(lines), page = listener();
  page.write(output[0]);
  page.tell();
  lines.forEach((line, k) => {
    page.read(line + '\n');
    page.write(output[k + 1]);
    if (waitsAfter(k)) page.tell();
  });
  return page;
}

// Lines read one after another with no wait between (typed ahead, or pasted): each answer
// after its own line, in one entry; a path as the tree read at the end shows it.
test('answers to lines typed ahead come in one entry, each after its line', () => {
  const cases = [
    { before: ['5', '6'], ahead: ['7', '7', '-1'],
      heard: `7: right at 5, right at 6. 5, 6, 7. 7: right at 5, right at 6, left at 7 (equal). ` +
             `5, 6, 7, 7. -1: The min node is 5. ${PROMPT}` },
    // A long path, told by its ends.
    { before: ['1', '2', '3', '4', '5', '6', '7', '8', '9'], ahead: ['10', '0'],
      heard: `10: right at 1, right at 2, right at 3, 3 more, right at 7, right at 8, right at 9. ` +
             `1, 2, 3, 4, 5, 6, 7, 8, 9, 10. 0: left at 1. 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10. ${PROMPT}` },
    // Five answers are summed up; the last still says its line and path.
    { before: [], ahead: ['5', '6', '7', '7', '40'],
      heard: `5 answers: 5 trees printed. The last was 40: right at 5, right at 6, right at 7. ` +
             `5, 6, 7, 7, 40. ${PROMPT}` },
  ];
  for (const {before, ahead, heard} of cases) {
    const lines = before.concat(ahead);
    const page = told(lines, (k) => k < before.length);
    page.tell();
    assert.equal(page.log.entries.length, before.length + 2, lines.join(' '));
    assert.equal(page.log.entries.at(-1), heard);
  }
});

test('a burst of answers is summed up, a long listing is told by its start and count', () => {
  const values = Array.from({ length: 40 }, (_, k) => (k * 37) % 101 + 10);
  const lines = [...values.slice(0, 20).map(String), 'x', ...values.slice(20).map(String), '-1', '200'];
  const output = replies(lines);
  // Without the session, the answers alone; with it, each after its line.
  const bare = logElement(), announcer = createAnnouncer(bare);
  announcer.write(output[0]);
  announcer.flush();
  for (const reply of output.slice(1, -1)) announcer.write(reply);  // read without a wait
  announcer.flush();
  announcer.write(output[output.length - 1]);
  announcer.flush();
  const page = told(lines, (k) => k >= lines.length - 2);
  const sorted = values.concat([200]).sort((a, b) => a - b);
  const listing = `41 values: ${sorted.slice(0, 12).join(', ')}, and 29 more. ${PROMPT}`;
  const burst = `42 answers: 40 trees printed, 1 minimum answered, 1 line rejected. The last was`;
  assert.deepEqual(bare.entries.slice(1), [
    `${burst} The min node is ${sorted[0]}. ${PROMPT}`, listing]);
  // The largest value goes right at each value that was the largest when it came.
  const highs = values.filter((v, k) => values.slice(0, k).every((before) => before < v));
  assert.ok(highs.length <= 7, `${highs.length} steps are told in full`);
  assert.deepEqual(page.log.entries.slice(1), [
    `${burst} -1: The min node is ${sorted[0]}. ${PROMPT}`,
    `200: ${highs.map((v) => 'right at ' + v).join(', ')}. ${listing}`]);
});

// As the page tells the announcer: the program waits (reading), each key typed is echoed
// (output: not reading, then reading again), the tree read from the output comes at a
// frame (found). A screen reader drops what it has yet to say when a key is pressed, so
// the answers wait for a pause in the keys: lines typed on come in one entry.
test('answers wait for the tree and for a pause in the keys; at the end they come at once', async () => {
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const output = replies(['5', '6', '7']);
  const page = listener(), entries = page.log.entries;
  const waits = () => page.session.dispatch({reading: true, waiting: true});
  const key = () => {  // a key's echo, then the terminal has caught up
    page.session.dispatch({reading: false});
    waits();
  };
  page.write(output[0]);
  waits();  // before the tree is read: nothing is told, however long
  await pause(800);
  assert.equal(entries.length, 0, 'told before the tree was read');
  page.found();
  await pause(100);
  assert.equal(entries.length, 0, 'told at once');
  await pause(700);
  assert.equal(entries.length, 1, 'not told after a pause');
  for (const [k, line] of ['5', '6'].entries()) {
    page.read(line + '\n');
    page.write(output[k + 1]);
    page.found();
    waits();
    for (let typed = 0; typed < 3; typed++) {
      await pause(150);
      key();
    }
  }
  assert.equal(entries.length, 1, 'told while keys came');
  await pause(800);
  assert.deepEqual(entries.slice(1), [`5: the root. 5. 6: right at 5. 5, 6. ${PROMPT}`]);
  page.read('7\n');
  page.write(output[3]);
  page.found();
  waits();
  page.read('');  // the end of input, at once: the program ends with a newline
  page.write(encode('\n'));
  page.found();
  page.session.dispatch({status: 0, waiting: false, reading: false});
  assert.deepEqual(entries.slice(2), ['7: right at 5, right at 6. 5, 6, 7. Press Enter to start again.'],
                   'no prompt after the end');
  page.session.dispatch({pointed: 0});  // the end is told once
  assert.equal(entries.length, 3);
});

test('a line cut at a flush is told in parts, a character cut between chunks whole', () => {
  const log = logElement(), announcer = createAnnouncer(log);
  const text = encode('Enter an integer value: café au lait\n');
  const cut = text.indexOf(0xc3) + 1;  // inside é
  announcer.write(text.subarray(0, 24));
  announcer.flush();
  announcer.write(text.subarray(24, cut));
  announcer.flush();
  announcer.write(text.subarray(cut));
  announcer.flush();
  assert.deepEqual(log.entries, [PROMPT, 'caf.', 'é au lait.']);
});

test('a line of words after a diagram is told wherever it falls in the bytes', () => {
  // The diagram is passed over four bytes at a time: the message is put at each place
  // round a 32-bit word, in arrays that start at each place round one too.
  for (const message of ['bstree: out of memory', 'café', '€ 5']) {
    for (let indent = 0; indent < 4; indent++) {
      for (let offset = 0; offset < 4; offset++) {
        const text = 'Printing Tree (Geeks) ****************\n\n' + '          /25:\n\n'.repeat(9) +
          ' '.repeat(10 + indent) + '\\5:\n' + message + '\n';
        const bytes = encode(text), held = new Uint8Array(offset + bytes.length);
        held.set(bytes, offset);
        const log = logElement(), announcer = createAnnouncer(log);
        announcer.write(held.subarray(offset));
        announcer.flush();
        assert.deepEqual(log.entries, [message + '.'], `${message}, indented ${indent}, at ${offset}`);
      }
    }
  }
});

test('text after a diagram or a reset is told; the log keeps its newest entries', () => {
  const log = logElement(), announcer = createAnnouncer(log);
  announcer.write(
    encode('Printing Tree (Geeks) ****************\n\n   /5:\n\n<3.\nbstree: out of memory\n'));
  announcer.flush();
  announcer.write(encode('Printing Tree (Geeks) ****************\n\n<3'));
  announcer.reset();
  announcer.write(encode('<7.\n'));
  announcer.flush();
  assert.deepEqual(log.entries, ['bstree: out of memory.', '<7.']);
  for (let k = 0; k < 120; k++) {
    announcer.write(encode(`line ${k}\n`));
    announcer.flush();
  }
  assert.equal(log.entries.length, 100);
  assert.equal(log.entries[99], 'line 119.');
});
