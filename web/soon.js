// Runs a function in a task of its own, soon, in the order asked: setTimeout would wait
// 4 ms at times.
const queue = [];
const channel = new MessageChannel();
channel.port1.onmessage = () => queue.shift()();

export function soon(fn) {
  queue.push(fn);
  channel.port2.postMessage(0);
}
