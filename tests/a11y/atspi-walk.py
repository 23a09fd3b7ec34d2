#!/usr/bin/python3
"""Walks the program's main window as a screen reader sees it, over AT-SPI.

Usage: atspi-walk.py [--cells] PROGRAM [ARGS...]

Starts PROGRAM on an X server of its own (tests/support/with_xvfb.sh) with a session bus of its
own (dbus-run-session, which starts at-spi2-core's bus and registry when asked), Qt's AT-SPI
bridge always on, and its settings in a fresh temporary folder; waits for the main window, walks
its tree and prints every control a person acts on that has no name of its own (empty, one letter,
or a combo box that reads only its current item and has no label), then the cell grid's table:
its size and its cells' names (--cells: every one). Exits 1 when some control is unnamed or the
grid is not a 12 x 128 table of named cells, 2 when the window did not appear.
The program needs an audio output: run it where a sound server answers (scripts/sound-server.sh).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_XVFB = os.path.join(HERE, "..", "support", "with_xvfb.sh")
INNER = "QV_ATSPI_WALK_INNER"


def outer(argv):
    """Runs this script again inside a bus and an X server of its own."""
    home = tempfile.mkdtemp(prefix="qv-atspi.")
    env = dict(os.environ)
    env.update({INNER: "1", "XDG_CONFIG_HOME": home, "XDG_DATA_HOME": home, "TMPDIR": home,
                "QT_QPA_PLATFORM": "xcb", "QT_ACCESSIBILITY": "1",
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "NO_AT_BRIDGE": "0"})
    # A runtime folder of its own: the accessibility bus keeps its socket there, and two walks at
    # once would meet on one. The sound server is still the caller's.
    pulse = os.path.join(env.get("XDG_RUNTIME_DIR", ""), "pulse", "native")
    if "PULSE_SERVER" not in env and os.path.exists(pulse):
        env["PULSE_SERVER"] = "unix:" + pulse
    env["XDG_RUNTIME_DIR"] = os.path.join(home, "runtime")
    os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("AT_SPI_BUS_ADDRESS", None)
    try:
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        return subprocess.call(["dbus-run-session", "--", "bash", WITH_XVFB, python,
                                os.path.abspath(__file__)] + argv, env=env)
    finally:
        shutil.rmtree(home, ignore_errors=True)


INTERACTIVE = {"push button", "toggle button", "check box", "radio button", "slider", "spin button",
               "text", "entry", "password text", "combo box", "menu button", "cell"}


def labels(acc, pyatspi):
    """The names of what labels acc by relation (how Qt names a combo box on Linux)."""
    found = []
    for rel in acc.getRelationSet():
        if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            found += [rel.getTarget(i).name for i in range(rel.getNTargets())]
    return [n for n in found if n]


def items(combo):
    """The names of a combo box's items (its list child's children)."""
    names = set()
    for child in combo:
        if child is not None:
            names.update((item.name or "").strip() for item in child if item is not None)
    return names


def find_window(pyatspi, program, proc, timeout=60):
    deadline = time.monotonic() + timeout
    wanted = os.path.basename(program)
    while time.monotonic() < deadline and proc.poll() is None:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or wanted not in (app.name or ""):
                continue
            for frame in app:
                if frame is not None and frame.name == "Quintavel":
                    return frame
        time.sleep(0.3)
    return None


def find_grid(acc):
    if acc.getRoleName() == "table" and acc.name == "Cells":
        return acc
    for child in acc:
        if child is None:
            continue
        found = find_grid(child)
        if found:
            return found
    return None


def walk(acc, pyatspi, unnamed, counts):
    role = acc.getRoleName()
    if role == "table" and acc.name == "Cells":
        return  # the grid's cells are listed on their own
    if role in INTERACTIVE:
        counts.setdefault(role, []).append(acc.name or "")
        name = (acc.name or "").strip()
        if role == "combo box" and not labels(acc, pyatspi) and name in items(acc):
            name = ""  # it reads only its current item, and no label tells what it is
        if len(name) <= 1:
            unnamed.append("%s %r (%s)" % (role, acc.name, acc.description or "no description"))
    for child in acc:
        if child is not None:
            walk(child, pyatspi, unnamed, counts)


def inner(argv):
    import pyatspi

    show_cells = argv[:1] == ["--cells"]
    if show_cells:
        argv = argv[1:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL)
    try:
        start = time.monotonic()
        frame = find_window(pyatspi, argv[0], proc)
        if frame is None:
            print("The main window did not appear on the accessibility bus.", file=sys.stderr)
            return 2
        grid = None
        while grid is None and time.monotonic() - start < 60:
            grid = find_grid(frame)  # the grid comes with the window's layout
            if grid is None:
                time.sleep(0.3)
        unnamed, counts = [], {}
        walk(frame, pyatspi, unnamed, counts)
        for role, names in sorted(counts.items()):
            print("%3d %s, as %s" % (len(names), role, ", ".join(repr(n) for n in names[:3])))
        print("unnamed controls: %d" % len(unnamed))
        for line in unnamed:
            print("  " + line)
        ok = not unnamed
        if grid is None:
            print("cell grid: not found as a table named \"Cells\"")
            return 1
        table = grid.queryTable()
        print("cell grid: table %r, %d rows x %d columns, %d children" %
              (grid.name, table.nRows, table.nColumns, grid.childCount))
        names = []
        for r in range(table.nRows):
            for c in range(table.nColumns):
                cell = table.getAccessibleAt(r, c)
                names.append(cell.name if cell is not None else "")
        distinct = len(set(n for n in names if n))
        print("cell names: %d named, %d distinct" % (sum(1 for n in names if n), distinct))
        for n in (names if show_cells else names[:3] + names[-1:]):
            print("  " + n)
        ok = ok and table.nRows == 12 and table.nColumns == 128 and distinct == 12 * 128
        print("walk took %.1f s" % (time.monotonic() - start))
        return 0 if ok else 1
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


if __name__ == "__main__":
    sys.exit(inner(sys.argv[1:]) if os.environ.get(INNER) else outer(sys.argv[1:]))
