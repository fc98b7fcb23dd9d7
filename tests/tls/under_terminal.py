#!/usr/bin/env python3
"""Runs a test program on a pseudo-terminal of its own, as a service started from a terminal
runs: OpenSSL asks for a key's passphrase there. A program still running after the deadline
hangs at the prompt: it is killed, and the run fails.

    under_terminal.py SECONDS PROGRAM [ARGS...]
"""
import os
import pty
import select
import signal
import sys
import time

deadline = float(sys.argv[1])
program = sys.argv[2:]
os.environ["DBAPI_UNDER_TERMINAL"] = "1"
pid, fd = pty.fork()
if pid == 0:
    os.execvp(program[0], program)

output = b""
end = time.monotonic() + deadline
status = None
while status is None:
    left = end - time.monotonic()
    if left <= 0:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.stdout.write(output.decode(errors="replace"))
        print(f"under_terminal: still running after {deadline} s: waiting at a prompt?")
        sys.exit(1)
    ready, _, _ = select.select([fd], [], [], min(left, 0.2))
    if ready:
        try:
            output += os.read(fd, 65536)
        except OSError:  # the child closed the terminal
            pass
    done, code = os.waitpid(pid, os.WNOHANG)
    if done:
        status = code
try:
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        output += chunk
except OSError:
    pass
sys.stdout.write(output.decode(errors="replace"))
if b"pass phrase" in output.lower():
    print("under_terminal: the program asked for a passphrase")
    sys.exit(1)
sys.exit(os.waitstatus_to_exitcode(status))
