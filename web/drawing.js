// The drawing of the tree beside the terminal, made only from what the program prints.
//
//   const drawing = BstreeDrawing.create(document.getElementById('drawing'));
//   drawing.write(bytes);   // every chunk of the program's standard output, in order
//   drawing.reset();        // a fresh program has started
//
// The bytes go to the diagram reader (diagram-reader.js, loaded before this file), which
// yields whole trees; the latest one is drawn at the next animation frame, so that a burst
// of output is drawn once (#drawing has the attribute data-pending until then). Nodes stand
// at x = their place in ascending order and y = their depth, which keeps nodes and edges
// apart whatever the shape. Each node is an SVG group of class `node` with `data-value`,
// each edge a line of class `edge`; the node just inserted, or the minimum after a query,
// also has the class `marked`. Nodes carry data-node, their place in ascending order. After
// each drawing #drawing dispatches `bstree-draw` ({tree, marked}), and `bstree-point` ({node})
// when the mouse moves onto or off a node; drawing.point(node) shows a node as hovered.
(function (root) {
  'use strict';

  const SVG_NS = 'http://www.w3.org/2000/svg';
  // Sizes in the drawing's own units; values are set in a monospace font of FONT_SIZE.
  const FONT_SIZE = 14, DIGIT_WIDTH = 8.5, NODE_HEIGHT = 26, SLOT_GAP = 8, LEVEL = 56;
  const MARGIN = 12;
  const MAX_FIT_SCALE = 1.5;  // a small tree is not blown up past this when fitted
  const MIN_SCALE = 1e-4, MAX_SCALE = 40;
  const MIN_READABLE = 4;  // pixels: a smaller font is not drawn
  const MIN_NODE = 3;  // pixels: smaller nodes are not drawn, but for the marked one
  const PNG_MAX_SIDE = 8192, PNG_MAX_PIXELS = 32e6;

  // The drawing's own look, carried inside the SVG so that a saved file looks the same.
  // :where() gives these rules no weight, so that any style sheet of the page wins.
  // Lines keep their width on the screen, so that a large tree fitted to the panel still
  // shows its edges. Where nodes would be specks (.bstree-tiny), only the marked one is
  // drawn, as a dot, and the edges as one outline path: painting thousands of elements
  // nobody can tell apart would stall the page at every insertion.
  const STYLE =
      ':where(.bstree-tree .edge){stroke:#6b7b8c;stroke-width:1.5px;' +
      'vector-effect:non-scaling-stroke}' +
      ':where(.bstree-tree .node) rect{fill:#fff;stroke:#2f4f6f;stroke-width:1.5px;' +
      'vector-effect:non-scaling-stroke}' +
      ':where(.bstree-tree .node) text{font-family:"DejaVu Sans Mono",Menlo,Consolas,monospace;' +
      'font-size:' + FONT_SIZE + 'px;fill:#10202f;text-anchor:middle;dominant-baseline:central}' +
      ':where(.bstree-tree .node.marked) rect{fill:#ffd34d;stroke:#a65300;stroke-width:3px}' +
      ':where(.bstree-tree .node.hover) rect{stroke:#0066cc;stroke-width:3px}' +
      ':where(.bstree-tiny .node:not(.marked),.bstree-tiny .edge){display:none}' +
      ':where(.bstree-tree .bstree-outline){fill:none;stroke:#6b7b8c;stroke-width:1.5px;' +
      'vector-effect:non-scaling-stroke}' +
      ':where(.bstree-tiny .node.marked) rect{stroke-width:9px;stroke-linejoin:round}';

  function create(element) {
    const Reader = root.BstreeDiagramReader;
    const parts = buildPanel(element);
    const {svg, outline, edgeGroup, nodeGroup, info, message} = parts;
    let reader = Reader ? Reader.createReader() : null;

    // What is to be shown (set as output is read) and what is shown (set by render).
    let wanted = {kind: 'empty'}, shown = null, frame = 0;
    let treeWidth = 0, treeHeight = 0, slot = 0, widestValue = 0, deepestLevel = 0;
    let nodeElements = [], edgeElements = [];  // by node: its group, the edge from its parent
    // What the nodes drawn hold: 2 their shape and value, 1 their shape (values too small to
    // read), 0 nothing but for the marked node (nodes too small to see).
    let detail = 2;
    let pointed = null;  // the node's element pointed at, by the mouse or by point(node)
    let view = null, fitted = true;  // the viewBox; whether it is the fitted one
    let diagramAt = 0;  // when the output that completed the wanted tree arrived
    // For the benchmark: from the output that completed the tree to the frame after it was
    // drawn, the drawing's own script in that, and the tree's size.
    const timing = {lastDrawMs: null, scriptMs: null, nodes: 0};

    if (!reader) {
      wanted = {kind: 'error', message: 'diagram-reader.js was not loaded before drawing.js'};
    }
    render();

    function write(bytes) {
      if (!reader) return;
      reader.write(bytes);
      diagramAt = performance.now();
      schedule();
    }

    function reset() {
      if (reader) reader.reset();
      schedule();
    }

    // The drawing is made at an animation frame, but while output pours in, not sooner after
    // the last one than twice what that one cost (its script, layout and paint), so that
    // drawing takes at most a third of the page's time; the first drawing after a pause is
    // made at once.
    let timer = 0, nextRenderAt = 0;
    // While a drawing is to be made, #drawing has the attribute data-pending (for tests).
    function schedule() {
      if (frame !== 0 || timer !== 0) return;
      element.setAttribute('data-pending', '');
      const wait = nextRenderAt - performance.now();
      if (wait <= 0) {
        frame = requestAnimationFrame(render);
        return;
      }
      timer = setTimeout(() => {
        timer = 0;
        frame = requestAnimationFrame(render);
      }, wait);
    }

    function render() {
      const renderStart = performance.now();
      frame = 0;
      const next = reader ? reader.take() : wanted;
      if (next === shown) {
        // nothing new
      } else if (shown && next.kind === 'tree' && shown.kind === 'tree' && shown.tree === next.tree) {
        moveMark(shown.marked, next.marked);  // the same tree: a query only moves the mark
      } else if (next.kind === 'tree') {
        drawTree(next);
      } else {
        edgeGroup.textContent = nodeGroup.textContent = '';
        outline.removeAttribute('d');
        nodeElements = edgeElements = [];
        treeWidth = treeHeight = 0;
        svg.style.display = next.kind === 'error' ? 'none' : '';
      }
      shown = next;
      message.hidden = next.kind === 'tree';
      message.textContent = next.kind === 'error'
                                ? 'The drawing cannot follow the program: ' + next.message + '.'
                                : 'The tree is empty.';
      info.textContent = statusText(next);
      for (const button of parts.tools.querySelectorAll('[data-action^="save-"]')) {
        button.disabled = next.kind !== 'tree';  // nothing to save
      }
      if (pointed && !pointed.isConnected) pointed = null;  // drawn anew
      element.dispatchEvent(new CustomEvent('bstree-draw', {detail: {
        tree: next.kind === 'tree' && next.tree.size > 0 ? next.tree : null,
        marked: next.kind === 'tree' ? next.marked : -1}}));
      const started = diagramAt, scriptMs = performance.now() - renderStart;
      // The next frame starts once this one is laid out and painted.
      requestAnimationFrame(() => {
        nextRenderAt = renderStart + 3 * (performance.now() - renderStart);
        if (frame === 0 && timer === 0) element.removeAttribute('data-pending');
        if (started > 0) {
          timing.scriptMs = scriptMs;
          timing.lastDrawMs = performance.now() - started;
          timing.nodes = next.kind === 'tree' ? next.tree.size : 0;
          element.dispatchEvent(new CustomEvent('bstree-drawn', {detail: Object.assign({}, timing)}));
        }
      });
    }

    // Draws the tree of `state`: in place when it is the tree shown grown by leaves and the
    // nodes keep their size and detail; else anew, as one string of SVG set at once.
    function drawTree(state) {
      svg.style.display = '';
      const added = shown && shown.kind === 'tree' ? Reader.addedTo(shown.tree, state.tree) : null;
      if (added !== null && state.tree.size <= 2 * shown.tree.size && growBy(state.tree, added)) {
        moveMark(-1, state.marked);
        drawOutline(state.tree);
        return;
      }
      const tree = state.tree;
      let widest = 0, deepest = 0;
      for (let k = 0; k < tree.size; k++) {
        widest = Math.max(widest, String(tree.values[k]).length);
        deepest = Math.max(deepest, tree.depths[k]);
      }
      setSizes(tree, widest, deepest);
      fit(false);  // first, so that the nodes are made for the scale they are seen at
      detail = detailAt();
      drawAll(tree, state.marked);
      drawOutline(tree);
    }

    // The edges as one path where they are drawn so (.bstree-tiny), else none.
    function drawOutline(tree) {
      if (!svg.classList.contains('bstree-tiny') || !tree) {
        outline.removeAttribute('d');
        return;
      }
      const parts = [];
      for (let node = 0; node < tree.size; node++) {
        for (const child of [tree.lefts[node], tree.rights[node]]) {
          if (child !== -1) {
            parts.push('M' + xOf(node) + ' ' + yOf(tree, node) + 'L' + xOf(child) + ' ' +
                       yOf(tree, child));
          }
        }
      }
      outline.setAttribute('d', parts.join(''));
    }

    // The drawing grown to `tree` by the leaves marked in `isLeaf`, or false when the nodes
    // would change size or detail, which needs drawing anew.
    function growBy(tree, isLeaf) {
      let widest = widestValue, deepest = deepestLevel;
      for (let node = 0; node < tree.size; node++) {
        if (!isLeaf[node]) continue;
        widest = Math.max(widest, String(tree.values[node]).length);
        deepest = Math.max(deepest, tree.depths[node]);
      }
      if (slotWidth(widest) !== slot) return false;
      setSizes(tree, widest, deepest);
      fit(false);
      if (detail !== detailAt()) return false;
      addLeaves(tree, isLeaf);
      return true;
    }

    function setSizes(tree, widest, deepest) {
      widestValue = widest;
      deepestLevel = deepest;
      slot = slotWidth(widest);
      treeWidth = tree.size * slot;
      treeHeight = deepest * LEVEL + NODE_HEIGHT;
    }

    function drawAll(tree, marked) {
      const parents = parentsOf(tree), edges = [], edgeOrder = [], nodes = [];
      for (let node = 0; node < tree.size; node++) {
        if (parents[node] !== -1) {
          edges.push(edgeMarkup(tree, parents[node], node));
          edgeOrder.push(node);
        }
        nodes.push(nodeMarkup(tree, node, node === marked, detail));
      }
      // Edges below nodes, so that nodes cover their ends.
      edgeGroup.innerHTML = edges.join('');
      nodeGroup.innerHTML = nodes.join('');
      nodeElements = Array.from(nodeGroup.children);
      edgeElements = new Array(tree.size).fill(null);  // by child
      const made = edgeGroup.children;
      for (let k = 0; k < edgeOrder.length; k++) edgeElements[edgeOrder[k]] = made[k];
    }

    // The tree shown grew by the leaves marked in `isLeaf` (by place in ascending order): the
    // nodes drawn keep their elements and move to their new places, and each leaf gets a
    // node and an edge of its own. A few attributes a node, where drawing all anew would
    // make every element again. The mark is left to moveMark.
    function addLeaves(tree, isLeaf) {
      for (const g of nodeGroup.querySelectorAll('.node.marked')) g.classList.remove('marked');
      const nodes = new Array(tree.size), edges = new Array(tree.size).fill(null);
      const leaves = [], nodeMarkups = [], edgeMarkups = [];
      let first = tree.size;  // the first place that changed: the nodes before it stay
      for (let node = 0, old = 0; node < tree.size; node++) {
        if (!isLeaf[node]) {
          nodes[node] = nodeElements[old];
          edges[node] = edgeElements[old++];
          continue;
        }
        first = Math.min(first, node);
        leaves.push(node);
        nodeMarkups.push(nodeMarkup(tree, node, false, detail));
        edgeMarkups.push(edgeMarkup(tree, parentOf(tree, node), node));
      }
      const holder = document.createElementNS(SVG_NS, 'g');
      holder.innerHTML = nodeMarkups.join('');
      leaves.forEach((leaf, k) => (nodes[leaf] = holder.children[k]));
      nodeGroup.append(...holder.children);
      holder.innerHTML = edgeMarkups.join('');
      leaves.forEach((leaf, k) => (edges[leaf] = holder.children[k]));
      edgeGroup.append(...holder.children);
      nodeElements = nodes;
      edgeElements = edges;
      // Positions set as numbers through the SVG DOM, with no text to make and parse.
      for (let node = first; node < tree.size; node++) {
        if (isLeaf[node]) continue;  // made where it belongs
        const x = xOf(node);
        nodes[node].setAttribute('data-node', node);
        nodes[node].transform.baseVal.getItem(0).setTranslate(x, yOf(tree, node));
        if (edges[node] !== null) edges[node].x2.baseVal.value = x;
        const left = tree.lefts[node], right = tree.rights[node];
        if (left !== -1 && !isLeaf[left]) edges[left].x1.baseVal.value = x;
        if (right !== -1 && !isLeaf[right]) edges[right].x1.baseVal.value = x;
      }
    }

    function slotWidth(widest) {
      return Math.max(NODE_HEIGHT, widest * DIGIT_WIDTH + 14) + SLOT_GAP;
    }
    function xOf(node) {
      return node * slot + slot / 2;
    }
    function yOf(tree, node) {
      return tree.depths[node] * LEVEL + NODE_HEIGHT / 2;
    }

    // Every node's parent (-1 for the root).
    function parentsOf(tree) {
      const parents = new Int32Array(tree.size).fill(-1);
      for (let node = 0; node < tree.size; node++) {
        if (tree.lefts[node] !== -1) parents[tree.lefts[node]] = node;
        if (tree.rights[node] !== -1) parents[tree.rights[node]] = node;
      }
      return parents;
    }

    // The parent of a node that is not the root, found by walking down to it from the root:
    // node numbers are places in ascending order, so the child toward it is known at each step.
    function parentOf(tree, node) {
      let at = tree.root;
      for (;;) {
        const next = node < at ? tree.lefts[at] : node > at ? tree.rights[at] : -1;
        if (next === node || next === -1) return at;
        at = next;
      }
    }

    function edgeMarkup(tree, parent, child) {
      return '<line class="edge" x1="' +
             xOf(parent) + '" y1="' + yOf(tree, parent) + '" x2="' + xOf(child) + '" y2="' +
             yOf(tree, child) + '"/>';
    }

    // A node with as much in it as `detail` says (the marked one has its shape always): what
    // cannot be seen is left out, as making and laying out thousands of elements is most of
    // the cost of drawing a large tree.
    function nodeMarkup(tree, node, marked, detail) {
      const value = String(tree.values[node]);
      return '<g class="node' + (marked ? ' marked' : '') + '" data-value="' + value +
             '" data-node="' + node + '" transform="translate(' + xOf(node) + ' ' + yOf(tree, node) + ')">' +
             (detail >= 1 || marked ? shapeMarkup(value) : '') +
             (detail === 2 ? '<text>' + value + '</text>' : '') + '</g>';
    }

    function shapeMarkup(value) {
      const width = Math.max(NODE_HEIGHT, value.length * DIGIT_WIDTH + 14);
      return '<rect x="' + -width / 2 + '" y="' + -NODE_HEIGHT / 2 + '" width="' + width +
             '" height="' + NODE_HEIGHT + '" rx="' + NODE_HEIGHT / 2 + '"/>';
    }

    // The whole tree as SVG markup, for a file.
    function markupOf(tree, marked) {
      const parents = parentsOf(tree), edges = [], nodes = [];
      for (let node = 0; node < tree.size; node++) {
        if (parents[node] !== -1) edges.push(edgeMarkup(tree, parents[node], node));
        nodes.push(nodeMarkup(tree, node, node === marked, 2));
      }
      return edges.join('') + nodes.join('');
    }

    function moveMark(from, to) {
      if (from === to) return;
      if (from !== -1) nodeElements[from].classList.remove('marked');
      if (to === -1) return;
      const g = nodeElements[to];
      g.classList.add('marked');
      if (!g.querySelector('rect')) g.insertAdjacentHTML('afterbegin', shapeMarkup(g.dataset.value));
    }

    function statusText(state) {
      if (state.kind !== 'tree') return '';
      const tree = state.tree;
      let text = tree.size + (tree.size === 1 ? ' value' : ' values');
      if (state.marked !== -1) {
        text += state.why === 'min' ? '; the minimum: ' : '; just inserted: ';
        text += tree.values[state.marked];
      }
      return text;
    }

    // ---- Zoom and pan: the viewBox, kept at the panel's proportions -------------------------

    // The panel's size, kept by a ResizeObserver, so that fitting a new tree does not force
    // the page to be laid out before the tree is drawn.
    let panelWidth = 0, panelHeight = 0;
    function measurePanel() {
      const box = svg.getBoundingClientRect();
      panelWidth = box.width;
      panelHeight = box.height;
    }
    function panelSize() {
      return {width: panelWidth || treeWidth + 2 * MARGIN, height: panelHeight || 1};
    }

    function fit(redraw = true) {
      const panel = panelSize();
      const contentWidth = treeWidth + 2 * MARGIN, contentHeight = treeHeight + 2 * MARGIN;
      const scale = Math.min(panel.width / contentWidth, panel.height / contentHeight,
                             MAX_FIT_SCALE);
      const width = panel.width / scale, height = panel.height / scale;
      // Centred across, root at the top.
      setView({x: treeWidth / 2 - width / 2, y: -MARGIN, width: width, height: height}, redraw);
      fitted = true;
    }

    // Sets the viewBox; zoomed in or out past the scale at which values can be read or nodes
    // seen, the nodes are drawn again with more or less in them (unless `redraw` is false).
    function setView(next, redraw = true) {
      view = next;
      svg.setAttribute('viewBox', [view.x, view.y, view.width, view.height].join(' '));
      const tiny = NODE_HEIGHT * panelSize().width / view.width < MIN_NODE;
      if (tiny !== svg.classList.contains('bstree-tiny')) {
        svg.classList.toggle('bstree-tiny', tiny);
        if (redraw && shown && shown.kind === 'tree') drawOutline(shown.tree);
      }
      if (redraw && shown && shown.kind === 'tree' && detail !== detailAt()) {
        detail = detailAt();
        drawAll(shown.tree, shown.marked);
      }
    }

    function detailAt() {
      const scale = view === null ? 1 : panelSize().width / view.width;
      return NODE_HEIGHT * scale < MIN_NODE ? 0 : FONT_SIZE * scale < MIN_READABLE ? 1 : 2;
    }

    // Zooms by `factor` about a point given in the page's coordinates (the centre if none).
    function zoom(factor, clientX, clientY) {
      if (!view) return;
      const panel = panelSize();
      const scale = panel.width / view.width;
      factor = Math.min(Math.max(factor, MIN_SCALE / scale), MAX_SCALE / scale);
      const box = clientX === undefined ? null : svg.getBoundingClientRect();
      const fx = box ? (clientX - box.left) / panel.width : 0.5;
      const fy = box ? (clientY - box.top) / panel.height : 0.5;
      const px = view.x + fx * view.width, py = view.y + fy * view.height;
      const width = view.width / factor, height = view.height / factor;
      setView({x: px - fx * width, y: py - fy * height, width: width, height: height});
      fitted = false;
    }

    function pan(dxClient, dyClient) {
      if (!view) return;
      const panel = panelSize();
      const perPixel = view.width / panel.width;
      setView({x: view.x - dxClient * perPixel, y: view.y - dyClient * perPixel,
               width: view.width, height: view.height});
      fitted = false;
    }

    // The panel resized: fit again if the view was fitted, else keep the scale and centre.
    function resized() {
      measurePanel();
      if (!view) return;
      if (fitted) return fit();
      const panel = panelSize();
      const scale = panel.width / view.width || 1;
      const cx = view.x + view.width / 2, cy = view.y + view.height / 2;
      const width = panel.width / scale, height = panel.height / scale;
      setView({x: cx - width / 2, y: cy - height / 2, width: width, height: height});
    }

    svg.addEventListener('wheel', (event) => {
      event.preventDefault();
      const perLine = event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 400 : 1;
      zoom(Math.exp(-event.deltaY * perLine * 0.002), event.clientX, event.clientY);
    }, {passive: false});

    // One pointer drags; two pinch (zoom about their midpoint) and drag together.
    const pointers = new Map();
    svg.addEventListener('pointerdown', (event) => {
      try {
        svg.setPointerCapture(event.pointerId);  // drags go on outside the panel
      } catch {
        // a pointer the browser does not track (made up by a script): no capture needed
      }
      pointers.set(event.pointerId, {x: event.clientX, y: event.clientY});
    });
    svg.addEventListener('pointermove', (event) => {
      const last = pointers.get(event.pointerId);
      if (!last) return hover(event);
      const before = Array.from(pointers.values()).map((p) => ({x: p.x, y: p.y}));
      last.x = event.clientX;
      last.y = event.clientY;
      const after = Array.from(pointers.values());
      if (after.length === 1) {
        pan(after[0].x - before[0].x, after[0].y - before[0].y);
      } else if (after.length === 2) {
        const mid = (ps) => ({x: (ps[0].x + ps[1].x) / 2, y: (ps[0].y + ps[1].y) / 2});
        const gap = (ps) => Math.hypot(ps[0].x - ps[1].x, ps[0].y - ps[1].y) || 1;
        const m0 = mid(before), m1 = mid(after);
        pan(m1.x - m0.x, m1.y - m0.y);
        zoom(gap(after) / gap(before), m1.x, m1.y);
      }
    });
    const release = (event) => pointers.delete(event.pointerId);
    svg.addEventListener('pointerup', release);
    svg.addEventListener('pointercancel', release);
    svg.addEventListener('pointerleave', () => hover(null));

    measurePanel();
    if (typeof ResizeObserver === 'function') new ResizeObserver(resized).observe(svg);

    // ---- Hover: a node's value, depth and children ------------------------------------------

    function hover(event) {
      const target = event && event.target.closest ? event.target.closest('.node') : null;
      if (target === pointed) return;
      showPointed(target);
      element.dispatchEvent(new CustomEvent('bstree-point',
          {detail: {node: target ? nodeElements.indexOf(target) : -1}}));
    }

    function point(node) {
      showPointed(node >= 0 && node < nodeElements.length ? nodeElements[node] : null);
    }

    function showPointed(target) {
      if (pointed) pointed.classList.remove('hover');
      pointed = target;
      if (!pointed || !shown || shown.kind !== 'tree') {
        info.textContent = statusText(shown || wanted);
        return;
      }
      pointed.classList.add('hover');
      const tree = shown.tree, node = nodeElements.indexOf(pointed);
      const child = (c) => (c === -1 ? 'none' : String(tree.values[c]));
      info.textContent = 'value ' + tree.values[node] + ', depth ' + tree.depths[node] +
                         '; left child ' + child(tree.lefts[node]) + ', right child ' +
                         child(tree.rights[node]);
    }

    // ---- Saving -------------------------------------------------------------------------------

    // The whole tree as a file of its own, whatever the view.
    function svgText() {
      if (!shown || shown.kind !== 'tree') return '';
      const width = treeWidth + 2 * MARGIN, height = treeHeight + 2 * MARGIN;
      return '<svg xmlns="' + SVG_NS + '" width="' + width + '" height="' + height +
             '" viewBox="' + -MARGIN + ' ' + -MARGIN + ' ' + width + ' ' + height + '">' +
             '<style>' + STYLE + '</style>' +
             '<rect x="' + -MARGIN + '" y="' + -MARGIN + '" width="' + width + '" height="' +
             height + '" fill="#fff"/><g class="bstree-tree">' +
             markupOf(shown.tree, shown.marked) + '</g></svg>';
    }

    // The SVG drawn on a canvas, as a PNG blob. An SVG from a data: address leaves the
    // canvas readable, from file:// too.
    function pngBlob() {
      const width = treeWidth + 2 * MARGIN, height = treeHeight + 2 * MARGIN;
      const scale = Math.min(2, PNG_MAX_SIDE / width, PNG_MAX_SIDE / height,
                             Math.sqrt(PNG_MAX_PIXELS / (width * height)));
      return new Promise((resolve, reject) => {
        const image = new Image();
        image.onload = () => {
          const canvas = document.createElement('canvas');
          canvas.width = Math.max(1, Math.round(width * scale));
          canvas.height = Math.max(1, Math.round(height * scale));
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0, canvas.width, canvas.height);
          canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no PNG made'))),
                        'image/png');
        };
        image.onerror = () => reject(new Error('the SVG could not be drawn'));
        image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svgText());
      });
    }

    function download(blob, name) {
      const address = URL.createObjectURL(blob);
      const link = document.createElement('a');
      link.href = address;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(address), 10000);
    }

    function saveSvg() {
      if (shown && shown.kind === 'tree') {
        download(new Blob([svgText()], {type: 'image/svg+xml'}), 'bstree.svg');
      }
    }

    function savePng() {
      if (!shown || shown.kind !== 'tree') return;
      pngBlob().then((blob) => download(blob, 'bstree.png'),
                     (error) => { info.textContent = 'Saving failed: ' + error.message; });
    }

    const actions = {
      'zoom-in': () => zoom(1.25),
      'zoom-out': () => zoom(0.8),
      'fit': fit,
      'save-svg': saveSvg,
      'save-png': savePng,
    };
    // A click on a button or a drag of the drawing leaves the focus where it was (in the
    // page, the terminal), so that typing goes on; the keyboard still reaches the buttons
    // with Tab.
    parts.tools.addEventListener('mousedown', (event) => {
      if (event.target.closest('button')) event.preventDefault();
    });
    svg.addEventListener('mousedown', (event) => event.preventDefault());
    parts.tools.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-action]');
      if (button) actions[button.dataset.action]();
    });

    return {write: write, reset: reset, point: point, fit: fit, zoom: zoom, svgText: svgText, pngBlob: pngBlob,
            timing: timing};
  }

  // The panel's parts: buttons and a status line, the SVG, and a place for words.
  function buildPanel(element) {
    element.textContent = '';
    const panel = document.createElement('div');
    panel.className = 'bstree-drawing';
    const tools = document.createElement('div');
    tools.className = 'bstree-drawing-tools';
    tools.setAttribute('role', 'toolbar');
    tools.setAttribute('aria-label', 'Drawing');
    const buttons = [['zoom-in', '+', 'Zoom in'], ['zoom-out', '\u2212', 'Zoom out'],
                     ['fit', 'Fit', 'Fit the tree to the panel'],
                     ['save-svg', 'Save SVG', 'Save the drawing as an SVG file'],
                     ['save-png', 'Save PNG', 'Save the drawing as a PNG picture']];
    for (const [action, label, title] of buttons) {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.action = action;
      button.textContent = label;
      button.title = title;
      tools.appendChild(button);
    }
    const info = document.createElement('span');
    info.className = 'bstree-drawing-info';
    info.setAttribute('aria-live', 'polite');
    tools.appendChild(info);

    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('class', 'bstree-drawing-view');
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', 'The search tree, root at the top');
    const style = document.createElementNS(SVG_NS, 'style');
    style.textContent = STYLE;
    const group = document.createElementNS(SVG_NS, 'g');
    group.setAttribute('class', 'bstree-tree');
    const outline = document.createElementNS(SVG_NS, 'path');
    outline.setAttribute('class', 'bstree-outline');
    const edgeGroup = document.createElementNS(SVG_NS, 'g');
    const nodeGroup = document.createElementNS(SVG_NS, 'g');
    group.appendChild(outline);
    group.appendChild(edgeGroup);
    group.appendChild(nodeGroup);
    svg.appendChild(style);
    svg.appendChild(group);

    const message = document.createElement('p');
    message.className = 'bstree-drawing-message';

    panel.appendChild(tools);
    panel.appendChild(svg);
    panel.appendChild(message);
    element.appendChild(panel);
    return {tools, info, svg, outline, edgeGroup, nodeGroup, message};
  }

  root.BstreeDrawing = {create: create};
})(typeof globalThis !== 'undefined' ? globalThis : this);
