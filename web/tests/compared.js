// What the tests of the comparison share (page-compare.test.js, engines.test.js): the
// native program's tree and depths after each line, and the comparison as the page shows it.
import {createReader} from '../diagram-reader.js';
import {runAll} from './reference.js';

const HEADING = 'Printing Tree (Geeks) ****************';
const NODE_LINE = /^( *)[<\/\\]-?\d+[:.`<]$/;

// The depths of the nodes of the newest diagram in the native program's output, read from
// its text alone: a node's prefix stands in column 10 * depth (from 1), the root's in the first.
function diagramDepths(text) {
  const lines = text.split('\n'), depths = [];
  for (let at = lines.lastIndexOf(HEADING) + 1; at > 0 && at < lines.length; at++) {
    if (lines[at] === '') continue;
    const node = NODE_LINE.exec(lines[at]);
    if (node === null) break;
    const indent = node[1].length;
    depths.push(indent === 0 ? 0 : (indent + 1) / 10);
  }
  return depths;
}

// Height, insertions and comparisons of a tree of these depths.
const measuresOfDepths = (depths) => (depths.length === 0 ? {empty: true} : {
  height: Math.max(...depths), insertions: depths.length, comparisons: depths.reduce((a, b) => a + b, 0)});

// For k = 0 to lines.length: the tree the native program printed last for the first k lines
// given through a pipe (read by the reader, as the reference for the drawing), its node
// marked, and the height and comparisons of its diagram.
async function nativeTurns(lines) {
  const inputs = lines.map((_, k) => lines.slice(0, k + 1).map((line) => line + '\n').join(''));
  const outputs = await runAll(inputs);
  return [{tree: null, marked: -1, measures: {empty: true}}, ...outputs.map((output) => {
    const reader = createReader();
    reader.write(output);
    const found = reader.take();
    const depths = diagramDepths(Buffer.from(output).toString('latin1'));
    return {tree: found.kind === 'tree' ? found.tree : null, marked: found.kind === 'tree' ? found.marked : -1,
            measures: measuresOfDepths(depths)};
  })];
}

// A panel's height and comparisons as its words say them ("Height 2; its 3 insertions
// took 2 comparisons."), or what else they say.
async function measuresOf(page, id) {
  const words = await page.evaluate((id) => document.getElementById(id).textContent, id);
  if (words === 'The tree is empty: no height, no comparisons.') return {empty: true};
  const said = /^Height (\d+); its ([\d,]+) insertions? took ([\d,]+) comparisons?\.$/.exec(words);
  if (said === null) return {words};
  const number = (text) => Number(text.replace(/,/g, ''));
  return {height: number(said[1]), insertions: number(said[2]), comparisons: number(said[3])};
}

// The comparison's caption, and the order it lists ("The same 3 values, in ascending order:
// 30, 50, 70.").
async function comparisonOf(page) {
  const words = await page.evaluate(() => document.querySelector('[data-compare-words]').textContent);
  const listed = /^The same \d+ values?, [^:]+: ([\d, ]+)\.$/.exec(words);
  return {words, order: listed === null ? null : listed[1].split(', ').map(Number)};
}

// For each drawing: the scale it is seen at (its SVG's width on the screen over its
// viewBox's), whether its whole tree is in view, and how much of the view the tree fills
// across or down, whichever is more (1: it touches the margins), null for an empty tree.
async function sharedScales(page) {
  return page.evaluate(() => Object.fromEntries(['drawing', 'compare'].map((id) => {
    const svg = document.querySelector(`#${id} svg`);
    const [x, y, width, height] = svg.getAttribute('viewBox').split(' ').map(Number);
    const box = svg.querySelector('.bstree-tree').getBBox(), margin = 12;
    const empty = svg.querySelectorAll('.node').length === 0;
    return [id, {k: svg.getBoundingClientRect().width / width,
                 inside: empty || (box.x >= x && box.y >= y && box.x + box.width <= x + width &&
                                   box.y + box.height <= y + height),
                 fill: empty ? null : Math.max(box.width / (width - 2 * margin), box.height / (height - 2 * margin))}];
  })));
}

export {comparisonOf, measuresOf, nativeTurns, sharedScales};
