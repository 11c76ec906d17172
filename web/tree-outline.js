// The drawing as an accessible tree (the ARIA tree pattern): one treeitem per node, nested
// as the search tree is, each named by its value and place ("30, left child of 50, two
// children"), which the arrow keys walk. The node with the focus is shown in the drawing
// as the hovered one is.
//
//   createTreeOutline(element, session, {drawing, leave});
//
// element becomes the role="tree", a view of the session's tree (session.js) beside the
// drawing's (#drawing); the node with the focus is the session's `pointed`; leave() puts
// the focus elsewhere when the tree that had it is gone (a fresh program).
//
// Only the items that can be seen are made: the root's children at first, and a node's
// children once it is expanded, so that a tree of thousands of values costs the page a
// few elements. A node is known across insertions by its path from the root (its place
// in the tree never changes), which keeps what is expanded and what has the focus.

import {childrenWords, markWords, NONE, pathTo, placeWords} from './tree.js';

const KEY_MARKED = 'm';
const LEFT = 'l', RIGHT = 'r';

function create(element, session, {drawing, leave}) {
  let found = {kind: 'empty'}, tree = null;
  let expanded = new Set(['']);  // paths of the expanded nodes; '' is the root
  let focusPath = '';

  element.setAttribute('role', 'tree');
  element.hidden = true;
  // The drawing's details line would say again what the focused item's name says.
  const details = drawing.querySelector('[aria-live]');
  if (details) details.setAttribute('aria-live', 'off');

  const point = (node) => {
    if (node !== session.state.pointed) session.dispatch({pointed: node, pointedFrom: 'outline'});
  };

  session.attach({
    update({state, changed}) {
      if (!changed('found')) return;
      found = state.found;
      tree = found.kind === 'tree' ? found.tree : null;
      if (!tree) {
        expanded = new Set(['']);
        focusPath = '';
      }
      build();
    },
  });

  // The items made anew from the tree; the focus, if it was here, stays on its node.
  function build() {
    const hadFocus = element.contains(document.activeElement);
    element.textContent = '';
    element.hidden = !tree;
    if (!tree) {
      if (hadFocus) leave();
      return;
    }
    if (nodeAt(focusPath) === -1) focusPath = '';
    element.appendChild(item(tree.root, '', 'the root'));
    const focused = itemAt(focusPath);
    focused.tabIndex = 0;
    if (hadFocus) focused.focus();
  }

  function item(node, path, place) {
    const left = tree.lefts[node], right = tree.rights[node];
    const li = document.createElement('div');
    li.setAttribute('role', 'treeitem');
    li.tabIndex = -1;
    li.dataset.node = node;
    li.dataset.path = path;
    const words = [tree.values[node], place, childrenWords(tree, node)];
    if (node === found.marked) words.push(markWords(found.why));
    li.setAttribute('aria-label', words.join(', '));
    if (left === -1 && right === -1) return li;
    li.setAttribute('aria-expanded', 'false');
    if (expanded.has(path)) open(li);
    return li;
  }

  // Shows an item's children, made now, in place, so that the focus stays where it is.
  function open(li) {
    const node = Number(li.dataset.node), path = li.dataset.path;
    const left = tree.lefts[node], right = tree.rights[node];
    expanded.add(path);
    li.setAttribute('aria-expanded', 'true');
    const group = document.createElement('div');
    group.setAttribute('role', 'group');
    if (left !== NONE) group.appendChild(item(left, path + LEFT, placeWords(tree, left)));
    if (right !== NONE) group.appendChild(item(right, path + RIGHT, placeWords(tree, right)));
    li.appendChild(group);
  }

  function close(li) {
    expanded.delete(li.dataset.path);
    li.setAttribute('aria-expanded', 'false');
    li.querySelector('[role="group"]').remove();
  }

  // The node at a path from the root, or -1.
  function nodeAt(path) {
    let node = tree.root;
    for (const step of path) {
      if (node === -1) return -1;
      node = step === LEFT ? tree.lefts[node] : tree.rights[node];
    }
    return node;
  }

  // The path from the root to a node, as its steps.
  function routeTo(node) {
    const nodes = pathTo(tree, node);
    return nodes.slice(1).map((child, k) => (tree.lefts[nodes[k]] === child ? LEFT : RIGHT)).join('');
  }

  // The item of a path, its ancestors opened where they were not.
  function itemAt(path) {
    let at = element.querySelector('[role="treeitem"]');
    for (let k = 1; k <= path.length; k++) {
      if (at.getAttribute('aria-expanded') === 'false') open(at);
      at = at.querySelector('[data-path="' + path.slice(0, k) + '"]');
    }
    return at;
  }

  function moveTo(target) {
    if (!target) return;
    for (const old of element.querySelectorAll('[tabindex="0"]')) old.tabIndex = -1;
    target.tabIndex = 0;
    focusPath = target.dataset.path;
    target.focus();
    point(Number(target.dataset.node));
  }

  element.addEventListener('keydown', (event) => {
    const current = event.target.closest('[role="treeitem"]');
    if (!current || event.altKey || event.ctrlKey || event.metaKey) return;
    const handled = keyAction(event.key, current);
    if (handled) event.preventDefault();
  });

  function keyAction(key, current) {
    const visible = Array.from(element.querySelectorAll('[role="treeitem"]'));
    const at = visible.indexOf(current);
    const parentItem = current.parentElement.closest('[role="treeitem"]');
    const state = current.getAttribute('aria-expanded');
    switch (key) {
      case 'ArrowDown': return moveTo(visible[at + 1]), true;
      case 'ArrowUp': return moveTo(visible[at - 1]), true;
      case 'Home': return moveTo(visible[0]), true;
      case 'End': return moveTo(visible[visible.length - 1]), true;
      case 'ArrowLeft': return moveTo(parentItem), true;
      case 'ArrowRight':
        if (state === 'false') open(current);
        moveTo(current.querySelector('[role="treeitem"]'));
        return true;
      case 'Enter':
      case ' ':
        if (state === 'false') open(current);
        else if (state === 'true') close(current);
        return true;
      case KEY_MARKED:
        if (found.marked !== NONE) moveTo(itemAt(routeTo(found.marked)));
        return true;
    }
    return false;
  }

  element.addEventListener('focusin', (event) => {
    const target = event.target.closest('[role="treeitem"]');
    if (target) point(Number(target.dataset.node));
  });
  element.addEventListener('focusout', (event) => {
    if (!element.contains(event.relatedTarget)) point(NONE);
  });
}

export {create as createTreeOutline};
