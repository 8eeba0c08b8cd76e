"""The LoginNotice bundle as the end-to-end tests read it."""
import os
import plistlib


def bundle_identifier(bundle):
    """The bundle's CFBundleIdentifier: its application id."""
    with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
        return plistlib.load(f)["CFBundleIdentifier"]


def read_texts(bundle, language):
    """message and explanation from the bundle's own strings file (simple
    UTF-8 "key" = "value"; lines, as shipped)."""
    path = os.path.join(bundle, "Contents", "Resources", language + ".lproj", "Localizable.strings")
    texts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith('"') and line.endswith('";'):
                key, _, value = line[1:-2].partition('" = "')
                texts[key] = value
    return texts


def write_texts(bundle, language, texts):
    """Replaces the bundle's strings file for language (a link, in a copy
    of the built bundle, is replaced by a file of its own)."""
    path = os.path.join(bundle, "Contents", "Resources", language + ".lproj", "Localizable.strings")
    os.remove(path)
    with open(path, "w", encoding="utf-8") as f:
        for key, value in texts.items():
            f.write('"%s" = "%s";\n' % (key, value.replace("\\", "\\\\").replace('"', '\\"')))


def alert_windows(x):
    """The notice's visible windows on x (an XSession)."""
    out = x.run("xdotool", "search", "--onlyvisible", "--classname", "^LoginNotice$", check=False)
    return [int(window) for window in out.split()]


def processes_running_from(prefix):
    """The pids of the processes whose program lies under prefix."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/exe" % pid).startswith(prefix + "/"):
                found.append(int(pid))
        except OSError:
            pass
    return found
