#!/usr/bin/env python3
"""Whole commands measured side by side with their floors, and the ratios printed.

  info, --help            lucebox-cli against a minimal QCoreApplication program
  ports                   the port list (the system's serial devices looked up) against the same
  import                  against the same program writing as many bytes as safely (a temporary
                          file synced and renamed, the folder synced)
  download                a typical download (examples/welcome.zt4, 30 frames) at 115200 baud
                          against an exactly paced simulated sign, against its own wire time; and
                          beside it ("least") against the program above drawing the same texts,
                          then sending the same frames over the same line as a minimal host does
                          (each written, its reply awaited, nothing checked)
  export, render          against a minimal windowless QGuiApplication program; and beside it
                          ("least") against the least such a command needs: the same program
                          drawing the project's texts with their faces, then writing as many
                          bytes as a whole-file write does (lucebox_floor_draw)
  faces                   export of examples/welcome.zt4 (Latin, Chinese, a picture, overlays) against
                          a one-row Latin export: only the faces a project uses are loaded
  window                  the desktop program from launch to its mapped window, against a bare
                          QMainWindow, both under Xvfb with the accessibility bus running
  window, loaded          the same while every core runs a busy loop (one held to each core)

Each pair runs interleaved (command, floor, command, floor ...) so that a busy machine slows both
alike; the medians are compared. Run from the project's root after scripts/build.sh:
  python3 bench/startup.py [--runs N]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "bin")
RUNS = 30


def run_time(cmd, env=None):
    start = time.perf_counter()
    subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def shown_time(cmd, env=None):
    """From the launch to the moment the program reports its window mapped (LUCEBOX_REPORT_SHOWN)."""
    start = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0
    out = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    for line in out.splitlines():
        if line.startswith("shown "):
            return (float(line.split()[1]) - start) / 1000.0
    raise RuntimeError("%s did not report its window" % cmd[0])


def medians(cmd, floor, env=None, measure=run_time):
    """The command and its floor run in turn, RUNS times each after a run to warm the caches."""
    a, b = [], []
    measure(cmd, env), measure(floor, env)
    for _ in range(RUNS):
        a.append(measure(cmd, env))
        b.append(measure(floor, env))
    return statistics.median(a), statistics.median(b)


def pair(name, cmd, floor, env=None, target=None, measure=run_time):
    report(name, *medians(cmd, floor, env, measure), target)


def report(name, value, floor, target):
    ratio = value / floor
    verdict = "" if target is None else ("  (target %.2fx: %s)" % (target, "met" if ratio <= target else "NOT met"))
    print("%-10s %8.1f ms  floor %8.1f ms  ratio %.2fx%s" % (name, value * 1000, floor * 1000, ratio, verdict))


def drawn_texts(project):
    """lucebox_floor_draw's arguments for a project (as `info` gives it): its height, the logo's
    text and every enabled text row's, each with its face and weight."""
    args = ["--height", str(project["pixelHeight"])]
    logo = project["logo"]
    if logo["content"] and not logo["isImage"]:
        args += ["--text", logo["faceName"], "700" if logo["bold"] else "400", logo["content"]]
    for row in project["rows"]:
        if row["enabled"] and row["contentType"] == 0 and row["content"]:
            args += ["--text", row["fontFace"], str(row["fontWeight"] or 400), row["content"]]
    return args


def accessibility_bus(env):
    """A D-Bus session with the accessibility bus in it, as on a desktop where a screen reader may
    be, for both programs of the window pairs (env is changed to use it). Left out, with a word,
    when dbus-daemon or at-spi-bus-launcher is not installed."""
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not shutil.which("dbus-daemon") or not os.path.exists(launcher):
        print("window     without the accessibility bus (dbus-daemon or at-spi-bus-launcher is missing)")
        return []
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL,
                              text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = daemon.stdout.readline().strip()
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    bridge = subprocess.Popen([launcher, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return [bridge, daemon]


def window_display():
    """The X display the window pairs run on: an Xvfb of the benchmark's own."""
    return ":%d" % (90 + os.getpid() % 9)


def parse_arguments():
    cores = sorted(os.sched_getaffinity(0))
    parser = argparse.ArgumentParser(
        prog="bench/startup.py",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description=__doc__,
        epilog="On this machine: a busy loop on each of its %d core(s) (%s) for the loaded window pair; the window\n"
        "pairs on an Xvfb of the benchmark's own, at a display from :90 to :98 by its process number%s." %
        (len(cores), ", ".join(map(str, cores)),
         "" if shutil.which("Xvfb") else " (Xvfb is not installed: those pairs are left out)"))
    parser.add_argument("--runs", type=int, default=30, metavar="N", help="runs of each command and its floor (30)")
    return parser.parse_args()


def main():
    global RUNS
    RUNS = parse_arguments().runs
    tmp = tempfile.mkdtemp(prefix="lucebox-bench-")
    # The run's own runtime folder and cache (the faces fitted by the warm-up runs are kept there).
    env = dict(os.environ, XDG_RUNTIME_DIR=tmp, XDG_CACHE_HOME=tmp, QT_QPA_PLATFORM="offscreen")
    cli = os.path.join(BIN, "lucebox-cli")
    welcome = os.path.join(ROOT, "examples", "welcome.zt4")
    settings = os.path.join(tmp, "Settings.ini")
    shutil.copy(os.path.join(ROOT, "res", "Settings.ini"), settings)
    with open(settings, encoding="utf-8") as f:
        text = f.read().replace("BAUDRATE=9600", "BAUDRATE=115200")
    with open(settings, "w", encoding="utf-8") as f:
        f.write(text)
    floor_core = [os.path.join(BIN, "lucebox_floor_core")]
    print("%d runs each, medians" % RUNS)
    pair("--help", [cli, "--help"], floor_core, env, 1.2)
    pair("info", [cli, "--settings", settings, "info", welcome], floor_core, env, 1.2)
    pair("ports", [cli, "--settings", settings, "ports"], floor_core, env)
    imported = os.path.join(tmp, "w.zt4")
    importing = [cli, "--settings", settings, "import", os.path.join(ROOT, "examples", "welcome.json"), "--out", imported]
    subprocess.run(importing, env=env, check=True)
    pair("import", importing, floor_core + ["--write", os.path.join(tmp, "floor.zt4"), str(os.path.getsize(imported))],
         env, 1.2)
    project = json.loads(subprocess.run([cli, "--settings", settings, "info", welcome], env=env, check=True,
                                        capture_output=True, text=True).stdout)
    drawing = [os.path.join(BIN, "lucebox_floor_draw")] + drawn_texts(project)
    exporting = [cli, "--settings", settings, "export", welcome, "--out", tmp]
    pair("export", exporting, [os.path.join(BIN, "lucebox_floor_gui")], env, 1.3)
    pair("  least", exporting,
         drawing + ["--write", os.path.join(tmp, "floor.bin"), str(os.path.getsize(os.path.join(tmp, "code.bin")))], env)
    picture = os.path.join(tmp, "w.png")
    rendering = [cli, "--settings", settings, "render", welcome, "--out", picture]
    pair("render", rendering, [os.path.join(BIN, "lucebox_floor_gui")], env, 1.3)
    pair("  least", rendering, drawing + ["--write", os.path.join(tmp, "floor.png"), str(os.path.getsize(picture))], env)
    latin_json = os.path.join(tmp, "latin.json")
    project["logo"]["content"] = ""
    for i, row in enumerate(project["rows"]):
        row.update(enabled=1 if i == 0 else 0, overlay=0)
    with open(latin_json, "w", encoding="utf-8") as f:
        json.dump(project, f)
    latin = os.path.join(tmp, "latin.zt4")
    subprocess.run([cli, "--settings", settings, "import", latin_json, "--out", latin], env=env, check=True)
    pair("faces", [cli, "--settings", settings, "export", welcome, "--out", tmp],
         [cli, "--settings", settings, "export", latin, "--out", tmp], env)

    # The download against an exactly paced sign: the floor is the time its bytes need on the wire.
    sim = subprocess.Popen([os.path.join(BIN, "lucebox-display"), "--headless", "--no-register", "--pace", "115200"],
                           env=env, stdout=subprocess.PIPE, text=True)
    device = None
    while device is None:
        line = sim.stdout.readline()
        if " listening on " in line:
            device = line.strip().split(" listening on ")[1]
    download = [cli, "--settings", settings, "download", welcome, "--port", device]
    # The frames as the download sends them (its trace), for their wire time and for the floor.
    traced = subprocess.run(download + ["--trace"], env=env, check=True, capture_output=True, text=True).stderr
    frames = [line[2:].replace(" ", "") for line in traced.splitlines() if line.startswith("> ")]
    frames_file = os.path.join(tmp, "frames.hex")
    with open(frames_file, "w", encoding="ascii") as f:
        f.write("\n".join(frames) + "\n")
    wire_bytes = sum(len(frame) // 2 + 4 for frame in frames)
    wire = wire_bytes * 10 / 115200
    downloaded, least = medians(download, drawing + ["--send", device, frames_file], env)
    sim.terminate()
    sim.wait()
    print("download   %d frames, %d bytes on the wire (frames and replies)" % (len(frames), wire_bytes))
    report("download", downloaded, wire, 1.15)
    report("  least", downloaded, least, None)

    # The desktop program under Xvfb, from launch to its mapped window.
    if shutil.which("Xvfb"):
        display = window_display()
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-noreset"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(1)
        xenv = dict(env, DISPLAY=display, LUCEBOX_REPORT_SHOWN="1", QT_QPA_PLATFORM="xcb")
        bus = accessibility_bus(xenv)
        window = [os.path.join(BIN, "lucebox"), "--settings", settings, welcome]
        floor_window = [os.path.join(BIN, "lucebox_floor_window")]
        pair("window", window, floor_window, xenv, 1.35, shown_time)
        # Every core busy, a loop held to each: both programs share the machine with work that never
        # waits. (Loops left free to move sometimes share one core and leave another idle, and the
        # figure then flips between a loaded and a half-loaded machine from run to run.)
        loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"],
                                  preexec_fn=lambda cpu=cpu: os.sched_setaffinity(0, {cpu}))
                 for cpu in sorted(os.sched_getaffinity(0))]
        try:
            pair("  loaded", window, floor_window, xenv, 1.35, shown_time)
        finally:
            for loop in loops:
                loop.kill()
                loop.wait()
        for process in bus:
            process.terminate()
            process.wait()
        xvfb.terminate()
        xvfb.wait()
    shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
