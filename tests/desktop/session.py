"""A private desktop session: X server, session bus and runtime folder of its own."""

import os
import subprocess

import xserver


def start(folder):
    """Starts Xvfb and a session bus that know each other; returns (processes, environment).

    The environment is what programs of this session need: DISPLAY, DBUS_SESSION_BUS_ADDRESS
    and XDG_RUNTIME_DIR. The accessibility bus launcher names its socket after the runtime
    folder and the display, so runs side by side each need their own of both.
    """
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700)
    xvfb, display = xserver.start_xvfb()
    try:
        bus, address = start_bus(dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime))
    except RuntimeError:
        xserver.stop(xvfb)
        raise
    session = {"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": address, "XDG_RUNTIME_DIR": runtime}
    return [xvfb, bus], session


def start_bus(env):
    """Starts a private session bus; returns (process, address)."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True, env=env)
    address = bus.stdout.readline().strip()
    if not address:
        xserver.stop(bus)
        raise RuntimeError("the session bus did not start")
    return bus, address
