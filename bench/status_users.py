#!/usr/bin/env python3
"""`loginitems --all-users status` over 1,000 users with their lists,
against the loop of dry runs the administrator's walkthrough used to give
(`loginitems launch --dry-run` run as each user, its output searched for the
notice's path).

    status_users.py BUILD_DIR [USERS]

Needs root: it makes USERS users (1,000 unless given) with useradd, named
lnb<random><n>, their homes in a temporary folder, and removes them with
userdel at the end, also after a failure. A third of them have confirmed the
notice, a third have it delivered and not confirmed, a third have not logged
in since. The all-users list lies in a temporary XDG_CONFIG_DIRS folder; the notice is a copy of
BUILD_DIR/LoginNotice.app, or of NOTICE_BUNDLE when set.

status runs ROUNDS times (5 unless set); the loop runs as the page wrote it,
with `runuser -u USER --` for `sudo -u USER -H` (sudo is not installed
here, and would keep XDG_CONFIG_DIRS only with more options), over
LOOP_USERS users (100 unless set; 0 for all), and its time is scaled to all
of them. Prints a Markdown table: the median of status, the loop's time for
all users and their ratio."""
import datetime
import json
import os
import plistlib
import secrets
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
rounds = int(os.environ.get("ROUNDS", "5"))
loop_users = int(os.environ.get("LOOP_USERS", "100")) or count
loginitems = os.path.join(build, "tools", "loginitems")
bundle = os.environ.get("NOTICE_BUNDLE", os.path.join(build, "LoginNotice.app"))
if os.geteuid() != 0:
    sys.exit("status_users.py: needs root, to make users and to run status")

root = tempfile.mkdtemp(prefix="status-bench-")
os.chmod(root, 0o755)
etc, homes, admin = (os.path.join(root, name) for name in ("etc", "homes", "admin"))
for folder in (etc, homes, admin):
    os.mkdir(folder)
notice = os.path.join(root, "Maintenance.app")
shutil.copytree(bundle, notice)
env = dict(os.environ, XDG_CONFIG_DIRS=etc, HOME=admin, LC_ALL="C.UTF-8")
env.pop("XDG_CONFIG_HOME", None)
tag = "lnb" + secrets.token_hex(2)
made = []


def admin_command(*args):
    return subprocess.run([loginitems, "--all-users"] + list(args), env=env, check=True, capture_output=True,
                          text=True)


def write_list(home, uid, gid, entries, record):
    folder = os.path.join(home, ".config", "preferences")
    os.makedirs(folder, mode=0o700)
    path = os.path.join(folder, "loginwindow.plist")
    with open(path, "wb") as f:
        plistlib.dump({"AutoLaunchedApplicationDictionary": entries, "DeliveredLoginItems": record}, f)
    for name in (os.path.join(home, ".config"), folder, path):
        os.chown(name, uid, gid)


try:
    admin_command("add", "--each-user", notice)
    delivery = json.loads(admin_command("list", "--json").stdout)[0]["DeliveryID"]
    started = time.monotonic()
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    for n in range(count):
        name = "%s%04d" % (tag, n)
        home = os.path.join(homes, name)
        subprocess.run(["useradd", "--no-create-home", "--home-dir", home, "--shell", "/bin/sh", "--no-user-group",
                        "--gid", "users", name], check=True, capture_output=True)
        made.append(name)
        fields = subprocess.run(["getent", "passwd", name], check=True, capture_output=True,
                                text=True).stdout.split(":")
        uid, gid = int(fields[2]), int(fields[3])
        os.mkdir(home, 0o700)
        os.chown(home, uid, gid)
        mine = [{"Hide": False, "Path": "/usr/bin/mine-%d" % n}]
        record = {"DeliveryID": delivery, "Path": notice, "Delivered": now}
        if n % 3 == 0:
            write_list(home, uid, gid, mine, [dict(record, Confirmed=now)])
        elif n % 3 == 1:
            write_list(home, uid, gid, mine + [{"Hide": False, "Path": notice, "DeliveryID": delivery}], [record])
    print("made %d users in %.1f s" % (count, time.monotonic() - started), file=sys.stderr)

    times = []
    for _ in range(rounds):
        start = time.monotonic()
        out = admin_command("status", "--json", notice).stdout
        times.append(time.monotonic() - start)
    users = [u for u in json.loads(out)["deliveries"][0]["users"] if u["name"].startswith(tag)]
    states = {state: sum(1 for u in users if u["state"] == state) for state in ("confirmed", "delivered",
                                                                                 "not delivered")}
    assert len(users) == count and states == {"confirmed": (count + 2) // 3, "delivered": (count + 1) // 3,
                                              "not delivered": count // 3}, states

    loop = """
    getent passwd | while IFS=: read -r user _ uid _ _ home _; do
        case $user in %s*) ;; *) continue ;; esac
        [ "${user#%s}" -lt %d ] || continue
        if runuser -u "$user" -- loginitems launch --dry-run 2>/dev/null </dev/null |
            grep -qF %s; then
            echo "$user"
        fi
    done
    """ % (tag, tag, loop_users, notice)
    start = time.monotonic()
    found = subprocess.run(["bash", "-c", loop], env=dict(env, PATH=os.path.dirname(loginitems) + ":" +
                                                                   os.environ["PATH"]),
                           check=True, capture_output=True, text=True).stdout.split()
    looped = (time.monotonic() - start) * count / loop_users
    # The loop finds those still to see it: delivered or not delivered.
    assert len(found) == sum(1 for n in range(loop_users) if n % 3 != 0), len(found)

    median = statistics.median(times)
    print("| %d users | status (s, median of %d) | the loop of dry runs (s, %s) | ratio |"
          % (count, rounds, "all users" if loop_users == count else "%d users, scaled" % loop_users))
    print("|---|---:|---:|---:|")
    print("| | %.3f (%.3f to %.3f) | %.1f | %.0f× |" % (median, min(times), max(times), looped, looped / median))
finally:
    for name in made:
        subprocess.run(["userdel", name], capture_output=True)
    shutil.rmtree(root, ignore_errors=True)
