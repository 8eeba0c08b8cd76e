#!/usr/bin/env python3
"""What a screen reader (Orca, through AT-SPI) says of the real LoginNotice
bundle on a private X display with openbox. Run by the system's Python,
which has pyatspi (python3-pyatspi).

    test_alert_speech_e2e.py --bundle BUILD/LoginNotice.app [unittest args]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from support.atspisession import AtspiSession
from support.notice import read_texts
from support.orcasession import OrcaSession
from support.sandbox import Lists
from support.xsession import XSession, wait_for

ARGS = None


def start_other_window(test, x):
    """Another application holding the focus, as at login."""
    other = subprocess.Popen(["xmessage", "-name", "other", "another application"], env=x.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    test.addCleanup(lambda: (other.terminate(), other.wait()))
    window = x.wait_for_window_of_class("other")
    x.activate(window)
    return window


class AlertSpeechTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="loginnotice-speech-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.lists = Lists(self.root)

    def test_a_screen_reader_hears_it_appear_and_on_alt_tab(self):
        """Orca, on the accessibility bus: the notice, mapped behind another
        window that keeps the focus, is spoken as a notification with both
        texts; its window is named by its message; Alt+Tab to it lands
        on its button, which carries both texts as its description."""
        texts = read_texts(ARGS.bundle, "en")
        bundle = os.path.realpath(ARGS.bundle)
        with XSession(window_manager=True) as x:
            atspi = AtspiSession(x.display)
            self.addCleanup(atspi.close)
            env = atspi.env(dict(x.env, LANGUAGE="en", LANG="C.UTF-8", **self.lists.env()))
            orca = OrcaSession(env)
            self.addCleanup(orca.close)
            other = start_other_window(self, x)
            mark = orca.mark()
            app = subprocess.Popen([os.path.join(bundle, "Contents", "MacOS", "LoginNotice"), "--preview"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (app.poll() is None and app.kill(), app.wait()))
            alert = x.wait_for_window_of(app)
            wait_for(lambda: orca.spoken_since(mark, "notification " + texts["message"]),
                     "Orca to speak the notice as it appears")
            wait_for(lambda: orca.spoken_since(mark, texts["explanation"]), "Orca to speak the explanation")
            self.assertEqual(x.active_window(), other, "the notice took the focus")
            # Its window, as assistive technologies list it.
            window = atspi.wait_for_one(atspi.application(app.pid), "the notice's window", role="alert")
            self.assertEqual(window.name, texts["message"])
            self.assertEqual(atspi.find(window, role="push button")[0].description,
                             texts["message"] + "\n" + texts["explanation"])
            mark = orca.mark()
            x.key("alt+Tab")
            wait_for(lambda: x.active_window() == alert, "Alt+Tab to bring the notice to the front")
            # The focus lands on the button, not on the scrolled explanation,
            # and the button's description gives both texts once, however
            # Orca's handling of the window's activation and of the key
            # falls out (it speaks the alert's own name first only when it
            # takes the window's activation as new).
            try:
                wait_for(lambda: orca.spoken_since(mark, "OK push button"), "Orca to speak the OK button on Alt+Tab")
                wait_for(lambda: orca.spoken_since(mark, texts["explanation"]),
                         "Orca to speak the explanation on Alt+Tab")
            except Exception as failure:
                raise AssertionError("%s; it said %s" % (failure, orca.speech(mark))) from None
            spoken = orca.speech(mark)
            self.assertIn(texts["message"], orca.spoken_since(mark, texts["explanation"]), spoken)
            self.assertEqual(sum(u.count(texts["explanation"]) for u in spoken), 1, spoken)
            self.assertFalse(orca.spoken_since(mark, "scroll pane"), spoken)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
