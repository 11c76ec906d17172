#!/usr/bin/env python3
"""Types keys into Linux's own line discipline, at a pseudo-terminal in its default canonical
mode with IUTF8, for the tests of the page's line discipline (terminal.test.js).

Reads a JSON list of cases on standard input, each {"cols", "prompt", "keys": [base64 of the
bytes of one key, ...]}. For each, a fresh terminal of that width is this process's
controlling terminal, and this process plays the program: it writes the prompt, types the
keys one at a time, reads every chunk the terminal has ready after each key, and writes the
prompt again after each chunk. Writes a JSON list, one object per case: "reads" (base64 of
each chunk read; an empty one is the end of input), "screen" (base64 of all that the terminal
showed: the prompts and the echo) and "signals" (128 + each signal the keys sent).
"""

import base64
import fcntl
import json
import os
import pty
import select
import signal
import struct
import sys
import termios

SIGNALS = {signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP, signal.SIGHUP, signal.SIGCONT}


def ready(fd):
    # Polling a terminal first waits for the kernel's worker to take what was written to
    # its other side, so that no key is still on its way.
    return bool(select.select([fd], [], [], 0)[0])


def read_all(fd, into):
    while ready(fd):
        try:
            data = os.read(fd, 1 << 16)
        except BlockingIOError:
            return
        into.append(data)
        if not data:  # the end of input, read once
            return


def taken_signals():
    signals = []
    for number in sorted(signal.sigpending()):
        signal.sigwait({number})
        if number in (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP):
            signals.append(128 + number)
    return signals


def run(case):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, case["cols"], 0, 0))
    attributes = termios.tcgetattr(slave)
    attributes[0] |= getattr(termios, "IUTF8", 0o40000)
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    os.set_blocking(slave, False)
    os.set_blocking(master, False)
    prompt = case["prompt"].encode()
    screen, reads, signals = [], [], []
    os.write(slave, prompt)
    read_all(master, screen)
    for key in case["keys"]:
        os.write(master, base64.b64decode(key))
        chunks = []
        read_all(slave, chunks)
        for chunk in chunks:
            reads.append(chunk)
            os.write(slave, prompt)
        signals += taken_signals()
        read_all(master, screen)
    fcntl.ioctl(slave, termios.TIOCNOTTY)
    os.close(slave)
    os.close(master)
    taken_signals()  # the hang-up of giving the terminal up
    return {
        "reads": [base64.b64encode(chunk).decode() for chunk in reads],
        "screen": base64.b64encode(b"".join(screen)).decode(),
        "signals": signals,
    }


def main():
    cases = json.load(sys.stdin)
    os.setsid()  # a session of its own, to take each terminal as its controlling one
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
    json.dump([run(case) for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
