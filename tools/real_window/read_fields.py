#!/usr/bin/python3
"""Reads the main window from outside, through the accessibility bus, as a screen reader does.

    read_fields.py EXPECTED.json
    read_fields.py --focused

EXPECTED maps accessible names to the text the field of that name must show, and may hold
"@names": a list of further names that some object of the window must carry. Waits up to
20 seconds for the program's window, prints every named object with its role and text, and
exits 1 when a field is missing, unnamed or shows another text. With --focused, prints the
name of the object that has the keyboard focus.
"""
import json
import sys
import time

import gi
from gi.repository import GLib

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def main_window():
    """The newest program's main window: one that ended may still be listed for a while."""
    desktop = Atspi.get_desktop(0)
    for i in reversed(range(desktop.get_child_count())):
        try:
            app = desktop.get_child_at_index(i)
            for j in range(app.get_child_count() if app is not None else 0):
                frame = app.get_child_at_index(j)
                if frame is not None and (frame.get_name() or "").startswith(
                        "Process mail attachments"):
                    return frame
        except GLib.Error:
            continue
    return None


def objects(node, depth=0):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        if depth < 6:
            yield from objects(child, depth + 1)


def text_of(node):
    if "Text" not in node.get_interfaces():
        return None
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def wait_for_main_window():
    for _ in range(200):
        frame = main_window()
        if frame is not None:
            return frame
        time.sleep(0.1)
    print("read fields: no main window on the accessibility bus", file=sys.stderr)
    return None


def focused():
    frame = wait_for_main_window()
    if frame is None:
        return 1
    for node in objects(frame):
        if node.get_state_set().contains(Atspi.StateType.FOCUSED):
            print(node.get_name() or node.get_role_name())
            return 0
    print("")
    return 0


def main():
    if sys.argv[1] == "--focused":
        return focused()
    with open(sys.argv[1], encoding="utf-8") as file:
        expected = json.load(file)
    wanted_names = expected.pop("@names", [])
    frame = wait_for_main_window()
    if frame is None:
        return 1
    seen = {}
    names = set()
    unnamed_fields = 0
    for node in objects(frame):
        role = node.get_role_name()
        name = node.get_name() or ""
        text = text_of(node) if role in ("text", "entry", "password text") else None
        if role in ("text", "entry") and not name:
            unnamed_fields += 1
        if name:
            names.add(name)
            print(f"  {role:14} {name!r:28} {'' if text is None else repr(text)}")
        if text is not None and name:
            seen[name] = text
    failures = []
    if unnamed_fields:
        failures.append(f"{unnamed_fields} text fields without a name")
    for name, text in expected.items():
        if name not in seen:
            failures.append(f"no field named {name!r}")
        elif seen[name] != text:
            failures.append(f"{name!r} shows {seen[name]!r}, not {text!r}")
    for name in wanted_names:
        if name not in names:
            failures.append(f"nothing named {name!r}")
    for failure in failures:
        print("read fields: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
