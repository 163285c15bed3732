# SPDX-License-Identifier: MIT
"""Reading the program's window from outside, through the desktop's accessibility bus (AT-SPI)."""

import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def wait_until(what, condition, timeout=20.0, step=0.1):
    """Polls condition() until it returns something true; fails naming what was awaited."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = condition()
        except GLib.Error as error:  # the program may be busy or still starting
            last = error
        if last:
            return last
        time.sleep(step)
    raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what} (last seen: {last!r})")


def start_bus():
    """Starts the accessibility bus, so a program started afterwards joins it at once."""
    Atspi.init()
    Atspi.get_desktop(0).get_child_count()


def application(pid):
    """The program's accessible application, or None while it has not joined."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            # Read live every time: the rows change under us.
            app.set_cache_mask(Atspi.Cache.NONE)
            return app
    return None


def find(root, role, name):
    """The first accessible below root with this role name and accessible name, or None."""
    for i in range(root.get_child_count()):
        child = root.get_child_at_index(i)
        if child is None:
            continue
        if child.get_role_name() == role and child.get_name() == name:
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def labelled_by(accessible):
    """Names of the captions that label this accessible."""
    names = []
    for relation in accessible.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            names += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
    return names


def box(accessible):
    """(x, y, width, height) on the screen."""
    extents = accessible.get_extents(Atspi.CoordType.SCREEN)
    return extents.x, extents.y, extents.width, extents.height


def centre(accessible):
    x, y, width, height = box(accessible)
    return x + width // 2, y + height // 2


def rows(listing):
    """The texts of a list's rows, in order."""
    return [listing.get_child_at_index(i).get_name() for i in range(listing.get_child_count())]


def text_of(accessible):
    """What a text field holds, or None for one without text."""
    if "Text" not in accessible.get_interfaces():
        return None
    return Atspi.Text.get_text(accessible, 0, Atspi.Text.get_character_count(accessible))


def is_showing(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.SHOWING)
