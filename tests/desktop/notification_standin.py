# SPDX-License-Identifier: MIT
"""A stand-in desktop notification service (org.freedesktop.Notifications) on the session bus.

Each Notify call is appended to LOG as one JSON line. Prints "ready" once the name is owned.
Usage: notification_standin.py LOG [--markup] [--silent]
  --markup  announce the body-markup capability
  --silent  never answer any call, like a hung service
"""

import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log, markup, silent):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.capabilities = ["body", "body-markup"] if markup else ["body"]
        self.silent = silent
        self.count = 0

    @dbus.service.method(NAME, out_signature="as", async_callbacks=("reply", "error"))
    def GetCapabilities(self, reply, error):
        if not self.silent:
            reply(self.capabilities)

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        self.count += 1
        entry = {"app_name": str(app_name), "replaces_id": int(replaces_id), "app_icon": str(app_icon),
                 "summary": str(summary), "body": str(body), "actions": [str(a) for a in actions],
                 "hints": {str(k): str(v) for k, v in hints.items()}, "expire_timeout": int(expire_timeout)}
        with open(self.log, "a", encoding="utf-8") as file:
            file.write(json.dumps(entry, ensure_ascii=False) + "\n")
        return dbus.UInt32(self.count)

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ("notification-standin", "song-downloader tests", "1", "1.2")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Notifications(bus, sys.argv[1], "--markup" in sys.argv, "--silent" in sys.argv)
    # The bus name stays ours only while this object lives: it is dropped after the loop.
    name = dbus.service.BusName(NAME, bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()
