// The drawing as an accessible tree (the ARIA tree pattern): one treeitem per node, nested
// as the search tree is, each named by its value and place ("30, left child of 50, two
// children"; the marked node and those on its path say so too), which the arrow keys walk.
// The node with the focus is shown in the drawing as the hovered one is.
//
//   createTreeOutline(element, session, {drawing, leave});
//
// element becomes the role="tree", a view of the tree the page shows (session.js shownOf:
// the latest, or the timeline's turn) beside the
// drawing's (#drawing); the node with the focus is the session's `pointed`; leave() puts
// the focus elsewhere when the tree that had it is gone (a fresh program).
//
// Only the items that can be seen are made: the root's children at first, and a node's
// children once it is expanded, so that a tree of thousands of values costs the page a
// few elements. A node is known across insertions by its path from the root (its place
// in the tree never changes), which keeps what is expanded and what has the focus.

import {shownOf} from './session.js';
import {childrenWords, NONE, pathTo, placeWords, roleWords} from './tree.js';

const KEY_MARKED = 'm';
const LEFT = 'l', RIGHT = 'r';

class TreeOutline {
  constructor(element, session, {drawing, leave}) {
    this.element = element;
    this.session = session;
    this.leave = leave;
    this.found = {kind: 'empty'};
    this.path = null;
    this.tree = null;
    this.expanded = new Set(['']);  // paths of the expanded nodes; '' is the root
    this.focusPath = '';
    element.setAttribute('role', 'tree');
    element.hidden = true;
    // The drawing's details line would say again what the focused item's name says.
    const details = drawing.querySelector('[aria-live]');
    if (details) details.setAttribute('aria-live', 'off');
    element.addEventListener('keydown', (event) => {
      const current = event.target.closest('[role="treeitem"]');
      if (!current || event.altKey || event.ctrlKey || event.metaKey) return;
      if (this.keyAction(event.key, current)) event.preventDefault();
    });
    element.addEventListener('focusin', (event) => {
      const target = event.target.closest('[role="treeitem"]');
      if (target) this.point(Number(target.dataset.node));
    });
    element.addEventListener('focusout', (event) => {
      if (!element.contains(event.relatedTarget)) this.point(NONE);
    });
  }

  update({state}) {
    const {found, path} = shownOf(state);
    if (found === this.found) return;
    this.found = found;
    this.path = path;
    this.tree = this.found.kind === 'tree' ? this.found.tree : null;
    if (!this.tree) {
      this.expanded = new Set(['']);
      this.focusPath = '';
    }
    this.build();
  }

  point(node) {
    if (node !== this.session.state.pointed) {
      this.session.dispatch({pointed: node, pointedFrom: 'outline'});
    }
  }

  // The items made anew from the tree; the focus, if it was here, stays on its node.
  build() {
    const {element, tree} = this, hadFocus = element.contains(document.activeElement);
    element.textContent = '';
    element.hidden = !tree;
    if (!tree) {
      if (hadFocus) this.leave();
      return;
    }
    if (this.nodeAt(this.focusPath) === NONE) this.focusPath = '';
    element.appendChild(this.item(tree.root, '', 'the root'));
    const focused = this.itemAt(this.focusPath);
    focused.tabIndex = 0;
    if (hadFocus) focused.focus();
  }

  item(node, path, place) {
    const {tree, found} = this;
    const li = document.createElement('div');
    li.setAttribute('role', 'treeitem');
    li.tabIndex = -1;
    li.dataset.node = node;
    li.dataset.path = path;
    const words = [tree.values[node], place, childrenWords(tree, node)];
    const role = roleWords(found, this.path, node);
    if (role) words.push(role);
    li.setAttribute('aria-label', words.join(', '));
    if (tree.lefts[node] === NONE && tree.rights[node] === NONE) return li;
    li.setAttribute('aria-expanded', 'false');
    if (this.expanded.has(path)) this.open(li);
    return li;
  }

  // Shows an item's children, made now, in place, so that the focus stays where it is.
  open(li) {
    const tree = this.tree, node = Number(li.dataset.node), path = li.dataset.path;
    const left = tree.lefts[node], right = tree.rights[node];
    this.expanded.add(path);
    li.setAttribute('aria-expanded', 'true');
    const group = document.createElement('div');
    group.setAttribute('role', 'group');
    if (left !== NONE) group.appendChild(this.item(left, path + LEFT, placeWords(tree, left)));
    if (right !== NONE) group.appendChild(this.item(right, path + RIGHT, placeWords(tree, right)));
    li.appendChild(group);
  }

  close(li) {
    this.expanded.delete(li.dataset.path);
    li.setAttribute('aria-expanded', 'false');
    li.querySelector('[role="group"]').remove();
  }

  // The node at a path from the root, or NONE.
  nodeAt(path) {
    let node = this.tree.root;
    for (const step of path) {
      if (node === NONE) return NONE;
      node = step === LEFT ? this.tree.lefts[node] : this.tree.rights[node];
    }
    return node;
  }

  // The path from the root to a node, as its steps.
  routeTo(node) {
    const tree = this.tree, nodes = pathTo(tree, node);
    return nodes.slice(1).map((child, k) => (tree.lefts[nodes[k]] === child ? LEFT : RIGHT)).join('');
  }

  // The item of a path, its ancestors opened where they were not.
  itemAt(path) {
    let at = this.element.querySelector('[role="treeitem"]');
    for (let k = 1; k <= path.length; k++) {
      if (at.getAttribute('aria-expanded') === 'false') this.open(at);
      at = at.querySelector('[data-path="' + path.slice(0, k) + '"]');
    }
    return at;
  }

  moveTo(target) {
    if (!target) return;
    for (const old of this.element.querySelectorAll('[tabindex="0"]')) old.tabIndex = -1;
    target.tabIndex = 0;
    this.focusPath = target.dataset.path;
    target.focus();
    this.point(Number(target.dataset.node));
  }

  // Whether the key was one of the tree's.
  keyAction(key, current) {
    const visible = Array.from(this.element.querySelectorAll('[role="treeitem"]'));
    const at = visible.indexOf(current);
    const state = current.getAttribute('aria-expanded');
    switch (key) {
      case 'ArrowDown': return this.moveTo(visible[at + 1]), true;
      case 'ArrowUp': return this.moveTo(visible[at - 1]), true;
      case 'Home': return this.moveTo(visible[0]), true;
      case 'End': return this.moveTo(visible[visible.length - 1]), true;
      case 'ArrowLeft': return this.moveTo(current.parentElement.closest('[role="treeitem"]')), true;
      case 'ArrowRight':
        if (state === 'false') this.open(current);
        this.moveTo(current.querySelector('[role="treeitem"]'));
        return true;
      case 'Enter':
      case ' ':
        if (state === 'false') this.open(current);
        else if (state === 'true') this.close(current);
        return true;
      case KEY_MARKED:
        if (this.found.marked !== NONE) this.moveTo(this.itemAt(this.routeTo(this.found.marked)));
        return true;
    }
    return false;
  }
}

export function createTreeOutline(element, session, options) {
  session.attach(new TreeOutline(element, session, options));
}
