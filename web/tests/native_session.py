#!/usr/bin/env python3
"""Runs the native program at a pseudo-terminal and types keys into it, for the page's tests.

Reads one JSON object on standard input:
  program   the native build of bstree
  cols, rows  the terminal's size
  steps     a list of {"keys": [base64 of the bytes of one key, or of a paste, ...],
            "wait": bool}; the keys of a step are typed once the program waits for input
            (after the step before, unless that one says "wait": false), one at a time:
            the terminal echoes each before the next comes, as when a person types
Writes one JSON object: "screen" (base64 of every byte the terminal shows: the echo of the
keys, the program's output and its errors), "output" (base64 of what the program wrote to
standard output) and "status" (its exit status; 128 + the signal that ended it).

Standard input is the terminal, in its default canonical mode with IUTF8, as a terminal
emulator sets it. Standard output and standard error are pipes read here and passed on to
the terminal at once, so that the output is seen both whole and as the terminal shows it.
"""

import base64
import fcntl
import json
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import termios
import time

QUIET = 0.05  # seconds without output, with the program asleep, before it counts as waiting


def sleeping_in_read(pid):
    """Whether the process is asleep on the terminal (False where /proc cannot tell)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{pid}/wchan") as wchan:
            where = wchan.read().strip()
    except OSError:
        return False
    return state == "S" and where in ("wait_woken", "n_tty_read")


def main():
    request = json.load(sys.stdin)
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", request["rows"], request["cols"], 0, 0))
    attributes = termios.tcgetattr(slave)
    attributes[0] |= getattr(termios, "IUTF8", 0o40000)
    termios.tcsetattr(slave, termios.TCSANOW, attributes)

    # The program's output goes to the terminal through a file of its own, non-blocking,
    # so that a full terminal never stops this loop (the program's standard input, the
    # same terminal, keeps its own mode).
    terminal = os.open(os.ttyname(slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
    os.set_blocking(master, False)
    to_terminal = bytearray()
    out_read, out_write = os.pipe()
    err_read, err_write = os.pipe()

    def as_terminal_session():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([request["program"]], stdin=slave, stdout=out_write, stderr=err_write,
                               preexec_fn=as_terminal_session, close_fds=True)
    os.close(out_write)
    os.close(err_write)

    screen = bytearray()
    output = bytearray()
    open_pipes = {out_read, err_read}
    last_output = time.monotonic()
    deadline = time.monotonic() + request.get("timeout", 60)

    def pump(timeout):
        """Passes on what the program wrote, and collects what the terminal shows."""
        nonlocal last_output
        writing = [terminal] if to_terminal else []
        readable, writable, _ = select.select(list(open_pipes) + [master], writing, [], timeout)
        if writable:
            try:
                del to_terminal[:os.write(terminal, to_terminal[:1 << 16])]
            except BlockingIOError:
                pass
        for fd in readable:
            try:
                data = os.read(fd, 1 << 16)
            except BlockingIOError:
                continue
            except OSError:  # the terminal's other side is closed
                data = b""
            if fd == master:
                screen.extend(data)
                continue
            if not data:
                open_pipes.discard(fd)
                continue
            last_output = time.monotonic()
            if fd == out_read:
                output.extend(data)
            to_terminal.extend(data)

    def line_unread():
        """Whether the terminal holds input that the program has not read. Keys written to
        the terminal reach its line discipline later, in a kernel worker of their own (the
        later the busier the machine); polling the terminal first waits for that worker, so
        that no key typed is still on its way."""
        return bool(select.select([slave], [], [], 0)[0])

    def wait_until_reading():
        while time.monotonic() < deadline:
            pump(0.01)
            if process.poll() is not None and not open_pipes and not to_terminal:
                return
            if (time.monotonic() - last_output > QUIET and not to_terminal
                    and not line_unread() and sleeping_in_read(process.pid)):
                # Asleep with every key taken: what it wrote before it fell asleep is all in
                # the pipes now, and is passed on before the next keys are typed.
                quiet_since = last_output
                pump(0)
                if last_output == quiet_since and not to_terminal:
                    return
        raise SystemExit("the native program never waited for input")

    def type_key(keys):
        while keys and process.poll() is None:
            try:
                keys = keys[os.write(master, keys[:4096]):]
            except BlockingIOError:
                pass
            pump(0.001)
        # Its echo comes before the next key, as when a person types: once the terminal has
        # taken the key (or holds an unread line, which the program has yet to take), the echo
        # is there to read. (A key that came with the next one could lose its echo: a Ctrl-C
        # taken at once with the key before it drops that key's echo too.)
        line_unread()
        settled = time.monotonic() + 0.02  # time to read the echo, no more
        while time.monotonic() < settled and select.select([master], [], [], 0.005)[0]:
            pump(0)

    wait_until_reading()
    for step in request["steps"]:
        for key in step["keys"]:
            type_key(base64.b64decode(key))
        if step.get("wait", True):
            wait_until_reading()
        if process.poll() is not None:
            break
    if process.poll() is None:  # the keys did not end it: the session ends as a hang-up
        process.send_signal(signal.SIGHUP)
    while open_pipes or to_terminal:
        pump(0.05)
    status = process.wait()
    pump(0.05)
    os.close(terminal)
    os.close(slave)
    while select.select([master], [], [], 0.05)[0]:
        try:
            data = os.read(master, 1 << 16)
        except BlockingIOError:
            continue
        except OSError:
            break
        if not data:
            break
        screen.extend(data)
    json.dump({
        "screen": base64.b64encode(bytes(screen)).decode(),
        "output": base64.b64encode(bytes(output)).decode(),
        "status": status if status >= 0 else 128 - status,
    }, sys.stdout)


if __name__ == "__main__":
    main()
