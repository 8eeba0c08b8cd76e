#!/usr/bin/env python3
"""What cmake --install lays out, into a DESTDIR, for the prefix /usr (the
autostart entry then goes to /etc) and another one: the whole bundle in the
configured library folder, the command link reaching its executable through
a relative path (so the tree can move as a whole), the man pages, the
completion, the autostart entry and the polkit action naming the installed
command.

    test_install_layout.py --build BUILD --libdir LIBDIR --sysconfdir SYSCONFDIR
                           [unittest args]

LIBDIR and SYSCONFDIR are the build's configured CMAKE_INSTALL_LIBDIR and
CMAKE_INSTALL_SYSCONFDIR: relative to the prefix, or absolute.
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD = LIBDIR = SYSCONFDIR = None
POLICY_DTD = "/usr/share/polkit-1/policyconfig-1.dtd"
ACTION = "org.loginnotice.loginitems.all-users"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


class Case:
    def __init__(self, name, prefix, libdir, sysconfdir):
        # libdir and sysconfdir: where the bundle's folder and etc/ must land
        self.name, self.prefix, self.libdir, self.sysconfdir = name, prefix, libdir, sysconfdir

    def __repr__(self):
        return self.name


def under_prefix(prefix, folder):
    return folder if os.path.isabs(folder) else prefix + "/" + folder


def cases():
    opt = "/opt/login notice"
    return [
        Case("prefix_usr", "/usr", under_prefix("/usr", LIBDIR),
             SYSCONFDIR if os.path.isabs(SYSCONFDIR) else "/" + SYSCONFDIR),
        Case("prefix_opt", opt, under_prefix(opt, LIBDIR), under_prefix(opt, SYSCONFDIR)),
    ]


def files_under(folder):
    found = {}
    for parent, dirs, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            found[os.path.relpath(path, folder)] = os.lstat(path)
    return found


class InstallLayout(unittest.TestCase):
    def install(self, prefix):
        destdir = tempfile.mkdtemp(prefix="loginnotice-install-")
        self.addCleanup(shutil.rmtree, destdir, True)
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                                env=dict(os.environ, DESTDIR=destdir), capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return destdir

    def test_layout_for_each_prefix(self):
        built_bundle = files_under(os.path.join(BUILD, "LoginNotice.app"))
        for case in cases():
            with self.subTest(case=case):
                root = self.install(case.prefix)
                under = lambda path: root + path  # noqa: E731
                bundle = under(case.libdir + "/loginnotice/LoginNotice.app")
                executable = os.path.join(bundle, "Contents", "MacOS", "LoginNotice")

                # The whole bundle as built, no more, the program executable by all.
                self.assertEqual(sorted(files_under(bundle)), sorted(built_bundle))
                self.assertEqual(stat.S_IMODE(os.stat(executable).st_mode), 0o755)

                link = under(case.prefix + "/bin/loginnotice")
                self.assertTrue(os.path.islink(link))
                self.assertFalse(os.path.isabs(os.readlink(link)), os.readlink(link))
                self.assertEqual(os.path.realpath(link), os.path.realpath(executable))

                for path in ["/bin/loginitems", "/share/man/man1/loginitems.1", "/share/man/man1/loginnotice.1",
                             "/bin/loginnotice-new", "/share/man/man1/loginnotice-new.1",
                             "/share/bash-completion/completions/loginitems",
                             "/bin/loginitems-window", "/share/man/man1/loginitems-window.1",
                             "/share/applications/loginitems-window.desktop",
                             "/share/locale/de/LC_MESSAGES/loginitems-window.mo",
                             "/share/locale/fr/LC_MESSAGES/loginitems-window.mo"]:
                    self.assertTrue(os.path.isfile(under(case.prefix + path)), path)
                self.assertTrue(os.path.isfile(under(case.sysconfdir + "/xdg/autostart/loginitems-launch.desktop")))

    def test_polkit_action_names_the_installed_command(self):
        # A prefix with the characters XML escapes must still name the command.
        for prefix in ["/usr", "/opt/login notice", "/opt/a&b <c>"]:
            with self.subTest(prefix=prefix):
                root = self.install(prefix)
                policy = root + prefix + "/share/polkit-1/actions/org.loginnotice.loginitems.policy"
                result = subprocess.run(["xmllint", "--noout", "--dtdvalid", POLICY_DTD, policy],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                actions = ElementTree.parse(policy).getroot().findall("action")
                self.assertEqual([action.get("id") for action in actions], [ACTION])
                action = actions[0]
                annotations = {a.get("key"): a.text for a in action.findall("annotate")}
                self.assertEqual(annotations, {"org.freedesktop.policykit.exec.path": prefix + "/bin/loginitems"})
                self.assertTrue(os.path.isfile(root + annotations["org.freedesktop.policykit.exec.path"]))
                # An administrator's password, remembered for a while.
                self.assertEqual({d.tag: d.text for d in action.find("defaults")},
                                 {kind: "auth_admin_keep" for kind in ("allow_any", "allow_inactive", "allow_active")})
                for tag in ("description", "message"):
                    self.assertEqual(sorted(str(e.get(XML_LANG)) for e in action.findall(tag)), ["None", "de", "fr"])


def main():
    global BUILD, LIBDIR, SYSCONFDIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--libdir", required=True)
    parser.add_argument("--sysconfdir", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    LIBDIR, SYSCONFDIR = args.libdir.rstrip("/"), args.sysconfdir.rstrip("/")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
