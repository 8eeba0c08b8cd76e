"""A login-item list for the Login Items window's benchmarks: a mix the
planner decides for real (bundles with a name and an icon, desktop entries,
one in four with a TryExec not installed, scripts, a file that is not
executable, missing paths and one program listed again and again), written
into temporary XDG folders."""
import os
import plistlib
import struct
import zlib


def png(size=32):
    """A plain square PNG, as a bundle's icon."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\x30\x60\xc0\xff" * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def items(root, count):
    out = []
    for i in range(count):
        kind = i % 5
        if kind == 0:
            bundle = os.path.join(root, f"App{i:03d}.app")
            os.makedirs(os.path.join(bundle, "Contents", "MacOS"))
            os.makedirs(os.path.join(bundle, "Contents", "Resources"))
            with open(os.path.join(bundle, "Contents", "Info.plist"), "wb") as f:
                plistlib.dump({"CFBundleExecutable": "app", "CFBundleName": f"Application {i}",
                               "CFBundleIconFile": "icon.png", "CFBundleIdentifier": f"org.example.app{i}"}, f)
            with open(os.path.join(bundle, "Contents", "Resources", "icon.png"), "wb") as f:
                f.write(png())
            program = os.path.join(bundle, "Contents", "MacOS", "app")
            with open(program, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(program, 0o755)
            out.append(bundle)
        elif kind == 1:
            entry = os.path.join(root, f"entry{i:03d}.desktop")
            tryexec = "TryExec=/nonexistent/tool\n" if i % 4 == 1 else ""
            with open(entry, "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName=Entry {i}\nIcon=utilities-terminal\n"
                        f"Exec=/bin/true\n{tryexec}")
            out.append(entry)
        elif kind == 2:
            script = os.path.join(root, f"script{i:03d}")
            with open(script, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(script, 0o755 if i % 10 != 2 else 0o644)
            out.append(script)
        elif kind == 3:
            out.append(os.path.join(root, f"missing{i:03d}.app"))
        else:
            out.append("/usr/bin/env")  # listed again and again: an earlier listing starts it
    return out



def write_folders(root, count):
    """XDG folders under root holding a list of count items; the
    environment that points a program at them."""
    home, etc, work = (os.path.join(root, name) for name in ("home", "etc", "work"))
    for folder in (home, etc, work):
        os.makedirs(folder)
    os.makedirs(os.path.join(home, "preferences"))
    with open(os.path.join(home, "preferences", "loginwindow.plist"), "wb") as f:
        plistlib.dump({"AutoLaunchedApplicationDictionary": [{"Hide": i % 3 == 0, "Path": p}
                                                              for i, p in enumerate(items(work, count))]}, f)
    # As an install lays it out: the launcher's entry, without which no
    # login item starts.
    os.makedirs(os.path.join(etc, "autostart"))
    with open(os.path.join(etc, "autostart", "loginitems-launch.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Login Items\nExec=/bin/true launch\nNoDisplay=true\n")
    return {"XDG_CONFIG_HOME": home, "XDG_CONFIG_DIRS": etc, "LOGINITEMS_WINDOW_ALLOW_ROOT": "1"}
