#!/usr/bin/python3
"""The Fleet window as a screen reader meets it, through the accessibility bus (AT-SPI).

A real broker (mosquitto), two lucebox-agent sites with two simulated signs each: the window lists
the four signs with their sites online; the open project goes to one sign and then to a group, a
schedule from the schedule editor to a sign, a text to the group; the simulators' memories hold
what was sent and the rows and the status line say so; an agent killed turns its site offline.
A broker that refuses the connection and one that refuses the password are said with the reason,
in English and in Chinese; the password is asked with the keyring's reason and never shown.

usage: test_fleet_atspi.py LUCEBOX LUCEBOX_CLI SOURCE_DIR [unittest options]
(run.sh provides the X server, the D-Bus session with an unlocked keyring, and the accessibility bus)
"""
import json
import os
import re
import socket
import subprocess
import tempfile
import time
import unittest

import test_atspi as desk
from test_atspi import descendants, do_action, fresh, showing, wait_for

BIN = os.path.dirname(desk.LUCEBOX)
AGENT = os.path.join(BIN, "lucebox-agent")
DISPLAY_PROGRAM = os.path.join(BIN, "lucebox-display")
SIGN, SITE, STATE, ENTRY, GROUPS = 0, 2, 3, 4, 6


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class Processes:
    """Every process a test starts, in a folder of its own; all ended with the test."""

    def __init__(self, test):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        self.running = []
        self.logs = []
        test.addCleanup(self.end)

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, name, args, env=None):
        log = open(self.path(name + ".log"), "wb")
        self.logs.append(log)
        process = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   env=env, cwd=self.dir)
        self.running.append(process)
        return process

    def output(self, name):
        with open(self.path(name + ".log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def broker(self, extra=""):
        port = free_port()
        user = "user root\n" if os.getuid() == 0 else ""
        config = self.path(f"mosquitto-{port}.conf")
        with open(config, "w") as f:
            f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\n{user}{extra}")
        self.start(f"mosquitto-{port}", ["mosquitto", "-c", config])
        if not wait_for(lambda: listening(port), timeout=10):
            raise AssertionError("mosquitto does not listen: " + self.output(f"mosquitto-{port}"))
        return f"mqtt://127.0.0.1:{port}"

    def sign(self, name):
        """A simulated sign; its device, and the file its memory is dumped to."""
        dump = self.path(name + ".json")
        self.start("sign-" + name, [DISPLAY_PROGRAM, "--headless", "--no-register", "--dump", dump])
        found = wait_for(lambda: re.search(r"listening on (\S+)\n", self.output("sign-" + name)), timeout=10)
        if not found:
            raise AssertionError("the simulated sign does not start: " + self.output("sign-" + name))
        return found.group(1), dump

    def agent(self, site, broker, settings, signs, groups):
        config = self.path(site + ".conf")
        with open(config, "w") as f:
            f.write(f"broker = {broker}\nsite = {site}\nstate-dir = {self.path(site + '-state')}\nkeepalive = 5\n")
            for name, device in signs.items():
                f.write(f"sign {name} = {device}\n")
            for group, members in groups.items():
                f.write(f"group {group} = {' '.join(members)}\n")
        return self.start("agent-" + site, [AGENT, "--settings", settings, "--config", config])

    def end(self):
        for process in reversed(self.running):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for log in self.logs:
            log.close()
        self.folder.cleanup()


def memory(dump):
    """What the simulated sign holds, as its dump says (None before its first transfer)."""
    try:
        with open(dump, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def settings_with(language_index=0, configuration=""):
    with open(os.path.join(desk.SOURCE, "res", "Settings.ini"), "rb") as f:
        shipped = f.read()
    shipped = shipped.replace(b"LANGUAGE_INDEX=0", b"LANGUAGE_INDEX=%d" % language_index)
    return shipped.replace(b"[CONFIGURATION]\n", b"[CONFIGURATION]\n" + configuration.encode(), 1)


def dialog_saying(program, words, timeout=20):
    """The dialog on the screen with a label that says words."""
    def find():
        for n in descendants(program.application()):
            if n.getRoleName() == "dialog" and showing(n) and any(
                    c.getRoleName() == "label" and words in c.name for c in descendants(n)):
                return n
        return None
    return wait_for(find, timeout=timeout, step=0.2)


class FleetWindow:
    """The Fleet window of a running program, opened from its File menu, and what it shows."""

    def __init__(self, program, title):
        self.program = program
        menu_item = wait_for(lambda: next((n for n in descendants(program.application())
                                           if n.getRoleName() == "menu item" and n.name == title), None))
        assert menu_item is not None, f"File > {title} is in the menu"
        do_action(menu_item, "Press")
        self.frame = program.node("frame", title)
        self.table = program.node("table", title)

    def rows(self):
        """The rows as the bus reads them: each a list of the cells' names."""
        t = fresh(self.table).queryTable()
        rows = []
        for r in range(t.nRows):
            cells = [t.getAccessibleAt(r, c) for c in range(t.nColumns)]
            rows.append([c.name if c is not None else "" for c in cells])
        return rows

    def row(self, sign):
        return next((r for r in self.rows() if r[SIGN] == sign), None)

    def labels(self):
        return [n.name for n in descendants(fresh(self.frame)) if n.getRoleName() == "label" and showing(n)]

    def said(self, words):
        """The status or summary line that says words, once one does."""
        return wait_for(lambda: next((t for t in self.labels() if words in t), None), timeout=30)

    def select(self, sign):
        def choose():
            t = fresh(self.table).queryTable()
            for r, row in enumerate(self.rows()):
                if row[SIGN] == sign:
                    return t.addRowSelection(r) or True
            return False
        if not wait_for(choose):
            raise AssertionError(f"{sign} is not listed: {self.rows()}")

    def field(self, name):
        return self.program.node("text", name)

    def press(self, name):
        do_action(self.program.node("push button", name), "Press")


class Fleet(unittest.TestCase):
    def start(self, **kwargs):
        program = desk.Program(**kwargs)
        self.addCleanup(program.close)
        return program

    def test_the_fleet_is_seen_and_programmed_from_the_window(self):
        run = Processes(self)
        broker = run.broker()
        signs = {name: run.sign(name) for name in ("a", "b", "c", "d")}
        agent_settings = run.path("agent-Settings.ini")
        with open(agent_settings, "wb") as f:
            f.write(settings_with())
        run.agent("north", broker, agent_settings, {"a": signs["a"][0], "b": signs["b"][0]}, {"windows": ["a"]})
        south = run.agent("south", broker, agent_settings, {"c": signs["c"][0], "d": signs["d"][0]},
                          {"windows": ["c"]})

        program = self.start(project_json=desk.example_project(), arguments=["--broker", broker])
        fleet = FleetWindow(program, "Fleet")

        # The four signs, sorted by name, their sites online.
        self.assertTrue(wait_for(lambda: [r[SIGN] for r in self.rows_online(fleet)] ==
                                 ["north/a", "north/b", "south/c", "south/d"], timeout=30), fleet.rows())
        self.assertTrue(fleet.said("2 of 2 sites online; 4 signs:"), fleet.labels())
        self.assertTrue(wait_for(lambda: "windows" in fleet.row("north/a")[GROUPS]), fleet.row("north/a"))

        # The open project to one sign: its memory holds the project's message data.
        code = self.code_of(program)
        fleet.select("north/b")
        fleet.press("Publish the project")
        self.assertTrue(fleet.said("1 of 1 signs show it."), fleet.labels())
        self.assertTrue(wait_for(lambda: fleet.row("north/b")[STATE] == "the same"), fleet.row("north/b"))
        self.assertTrue(wait_for(lambda: self.holds(signs["b"][1], code)), memory(signs["b"][1]))
        self.assertEqual(self.message_data(signs["a"][1]), "", "the other signs are not programmed (their clocks are)")

        # To the group "windows": a sign of each site.
        fresh(fleet.field("To the group (empty: the selected signs)")).queryEditableText().setTextContents("windows")
        fleet.press("Publish the project")
        self.assertTrue(fleet.said("2 of 2 signs show it."), fleet.labels())
        for sign in ("a", "c"):
            self.assertTrue(wait_for(lambda: self.holds(signs[sign][1], code)), memory(signs[sign][1]))
        self.assertEqual(self.message_data(signs["d"][1]), "")

        # A text to the group: the agents draw it, the signs take it, the rows follow.
        before = memory(signs["a"][1])["messageData"]
        fresh(fleet.field("Text")).queryEditableText().setTextContents("Back at 3")
        fleet.press("Publish the text")
        self.assertTrue(wait_for(lambda: memory(signs["a"][1])["messageData"] != before, timeout=30))
        self.assertTrue(wait_for(lambda: memory(signs["c"][1])["messageData"] == memory(signs["a"][1])["messageData"]))
        self.assertTrue(wait_for(lambda: fleet.row("south/c")[STATE] == "the same"), fleet.row("south/c"))

        # A schedule from the schedule editor, for north/b: the row names the entry in force.
        schedule = run.path("week.json")
        with open(schedule, "w", encoding="utf-8") as f:
            json.dump({"entries": [{"name": "All week", "project": program.project, "default": True}]}, f)
        self.publish_schedule(program, schedule, "north/b")
        self.assertTrue(wait_for(lambda: fleet.row("north/b")[ENTRY] == "All week", timeout=30), fleet.row("north/b"))

        # An agent killed: its site turns offline in the window, the other stays online.
        south.kill()
        self.assertTrue(wait_for(lambda: fleet.row("south/c")[SITE].startswith("offline"), timeout=30),
                        fleet.row("south/c"))
        self.assertTrue(wait_for(lambda: fleet.row("south/d")[SITE].startswith("offline")), fleet.row("south/d"))
        self.assertTrue(wait_for(lambda: fleet.row("north/a")[SITE].startswith("online")), fleet.row("north/a"))
        self.assertTrue(fleet.said("1 of 2 sites online;"), fleet.labels())

    def test_a_refused_connection_and_a_refused_password_are_said_in_each_language(self):
        run = Processes(self)
        passwd = run.path("passwd")
        subprocess.run(["mosquitto_passwd", "-c", "-b", passwd, "desk", "desk-pw"], check=True)
        broker = run.broker(f"allow_anonymous false\npassword_file {passwd}\n")
        nobody = f"mqtt://127.0.0.1:{free_port()}"
        words = {
            0: ("Fleet", "The broker " + nobody, "OK", "The password of desk@" + broker),
            1: ("显示屏群", "代理服务器 " + nobody, "确定", "desk@" + broker + " 的密码"),
        }
        for index, (title, refused, ok, asked) in words.items():
            with self.subTest(language=title):
                program = self.start(settings=settings_with(index, f"BROKER={nobody}\n"))
                fleet = FleetWindow(program, title)
                self.assertTrue(fleet.said(refused), fleet.labels())
                self.assertTrue(any("refused" in t for t in fleet.labels()), fleet.labels())
                program.close()

                # A user whose password the keyring does not keep yet: asked, saying it will be
                # kept; the broker's refusal said, the password nowhere on the screen.
                program = self.start(settings=settings_with(index, f"BROKER={broker}\nBROKER_USER=desk\n"))
                fleet = FleetWindow(program, title)
                prompt = dialog_saying(program, asked)
                self.assertIsNotNone(prompt, "the prompt says why it asks")
                field = next((n for n in descendants(prompt) if n.getRoleName() == "password text"), None)
                self.assertIsNotNone(field, "a password field")
                fresh(field).queryEditableText().setTextContents("wrong-pw")
                do_action(next(n for n in descendants(prompt) if n.getRoleName() == "push button" and n.name == ok),
                          "Press")
                self.assertTrue(fleet.said("Not authorized"), fleet.labels())
                self.assertFalse(any("wrong-pw" in n.name for n in descendants(program.application())))
                program.close()

    def rows_online(self, fleet):
        return [r for r in fleet.rows() if r[SITE].startswith(("online", "在线"))]

    def code_of(self, program):
        out = os.path.join(program.dir.name, "export")
        os.makedirs(out, exist_ok=True)
        program.cli("export", program.project, "--out", out)
        with open(os.path.join(out, "code.bin"), "rb") as f:
            return f.read()

    def message_data(self, dump):
        return (memory(dump) or {}).get("messageData", "")

    def holds(self, dump, code):
        m = memory(dump)
        return bool(m and m["messageData"] and bytes.fromhex(m["messageData"]) in code)

    def publish_schedule(self, program, schedule, target):
        item = wait_for(lambda: next((n for n in descendants(program.application())
                                      if n.getRoleName() == "menu item" and n.name == "Schedule"), None))
        do_action(item, "Press")
        editor = program.node("dialog", "Schedule")
        button = lambda name: next(n for n in descendants(editor) if n.getRoleName() == "push button" and n.name == name)
        do_action(button("Open"), "Press")
        # Qt's own file chooser: the file's name typed, then Open.
        chooser = dialog_saying(program, "File name")
        self.assertIsNotNone(chooser, "the file chooser opens")
        name = next(n for n in descendants(chooser) if n.getRoleName() == "text" and showing(n))
        fresh(name).queryEditableText().setTextContents(schedule)
        do_action(next(n for n in descendants(chooser) if n.getRoleName() == "push button" and n.name == "Open"), "Press")
        self.assertTrue(wait_for(lambda: not showing(chooser)), "the chooser closes")
        said = lambda: [n.name for n in descendants(editor) if n.getRoleName() == "list item"]
        self.assertTrue(wait_for(lambda: any(t.startswith("No fault") for t in said())), said())
        do_action(button("Publish"), "Press")
        ask = dialog_saying(program, "SITE/SIGN")
        self.assertIsNotNone(ask, "the target is asked")
        to = next(n for n in descendants(ask) if n.getRoleName() == "text")
        fresh(to).queryEditableText().setTextContents(target)
        do_action(next(n for n in descendants(ask) if n.getRoleName() == "push button" and n.name == "OK"), "Press")
        self.assertTrue(wait_for(lambda: any(f"published for {target}" in t for t in said()), timeout=30), said())


if __name__ == "__main__":
    unittest.main(verbosity=2)
