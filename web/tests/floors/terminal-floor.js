// The floor of xterm.js alone (terminal.html); see floor.js.
import {startFloor} from './floor.js';

startFloor(null);
