#!/usr/bin/env python3
"""Terminal traffic of one fixed vortelix session, beside dialog --menu.

Runs build/vortelix on a pseudo-terminal (TERM=xterm-256color, 80x25) in a
fresh demo BBS: start, move the main menu's bar ten times, open the SSM form
(2, Enter, Enter in the picker), type 70 characters, F1 to send, Esc to leave.
It counts the bytes the program writes to the terminal, phase by phase, and
the time to its first full frame. Then the same for Debian's dialog --menu
with the seven main-menu labels: start, ten moves (its bar does not wrap:
six down, four up), Esc.

Keys are fed only once the program has answered the previous one (its output
has gone quiet), so the counts do not depend on how fast keys arrive.

    tools/bench/session_bench.py [--build DIR] [--runs N]
"""

import argparse
import fcntl
import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80

MENU_LABELS = ["Email", "Ssm", "Post", "Mail all users", "Run network files",
               "Choose network", "Exit system"]

SSM_TEXT = "Benchmark SSM: seventy characters typed one by one into the form!!!!!!"
assert len(SSM_TEXT) == 70

# How long the output must stay silent before the program counts as done
# with a key; and how long to wait for it at all.
QUIET = 0.12
PATIENCE = 20.0


class Terminal:
    """One program on a pseudo-terminal of 80x25, with every byte it writes."""

    def __init__(self, argv, cwd, env):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.started = time.monotonic()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(slave)
        self.pid = pid
        self.fd = master
        self.output = bytearray()
        self.last_output = self.started
        self.exit_status = None

    def pump(self, timeout):
        """Reads what is there within timeout; False once the program is gone."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # EIO: the slave side is closed
            data = b""
        if not data:
            return False
        self.output += data
        self.last_output = time.monotonic()
        return True

    def settle(self, quiet=QUIET, expect=None, patience=PATIENCE):
        """Waits for an answer after this point (holding `expect` when given),
        then for `quiet` seconds without output."""
        mark = len(self.output)
        deadline = time.monotonic() + patience
        while True:
            new = self.output[mark:]
            answered = len(new) > 0 and (expect is None or expect in new)
            if answered and time.monotonic() - self.last_output >= quiet:
                return
            if time.monotonic() > deadline:
                raise TimeoutError("no answer%s within %.0f s" %
                                   (" with %r" % expect if expect else "", patience))
            if not self.pump(0.01):
                if answered:
                    return
                raise RuntimeError("program ended while waiting:\n%r" % bytes(new[-2000:]))

    def send(self, data):
        os.write(self.fd, data)

    def finish(self, patience=PATIENCE):
        deadline = time.monotonic() + patience
        while time.monotonic() < deadline:
            if not self.pump(0.05):
                break
        _, status = os.waitpid(self.pid, 0)
        self.exit_status = os.waitstatus_to_exitcode(status)
        os.close(self.fd)
        return self.exit_status

    def kill(self):
        """Ends the program if it has not been waited for yet."""
        if self.exit_status is not None:
            return
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass


def terminal_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith(("TMUX", "LC_", "LINES",
                                                                    "COLUMNS"))}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("EDITOR", None)
    return env


def first_frame(term, markers):
    """Time and bytes until every marker has been written and the output has
    gone quiet: the first full frame."""
    deadline = time.monotonic() + PATIENCE
    while not all(m in term.output for m in markers):
        if time.monotonic() > deadline:
            raise TimeoutError("first frame incomplete: missing %s" %
                               [m for m in markers if m not in term.output])
        if not term.pump(0.01):
            raise RuntimeError("program ended before its first frame:\n%r" % bytes(term.output))
    while time.monotonic() - term.last_output < QUIET:
        if not term.pump(0.01):
            break
    return term.last_output - term.started, len(term.output)


def keys(term):
    """Cursor keys as the terminal sends them in the mode the program chose."""
    application = b"\x1b[?1h" in term.output
    prefix = b"\x1bO" if application else b"\x1b["
    return {"down": prefix + b"B", "up": prefix + b"A", "f1": b"\x1bOP", "enter": b"\r", "esc": b"\x1b"}


def phase(term, action):
    before = len(term.output)
    action()
    return len(term.output) - before


# ---------------------------------------------------------------------------

def make_demo(build, where):
    """A demo BBS made by the project's own tools, or built here when they
    are missing."""
    root = os.path.join(where, "bbs")
    mkdemo = os.path.join(build, "vortelix-mkdemo")
    vxcfg = os.path.join(build, "vxcfg")
    if os.access(mkdemo, os.X_OK) and os.access(vxcfg, os.X_OK):
        subprocess.run([mkdemo, root], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([vxcfg], cwd=root, check=True, stdout=subprocess.DEVNULL)
        return root
    os.makedirs(os.path.join(root, "data"))
    config = bytearray(5660)
    config[204:204 + 5] = b"data/"
    config[836:836 + 10] = b"Demo Sysop"
    with open(os.path.join(root, "CONFIG.DAT"), "wb") as f:
        f.write(config)
    records = bytearray()
    for name, directory, node in [(b"WWIVnet", b"wwivnet/", 1), (b"FidoDemo", b"fidodemo/", 42),
                                  (b"TestNet", b"testnet/", 7)]:
        record = bytearray(100)
        record[1:1 + len(name)] = name
        record[17:17 + len(directory)] = directory
        record[86:88] = node.to_bytes(2, "little")
        records += record
        os.makedirs(os.path.join(root, directory.decode()))
    with open(os.path.join(root, "data", "NETWORKS.DAT"), "wb") as f:
        f.write(records)
    with open(os.path.join(root, "VORTX.CFG"), "wb") as f:
        f.write(bytes(2048))
    return root


def vortelix_session(program, root):
    term = Terminal([program], root, terminal_env())
    try:
        figures = {}
        figures["first_frame_s"], figures["first_frame_bytes"] = first_frame(
            term, [b"Vortelix", b"Current Network Status", b"Exit system"])
        k = keys(term)

        def moves():
            for _ in range(10):
                term.send(k["down"])
                term.settle()
        figures["moves_bytes"] = phase(term, moves)

        def open_form():
            term.send(b"2")
            term.settle()
            term.send(k["enter"])  # the picker
            term.settle()
            term.send(k["enter"])
            term.settle(expect=b"F1 to Save")
        figures["open_form_bytes"] = phase(term, open_form)

        def typing():
            for ch in SSM_TEXT:
                term.send(ch.encode())
                term.settle(quiet=0.03)
        figures["typing_bytes"] = phase(term, typing)

        def send():
            term.send(k["f1"])
            term.settle()
        figures["send_bytes"] = phase(term, send)

        def leave():
            term.send(k["esc"])
            term.finish()
        figures["leave_bytes"] = phase(term, leave)
        figures["exit_status"] = term.exit_status
        figures["total_bytes"] = len(term.output)
        return figures
    finally:
        term.kill()


def dialog_session(program):
    argv = [program, "--menu", "Vortelix", "16", "40", "7"]
    for i, label in enumerate(MENU_LABELS, 1):
        argv += [str(i), label]
    with tempfile.TemporaryDirectory() as cwd:
        term = Terminal(argv, cwd, terminal_env())
        try:
            figures = {}
            figures["first_frame_s"], figures["first_frame_bytes"] = first_frame(
                term, [label.encode() for label in MENU_LABELS])
            k = keys(term)

            # dialog's bar stops at the last item: six down, four back up.
            def moves():
                for key in ["down"] * 6 + ["up"] * 4:
                    term.send(k[key])
                    term.settle()
            figures["moves_bytes"] = phase(term, moves)

            def leave():
                term.send(k["esc"])
                term.finish()
            figures["leave_bytes"] = phase(term, leave)
            figures["exit_status"] = term.exit_status
            figures["total_bytes"] = len(term.output)
            return figures
        finally:
            term.kill()


def median_figures(runs):
    return {key: statistics.median(run[key] for run in runs) for key in runs[0]}


def ratio(a, b):
    return "%.2f" % (a / b) if b else "-"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"),
                        help="build folder holding vortelix (default: ./build)")
    parser.add_argument("--runs", type=int, default=5, help="sessions of each (default 5)")
    args = parser.parse_args()

    program = os.path.abspath(os.path.join(args.build, "vortelix"))
    if not os.access(program, os.X_OK):
        sys.exit("session_bench: %s is missing; build first" % program)
    dialog = shutil.which("dialog")

    ours = []
    for _ in range(args.runs):
        with tempfile.TemporaryDirectory(prefix="vortelix-bench-") as where:
            root = make_demo(os.path.abspath(args.build), where)
            ours.append(vortelix_session(program, root))
    theirs = []
    if dialog:
        for _ in range(args.runs):
            theirs.append(dialog_session(dialog))

    v = median_figures(ours)
    print("Terminal xterm-256color, %dx%d; medians of %d runs." % (COLUMNS, ROWS, args.runs))
    print()
    print("vortelix session phase           bytes")
    for key, title in [("first_frame_bytes", "start, first full frame"),
                       ("moves_bytes", "ten bar moves"),
                       ("open_form_bytes", "open the SSM form (2, Enter, Enter)"),
                       ("typing_bytes", "type 70 characters"),
                       ("send_bytes", "F1: send"),
                       ("leave_bytes", "Esc: farewell and end"),
                       ("total_bytes", "whole session")]:
        print("  %-36s %8d" % (title, v[key]))
    print("  exit status %d" % v["exit_status"])
    print()
    if not dialog:
        print("dialog is not installed (apt-get install dialog); no comparison.")
        return
    d = median_figures(theirs)
    print("%-34s %10s %10s %8s" % ("beside dialog --menu", "vortelix", "dialog", "ratio"))
    rows = [
        ("time to first full frame (ms)", v["first_frame_s"] * 1000, d["first_frame_s"] * 1000),
        ("bytes of the first full frame", v["first_frame_bytes"], d["first_frame_bytes"]),
        ("bytes of ten bar moves", v["moves_bytes"], d["moves_bytes"]),
        ("bytes per bar move", v["moves_bytes"] / 10, d["moves_bytes"] / 10),
        ("bytes to leave", v["leave_bytes"], d["leave_bytes"]),
        ("start + ten moves + leave", v["first_frame_bytes"] + v["moves_bytes"] + v["leave_bytes"],
         d["total_bytes"]),
    ]
    for title, a, b in rows:
        print("  %-32s %10.1f %10.1f %8s" % (title, a, b, ratio(a, b)))


if __name__ == "__main__":
    main()
