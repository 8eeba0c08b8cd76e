"""What the Python tests share, imported as the package `support`: CMake puts
tests/ on PYTHONPATH for every Python test (run one by hand with
PYTHONPATH=tests). Nothing here reads a test's command line; whatever a
helper runs against (the loginitems command, a bundle) is passed to it.

    xsession       a private X display (Xvfb, optionally openbox) and the
                   window helpers; also a command that runs a program in one
    waylandsession a private headless Wayland compositor (sway or mutter)
    sandbox        temporary XDG folders holding the login-item lists, and
                   the loginitems command run over them
    command        a test case per command line, with the exact output checked
    notice         the texts of a LoginNotice bundle
"""
