// What the page tells a screen reader (announcer.js), in node: the native program's own
// output for a session, given to the announcer in chunks cut anywhere, and the entries
// of its log after each flush (each time the program waits for input).

import test from 'node:test';
import assert from 'node:assert';
import childProcess from 'node:child_process';
import {createAnnouncer} from '../announcer.js';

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

test('each answer is told once, in order, however the output is cut into chunks', () => {
  const steps = [
    { line: '50', heard: `50. ${PROMPT}` },
    { line: '30', heard: `30, 50. ${PROMPT}` },
    { line: '-1', heard: `The min node is 30. ${PROMPT}` },
    { line: 'hello', heard: "That's not an integer - please try again:" },
    { line: '70', heard: `30, 50, 70. ${PROMPT}` },
    { line: '5 -3', heard: `5, 30, 50, 70. The min node is 5. ${PROMPT}` },
    { line: '', heard: null },  // an empty line is read again, told nothing
    { line: '9', heard: `5, 9, 30, 50, 70. ${PROMPT}` },
  ];
  const output = replies(steps.map((s) => s.line));
  for (const size of [0, 1, 2, 7, 64]) {
    const log = logElement(), announcer = createAnnouncer(log);
    const expected = [];
    output.forEach((reply, k) => {
      writeIn(announcer, reply, size);
      announcer.flush();
      if (k > 0 && steps[k - 1].heard) expected.push(steps[k - 1].heard);
    });
    assert.match(log.entries[0], /^Binary Tree - GET MIN NODE \(Solution\)\. .*\. Enter an integer value:$/);
    assert.deepEqual(log.entries.slice(1), expected, `in chunks of ${size || 'all'} bytes`);
  }
});

test('a burst of answers is summed up, a long listing is told by its start and count', () => {
  const values = Array.from({ length: 40 }, (_, k) => (k * 37) % 101 + 10);
  const lines = [...values.slice(0, 20).map(String), 'x', ...values.slice(20).map(String), '-1', '200'];
  const output = replies(lines);
  const log = logElement(), announcer = createAnnouncer(log);
  announcer.write(output[0]);
  announcer.flush();
  for (const reply of output.slice(1, -1)) announcer.write(reply);  // read without a wait
  announcer.flush();
  announcer.write(output[output.length - 1]);
  announcer.flush();
  const sorted = values.concat([200]).sort((a, b) => a - b);
  assert.deepEqual(log.entries.slice(1), [
    `42 answers: 40 trees printed, 1 minimum answered, 1 line rejected. The last: The min node is ${sorted[0]}. ${PROMPT}`,
    `41 values: ${sorted.slice(0, 12).join(', ')}, and 29 more. ${PROMPT}`,
  ]);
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
