// The drawing of the tree beside the terminal, made only from what the program prints.
//
//   const drawing = BstreeDrawing.create(document.getElementById('drawing'));
//   drawing.write(bytes);   // every chunk of the program's standard output, in order
//   drawing.reset();        // a fresh program has started
//
// The bytes go to the diagram reader (diagram-reader.js, loaded before this file), which
// yields whole trees; the latest one is drawn at the next animation frame, so that a burst
// of output is drawn once. Nodes stand at x = their place in ascending order and
// y = their depth, which keeps nodes and edges apart whatever the shape. Each node is an SVG
// group of class `node` with `data-value` (and `data-index`, its place in ascending order),
// each edge a line of class `edge` (with `data-parent` and `data-child`, the nodes' places);
// the node just inserted, or the minimum after a query, also has the class `marked`.
(function (root) {
  'use strict';

  const SVG_NS = 'http://www.w3.org/2000/svg';
  // Sizes in the drawing's own units; values are set in a monospace font of FONT_SIZE.
  const FONT_SIZE = 14, DIGIT_WIDTH = 8.5, NODE_HEIGHT = 26, SLOT_GAP = 8, LEVEL = 56;
  const MARGIN = 12;
  const MAX_FIT_SCALE = 1.5;  // a small tree is not blown up past this when fitted
  const MIN_SCALE = 1e-4, MAX_SCALE = 40;
  const PNG_MAX_SIDE = 8192, PNG_MAX_PIXELS = 32e6;

  // The drawing's own look, carried inside the SVG so that a saved file looks the same.
  // :where() gives these rules no weight, so that any style sheet of the page wins.
  const STYLE =
      ':where(.bstree-tree .edge){stroke:#6b7b8c;stroke-width:1.5}' +
      ':where(.bstree-tree .node) rect{fill:#fff;stroke:#2f4f6f;stroke-width:1.5}' +
      ':where(.bstree-tree .node) text{font-family:"DejaVu Sans Mono",Menlo,Consolas,monospace;' +
      'font-size:' + FONT_SIZE + 'px;fill:#10202f;text-anchor:middle;dominant-baseline:central}' +
      ':where(.bstree-tree .node.marked) rect{fill:#ffd34d;stroke:#a65300;stroke-width:3}' +
      ':where(.bstree-tree .node.hover) rect{stroke:#0066cc;stroke-width:3}';

  function create(element) {
    const Reader = root.BstreeDiagramReader;
    const parts = buildPanel(element);
    const {svg, group, info, message} = parts;
    let reader = Reader ? Reader.createReader() : null;

    // What is to be shown (set as output is read) and what is shown (set by render).
    let wanted = {kind: 'empty'}, shown = null, frame = 0;
    let treeWidth = 0, treeHeight = 0, markup = '';
    let view = null, fitted = true;  // the viewBox; whether it is the fitted one
    let diagramAt = 0;  // when the output that completed the wanted tree arrived
    const timing = {lastDrawMs: null, nodes: 0};

    if (!reader) {
      wanted = {kind: 'error', message: 'diagram-reader.js was not loaded before drawing.js'};
    }
    render();

    function write(bytes) {
      if (!reader) return;
      const events = reader.write(bytes);
      if (events.length === 0) return;
      for (const event of events) {
        if (event.type === 'tree') wanted = {kind: 'tree', tree: event.tree, marked: event.marked,
                                             why: 'inserted'};
        else if (event.type === 'min') wanted = event.tree ? {kind: 'tree', tree: event.tree,
                                                              marked: event.marked, why: 'min'}
                                                           : wanted;
        else if (event.type === 'empty') wanted = {kind: 'empty'};
        else wanted = {kind: 'error', message: event.message};
      }
      diagramAt = performance.now();
      schedule();
    }

    function reset() {
      if (reader) reader.reset();
      wanted = {kind: 'empty'};
      schedule();
    }

    function schedule() {
      if (frame === 0) frame = requestAnimationFrame(render);
    }

    function render() {
      frame = 0;
      const next = wanted;
      if (shown && next.kind === 'tree' && shown.kind === 'tree' && shown.tree === next.tree) {
        moveMark(shown.marked, next.marked);  // the same tree: a query only moves the mark
      } else if (next.kind === 'tree') {
        drawTree(next.tree, next.marked);
      } else {
        group.textContent = '';
        markup = '';
        treeWidth = treeHeight = 0;
        svg.style.display = next.kind === 'error' ? 'none' : '';
      }
      shown = next;
      message.hidden = next.kind === 'tree';
      message.textContent = next.kind === 'error'
                                ? 'The drawing cannot follow the program: ' + next.message + '.'
                                : 'The tree is empty.';
      info.textContent = statusText(next);
      const started = diagramAt;
      if (started > 0) {
        // The next frame starts once this one is laid out and painted.
        requestAnimationFrame(() => {
          timing.lastDrawMs = performance.now() - started;
          timing.nodes = next.kind === 'tree' ? next.tree.size : 0;
          element.dispatchEvent(new CustomEvent('bstree-drawn', {detail: Object.assign({}, timing)}));
        });
      }
    }

    // The tree as one string of SVG, set at once.
    function drawTree(tree, marked) {
      let widest = 0;
      for (let k = 0; k < tree.size; k++) widest = Math.max(widest, String(tree.values[k]).length);
      const slot = Math.max(NODE_HEIGHT, widest * DIGIT_WIDTH + 14) + SLOT_GAP;
      const xOf = (node) => node * slot + slot / 2;
      const yOf = (node) => tree.depths[node] * LEVEL + NODE_HEIGHT / 2;
      const edges = [], nodes = [];
      let deepest = 0;
      for (let node = 0; node < tree.size; node++) {
        deepest = Math.max(deepest, tree.depths[node]);
        for (const child of [tree.lefts[node], tree.rights[node]]) {
          if (child === -1) continue;
          edges.push('<line class="edge" data-parent="' + node + '" data-child="' + child +
                     '" x1="' + xOf(node) + '" y1="' + yOf(node) + '" x2="' + xOf(child) +
                     '" y2="' + yOf(child) + '"/>');
        }
        const value = String(tree.values[node]);
        const width = Math.max(NODE_HEIGHT, value.length * DIGIT_WIDTH + 14);
        nodes.push('<g class="node' + (node === marked ? ' marked' : '') + '" data-value="' +
                   value + '" data-index="' + node + '" transform="translate(' + xOf(node) + ' ' +
                   yOf(node) + ')"><rect x="' + -width / 2 + '" y="' + -NODE_HEIGHT / 2 +
                   '" width="' + width + '" height="' + NODE_HEIGHT + '" rx="' + NODE_HEIGHT / 2 +
                   '"/><text>' + value + '</text></g>');
      }
      markup = edges.join('') + nodes.join('');  // edges first, so that nodes cover their ends
      group.innerHTML = markup;
      svg.style.display = '';
      treeWidth = tree.size * slot;
      treeHeight = deepest * LEVEL + NODE_HEIGHT;
      fit();
    }

    function moveMark(from, to) {
      if (from === to) return;
      const old = from === -1 ? null : group.querySelector('.node[data-index="' + from + '"]');
      if (old) old.classList.remove('marked');
      const now = to === -1 ? null : group.querySelector('.node[data-index="' + to + '"]');
      if (now) now.classList.add('marked');
      markup = group.innerHTML;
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

    function panelSize() {
      const box = svg.getBoundingClientRect();
      return {width: box.width || treeWidth + 2 * MARGIN, height: box.height || 1, box: box};
    }

    function fit() {
      const panel = panelSize();
      const contentWidth = treeWidth + 2 * MARGIN, contentHeight = treeHeight + 2 * MARGIN;
      const scale = Math.min(panel.width / contentWidth, panel.height / contentHeight,
                             MAX_FIT_SCALE);
      const width = panel.width / scale, height = panel.height / scale;
      // Centred across, root at the top.
      setView({x: treeWidth / 2 - width / 2, y: -MARGIN, width: width, height: height});
      fitted = true;
    }

    function setView(next) {
      view = next;
      svg.setAttribute('viewBox', [view.x, view.y, view.width, view.height].join(' '));
    }

    // Zooms by `factor` about a point given in the page's coordinates (the centre if none).
    function zoom(factor, clientX, clientY) {
      if (!view) return;
      const panel = panelSize();
      const scale = panel.width / view.width;
      factor = Math.min(Math.max(factor, MIN_SCALE / scale), MAX_SCALE / scale);
      const fx = clientX === undefined ? 0.5 : (clientX - panel.box.left) / panel.width;
      const fy = clientY === undefined ? 0.5 : (clientY - panel.box.top) / panel.height;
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
      svg.setPointerCapture(event.pointerId);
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

    if (typeof ResizeObserver === 'function') new ResizeObserver(resized).observe(svg);

    // ---- Hover: a node's value, depth and children ------------------------------------------

    let hovered = null;
    function hover(event) {
      const target = event && event.target.closest ? event.target.closest('.node') : null;
      if (target === hovered) return;
      if (hovered) hovered.classList.remove('hover');
      hovered = target;
      if (!hovered || !shown || shown.kind !== 'tree') {
        info.textContent = statusText(shown || wanted);
        return;
      }
      hovered.classList.add('hover');
      const tree = shown.tree, node = Number(hovered.dataset.index);
      const child = (c) => (c === -1 ? 'none' : String(tree.values[c]));
      info.textContent = 'value ' + tree.values[node] + ', depth ' + tree.depths[node] +
                         '; left child ' + child(tree.lefts[node]) + ', right child ' +
                         child(tree.rights[node]);
    }

    // ---- Saving -------------------------------------------------------------------------------

    // The whole tree as a file of its own, whatever the view.
    function svgText() {
      const width = treeWidth + 2 * MARGIN, height = treeHeight + 2 * MARGIN;
      return '<svg xmlns="' + SVG_NS + '" width="' + width + '" height="' + height +
             '" viewBox="' + -MARGIN + ' ' + -MARGIN + ' ' + width + ' ' + height + '">' +
             '<style>' + STYLE + '</style>' +
             '<rect x="' + -MARGIN + '" y="' + -MARGIN + '" width="' + width + '" height="' +
             height + '" fill="#fff"/><g class="bstree-tree">' + markup.replace(/ hover"/g, '"') +
             '</g></svg>';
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
    parts.tools.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-action]');
      if (button) actions[button.dataset.action]();
    });

    return {write: write, reset: reset, fit: fit, zoom: zoom, svgText: svgText, pngBlob: pngBlob,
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
    svg.appendChild(style);
    svg.appendChild(group);

    const message = document.createElement('p');
    message.className = 'bstree-drawing-message';

    panel.appendChild(tools);
    panel.appendChild(svg);
    panel.appendChild(message);
    element.appendChild(panel);
    return {tools, info, svg, group, message};
  }

  root.BstreeDrawing = {create: create};
})(typeof globalThis !== 'undefined' ? globalThis : this);
