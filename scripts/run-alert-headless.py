#!/usr/bin/env python3
"""Runs LoginNotice on a private X display with a window manager, as the
demo does when there is no desktop: waits for the alert, reports that it
asks for attention, saves a screenshot, brings the alert to the front and
confirms it with Return. Exits with LoginNotice's exit status.

    run-alert-headless.py EXECUTABLE SCREENSHOT.png
"""
import os
import subprocess
import sys

# The tests' X session, by its path: the demo runs from the source tree and
# needs no test build for it, only Python and the X programs it installs.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from support.xsession import XSession, wait_for  # noqa: E402


def main(executable, screenshot):
    with XSession(window_manager=True, width=1024, height=640) as x:
        app = subprocess.Popen([executable], env=x.env)
        try:
            alert = x.wait_for_window_of(app)
            print("   alert shown: %s" % x.window_name(alert))
            wait_for(lambda: x.urgent(alert), "the urgency hint")
            print("   it asks for attention (urgency hint set) while nothing has brought it to the front")
            x.screenshot(screenshot)
            print("   screenshot saved: %s" % screenshot)
            x.activate(alert)
            wait_for(lambda: not x.urgent(alert), "the urgency hint to clear")
            print("   brought to the front: the request is withdrawn")
            x.confirm(alert)
            print("   pressed Return")
            return app.wait(timeout=30)
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
