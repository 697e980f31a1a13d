#!/usr/bin/python3
"""The desktop program as a screen reader meets it, through the accessibility bus (AT-SPI).

Every control says what it is; a row's check box toggled through the bus enables the row and is
saved; a maximised window stays so when a project is opened; a start-up that fails shows its
message on the screen, ends when it is dismissed and writes nothing.

usage: test_atspi.py LUCEBOX LUCEBOX_CLI SOURCE_DIR [unittest options]
(run.sh provides the X server with a window manager, the D-Bus session and the accessibility bus)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi
from gi.repository import GLib

LUCEBOX, CLI, SOURCE = (os.path.abspath(p) for p in sys.argv[1:4])
del sys.argv[1:4]

# The roles a user operates; each must carry a name.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "spin button",
    "slider", "menu item", "check menu item", "radio menu item", "page tab", "progress bar",
}
COLUMNS = ["On", "Type", "Text or picture", "Speed", "Effect", "Overlay", "Blink", "Border"]


def wait_for(what, timeout=15.0, step=0.05):
    """Polls what() until it returns something true; returns it, or None after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = what()
        except GLib.GError:  # a node that went while it was read (a window being built): read again
            value = None
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def fresh(node):
    """The node with its cached states and names dropped, so that what follows is read anew."""
    node.clear_cache()
    return node


def showing(node):
    return fresh(node).getState().contains(pyatspi.STATE_SHOWING)


def sensitive(node):
    return fresh(node).getState().contains(pyatspi.STATE_SENSITIVE)


def descendants(node, skip_inside=("combo box",)):
    """Every node below node, depth first; the item lists of drop-down lists are left out."""
    try:
        count = node.childCount
    except Exception:  # a node gone meanwhile (a window closed, a table's rows made anew)
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
            role = child.getRoleName() if child is not None else None
        except Exception:
            continue
        if child is None:
            continue
        yield child
        if role not in skip_inside:
            yield from descendants(child, skip_inside)


def do_action(node, name):
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if name not in names:
        raise AssertionError(f"{node.getRoleName()} {node.name!r} offers {names}, not {name}")
    actions.doAction(names.index(name))


class Program:
    """lucebox started in a folder of its own with a copy of the shipped settings."""

    def __init__(self, settings=None, project_json=None, recent_json=None, arguments=()):
        self.dir = tempfile.TemporaryDirectory()
        self.settings = os.path.join(self.dir.name, "Settings.ini")
        if settings is None:
            with open(os.path.join(SOURCE, "res", "Settings.ini"), "rb") as f:
                settings = f.read()
        with open(self.settings, "wb") as f:
            f.write(settings)
        args = [LUCEBOX, "--settings", self.settings, *arguments]
        self.project = None
        if project_json is not None:
            source = os.path.join(self.dir.name, "project.json")
            with open(source, "w", encoding="utf-8") as f:
                json.dump(project_json, f)
            self.project = os.path.join(self.dir.name, "project.zt4")
            self.cli("import", source, "--out", self.project)
            # The example's picture, beside the project as its row names it.
            shutil.copy(os.path.join(SOURCE, "examples", "arrow.bmp"), self.dir.name)
            args.append(self.project)
        # A project in the recent-file list, as an earlier run of the program left it.
        self.recent = None
        if recent_json is not None:
            source = os.path.join(self.dir.name, "recent.json")
            with open(source, "w", encoding="utf-8") as f:
                json.dump(recent_json, f)
            self.recent = os.path.join(self.dir.name, "recent.zt4")
            self.cli("import", source, "--out", self.recent)
            os.makedirs(os.path.join(self.dir.name, "Torvanix"))
            with open(os.path.join(self.dir.name, "Torvanix", "Lucebox 4.0.conf"), "w", encoding="utf-8") as f:
                f.write("[Recent%20File%20List]\nFile1=" + self.recent + "\n")
        env = dict(os.environ, XDG_CONFIG_HOME=self.dir.name, HOME=self.dir.name)
        self.process = subprocess.Popen(args, env=env, cwd=self.dir.name)

    def cli(self, *args):
        out = subprocess.run([CLI, "--settings", self.settings, *args], capture_output=True, text=True, check=True)
        return out.stdout

    def application(self):
        """The program's node on the bus, found by its process."""
        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        return app
                except Exception:  # an application that left the bus meanwhile
                    pass
            return None
        app = wait_for(find, timeout=20)
        if app is None:
            raise AssertionError("the program never appeared on the accessibility bus")
        return app

    def node(self, role, name, timeout=15):
        """The first showing node of that role and name."""
        def find():
            for n in descendants(self.application()):
                if n.getRoleName() == role and n.name == name and showing(n):
                    return n
            return None
        found = wait_for(find, timeout=timeout, step=0.2)
        if found is None:
            raise AssertionError(f"no {role} named {name!r} on the screen")
        return found

    def wait_exit(self, timeout=15):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.dir.cleanup()


def example_project():
    out = subprocess.run([CLI, "info", os.path.join(SOURCE, "examples", "welcome.zt4")],
                         capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


class Accessibility(unittest.TestCase):
    def start(self, **kwargs):
        program = Program(**kwargs)
        self.addCleanup(program.close)
        return program

    def test_every_control_says_what_it_is(self):
        program = self.start()
        frame = program.node("frame", wait_for(lambda: next(
            (n.name for n in descendants(program.application()) if n.getRoleName() == "frame"), None)))
        controls = [n for n in descendants(frame) if n.getRoleName() in CONTROL_ROLES and showing(n)]
        unnamed = [n.getRoleName() for n in controls if not n.name]
        self.assertEqual(unnamed, [], "controls without a name")

        names = {n.name for n in controls}
        for row in range(1, 9):
            for column in COLUMNS:
                self.assertIn(f"{column}, row {row}", names)
        self.assertIn("Port", names)
        self.assertTrue({"Font for row 1", "Picture for row 1"} & names)
        # A list is named by what it is, not by what it holds.
        effect = program.node("combo box", "Effect, row 3")
        self.assertNotIn(effect.name, [effect.getChildAtIndex(i).name for i in range(effect.childCount)])

        toolbar = next(n for n in descendants(frame) if n.getRoleName() == "tool bar")
        every_button = [n for n in descendants(toolbar) if n.getRoleName() in CONTROL_ROLES]
        self.assertNotIn("", [b.name for b in every_button], "hidden ones are named too")
        buttons = [b for b in every_button if showing(b)]
        self.assertEqual([b.name for b in buttons],
                         ["Open", "Save", "Save As", "Fleet", "No Rotation", "Rotate 90°", "Rotate 180°", "Rotate 270°",
                          "User Manual"])
        for b in buttons:
            self.assertTrue(b.description, f"{b.name} has its tooltip as description")
            self.assertNotIn("\t", b.name)

    def test_menu_items_and_buttons_are_named_by_their_words_alone_in_each_language(self):
        with open(os.path.join(SOURCE, "res", "Settings.ini"), "rb") as f:
            shipped = f.read()
        expected = {
            "English": ({"Open", "Save As", "Exit", "File", "Rotate 90°", "User Manual"}, {"Download", "Send"}),
            "简体中文": ({"打开", "另存为", "退出", "文件", "用户手册"}, {"下载", "发送", "校时"}),
        }
        for index, language in enumerate(["English", "简体中文"]):
            with self.subTest(language=language):
                settings = shipped.replace(b"LANGUAGE_INDEX=0", b"LANGUAGE_INDEX=%d" % index)
                program = self.start(settings=settings)
                buttons = lambda: [n for n in descendants(program.application()) if n.getRoleName() == "push button"]
                self.assertTrue(wait_for(lambda: any(b.name in expected[language][1] for b in buttons())))
                items = [n.name for n in descendants(program.application())
                         if n.getRoleName() in ("menu item", "check menu item", "radio menu item")]
                names = items + [b.name for b in buttons()]
                marked = [n for n in names if re.search(r"\(\w\)|\t|Ctrl\+|\.\.\.$", n)]
                self.assertEqual(marked, [], "no access key, shortcut or ellipsis in a name")
                self.assertLessEqual(expected[language][0], set(items))
                self.assertLessEqual(expected[language][1], {b.name for b in buttons()})
                program.close()

    def test_the_port_lists_menu_opens_from_the_keyboard_and_is_seen_on_the_bus(self):
        program = self.start()
        ports = program.node("combo box", "Port")
        window = wait_for(lambda: subprocess.run(["xdotool", "search", "--pid", str(program.process.pid),
                                                  "--onlyvisible", "--name", "Lucebox"],
                                                 capture_output=True, text=True).stdout.split())
        subprocess.run(["xdotool", "windowactivate", "--sync", window[0]], check=True)
        fresh(ports).queryComponent().grabFocus()
        self.assertTrue(wait_for(lambda: fresh(ports).getState().contains(pyatspi.STATE_FOCUSED)), "the list has the focus")
        for keys in ("shift+F10", "Menu"):
            with self.subTest(keys=keys):
                subprocess.run(["xdotool", "key", keys], check=True)
                # The menu is found under the list it belongs to.
                item = wait_for(lambda: next((n for n in descendants(fresh(ports), skip_inside=())
                                              if n.getRoleName() == "menu item"
                                              and n.name == "Remove this network sign" and showing(n)), None))
                self.assertIsNotNone(item, "the port list's menu is in the accessible tree")
                self.assertFalse(sensitive(item), "no network sign is chosen")
                subprocess.run(["xdotool", "key", "Escape"], check=True)
                self.assertTrue(wait_for(lambda: not showing(item)))

    def test_ctrl_z_in_a_rows_text_undoes_the_forms_last_step(self):
        program = self.start()
        window = wait_for(lambda: subprocess.run(["xdotool", "search", "--pid", str(program.process.pid),
                                                  "--onlyvisible", "--name", "Lucebox"],
                                                 capture_output=True, text=True).stdout.split())
        subprocess.run(["xdotool", "windowactivate", "--sync", window[0]], check=True)
        do_action(program.node("check box", "On, row 1"), "Toggle")
        text = program.node("text", "Text or picture, row 1")
        self.assertTrue(wait_for(lambda: sensitive(text)))
        fresh(text).queryComponent().grabFocus()
        subprocess.run(["xdotool", "type", "Coffee"], check=True)
        time.sleep(1)  # a pause: the typing so far is one step
        subprocess.run(["xdotool", "type", " and cake"], check=True)
        contents = lambda: fresh(text).queryText().getText(0, -1)
        self.assertTrue(wait_for(lambda: contents() == "Coffee and cake"), contents())
        subprocess.run(["xdotool", "key", "ctrl+z"], check=True)
        self.assertTrue(wait_for(lambda: contents() == "Coffee"), contents())

    def test_a_row_toggled_through_the_bus_follows_its_check_box_and_is_saved(self):
        project = example_project()
        project["rows"][2]["enabled"] = 0
        project["rows"][3].update(enabled=1, blink=0, attrFlag1=0)
        program = self.start(project_json=project)

        row_on = program.node("check box", "On, row 3")
        text = program.node("text", "Text or picture, row 3")
        effect = program.node("combo box", "Effect, row 3")
        self.assertFalse(sensitive(text))
        do_action(row_on, "Toggle")
        self.assertTrue(wait_for(lambda: sensitive(text) and sensitive(effect)), "the row's controls follow")
        do_action(program.node("check box", "Blink, row 4"), "Toggle")

        # File > Exit asks to save the change; Yes saves and ends the program.
        exit_item = next(n for n in descendants(program.application())
                         if n.getRoleName() == "menu item" and n.name == "Exit")
        do_action(exit_item, "Press")
        yes = program.node("push button", "Yes")
        do_action(yes, "Press")
        self.assertEqual(program.wait_exit(), 0)
        saved = json.loads(program.cli("info", program.project))
        self.assertEqual(saved["rows"][2]["enabled"], 1)
        self.assertEqual(saved["rows"][3]["attrFlag1"], 1)

    def test_a_maximised_window_stays_maximised_when_a_project_is_opened(self):
        project = example_project()
        second = dict(project, rows=[dict(project["rows"][0], content="Second")] + project["rows"][1:])
        program = self.start(project_json=project, recent_json=second)
        frame = program.node("frame", wait_for(lambda: next(
            (n.name for n in descendants(program.application()) if n.getRoleName() == "frame"), None)))
        window = wait_for(lambda: subprocess.run(["xdotool", "search", "--pid", str(program.process.pid),
                                                  "--onlyvisible", "--name", "Lucebox"],
                                                 capture_output=True, text=True).stdout.split())
        self.assertTrue(window, "the window is on the screen")
        subprocess.run(["wmctrl", "-i", "-r", window[0], "-b", "add,maximized_vert,maximized_horz"], check=True)

        def size():
            e = fresh(frame).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return e.width, e.height
        maximised = wait_for(lambda: size()[0] >= 1200 and size()[1] >= 900 and size())
        self.assertTrue(maximised, f"the window manager maximised the window: {size()}")

        # The recent project from the File menu.
        item = wait_for(lambda: next((n for n in descendants(program.application())
                                      if n.getRoleName() == "menu item" and n.name.endswith("recent.zt4")), None))
        self.assertIsNotNone(item, "the recent project is in the File menu")
        do_action(item, "Press")
        self.assertTrue(wait_for(lambda: "recent.zt4" in fresh(frame).name), fresh(frame).name)
        time.sleep(0.5)  # what the window manager makes of the window's sizes by then
        self.assertEqual(size(), maximised, "still maximised")

    def test_a_failed_start_up_is_seen_ends_when_dismissed_and_writes_nothing(self):
        with open(os.path.join(SOURCE, "res", "Settings.ini"), "rb") as f:
            settings = f.read().replace(b"LANGUAGE_INDEX=0", b"LANGUAGE_INDEX=2")
        program = self.start(settings=settings)
        message = program.node("label", "Failed to create empty document.")
        program.node("label", program.settings + ": LANGUAGE_INDEX=2, but there are 2 languages")
        extents = message.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreater(extents.width, 0)
        self.assertGreater(extents.height, 0)
        do_action(program.node("push button", "OK"), "Press")
        status = program.wait_exit()
        self.assertIsNotNone(status, "the program ends when the message is dismissed")
        self.assertNotEqual(status, 0)
        with open(program.settings, "rb") as f:
            self.assertEqual(f.read(), settings, "a failed start-up writes nothing")


if __name__ == "__main__":
    unittest.main(verbosity=2)
