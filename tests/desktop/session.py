# SPDX-License-Identifier: MIT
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


def start_with_standin(folder, bin_dir, log_path):
    """A session, the stand-in logging to log_path, the program's settings file for it under
    folder/home and the accessibility bus; returns (processes, display, home, token)."""
    import atspi_view
    import programs

    processes = []
    try:
        started, environment = start(folder)
        processes += started
        # The tests read the accessibility bus of that session too.
        os.environ.update(environment)
        token = programs.new_token()
        standin, service_host = programs.start_standin(bin_dir, log_path, token)
        processes.append(standin)
        home = os.path.join(folder, "home")
        programs.write_settings(os.path.join(home, ".config"), service_host, token)
        atspi_view.start_bus()
    except BaseException:
        stop_all(processes)
        raise
    return processes, environment["DISPLAY"], home, token


def stop_all(processes):
    for process in reversed(processes):
        xserver.stop(process)
