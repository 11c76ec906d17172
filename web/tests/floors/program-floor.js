// The floor of xterm.js and the program (program.html); see floor.js. bench.js gives the
// bundler the program's module, as the page's build does.
import createBstree from 'bstree-program';
import {startFloor} from './floor.js';

startFloor(createBstree);
