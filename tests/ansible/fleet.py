"""Three hosts on this machine for playbooks to run against.

`localhost` is the controller itself; `host2` and `host3` are sshd
servers on 127.0.0.2 and 127.0.0.3. Each host lives in a mount namespace
of its own (unshare -m) with its own /etc, a copy of the machine's: its
own /etc/machine-id and /etc/xdg, so its own all-users list, and its own
users (/etc/passwd, /etc/group, /etc/shadow holding the machine's system
accounts and three users of its own, whose homes are its own); and its
own /usr/local, where the build is installed
(cmake --install), so the playbooks find the commands as on an installed
machine. Nothing outside the loopback range is ever addressed, and
nothing of the real machine is changed but /run/sshd, which sshd needs.
"""

import json
import re
import os
import secrets
import shutil
import socket
import subprocess
import tempfile
import time

USERS = [("lnt1", 42001), ("lnt2", 42002), ("lnt3", 42003)]
SSH_HOSTS = [("host2", "127.0.0.2"), ("host3", "127.0.0.3")]
HOSTS = ["localhost"] + [name for name, _ in SSH_HOSTS]


def free_port(address):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def wait_for_port(address, port, process, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("sshd on %s ended with status %d" % (address, process.returncode))
        try:
            with socket.create_connection((address, port), timeout=1):
                return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("sshd on %s:%d does not answer" % (address, port))


def system_accounts(path, keep_field):
    """The lines of an account file without the machine's own login users."""
    kept = []
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split(":")
            if len(fields) > 2 and keep_field(fields):
                kept.append(line.rstrip("\n"))
    return kept


class Fleet:
    """The hosts, made by start() and taken down by stop().

    build: the build tree to install; collection: the collection's folder.
    """

    def __init__(self, build, collection):
        self.build = build
        self.collection = collection
        self.root = None
        self.sshds = []

    def host(self, name):
        return os.path.join(self.root, "hosts", name)

    def binds(self, name):
        """Shell words that give a host its own files, in its namespace."""
        h = self.host(name)
        # Folders only: a mount on a file goes when the file is replaced
        # (as useradd replaces /etc/passwd), a folder stays.
        pairs = [("etc", "/etc"), ("usr-local", "/usr/local"), ("homes", os.path.join(self.root, "homes"))]
        return " && ".join("mount --bind %s %s" % (os.path.join(h, mine), real) for mine, real in pairs)

    def start(self):
        self.root = tempfile.mkdtemp(prefix="loginnotice-fleet-")
        os.chmod(self.root, 0o755)  # the users reach their homes through it
        os.mkdir(os.path.join(self.root, "homes"))
        stage = os.path.join(self.root, "stage")
        subprocess.run(["cmake", "--install", self.build, "--prefix", "/usr/local"],
                       env=dict(os.environ, DESTDIR=stage), check=True, stdout=subprocess.DEVNULL)
        for name in HOSTS:
            self.make_host(name, os.path.join(stage, "usr", "local"))
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                        os.path.join(self.root, "id_ed25519")], check=True)
        shutil.copy(os.path.join(self.root, "id_ed25519.pub"), os.path.join(self.root, "authorized_keys"))
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        inventory = {"desktops": {"hosts": {"localhost": {"ansible_connection": "local"}}},
                     "all": {"vars": {"ansible_python_interpreter": "/usr/bin/python3",
                                      "ansible_become_method": "su"}}}
        for name, address in SSH_HOSTS:
            port = self.start_sshd(name, address)
            inventory["desktops"]["hosts"][name] = {
                "ansible_host": address, "ansible_port": port, "ansible_user": "root",
                "ansible_ssh_private_key_file": os.path.join(self.root, "id_ed25519"),
                "ansible_ssh_common_args": "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"}
        with open(os.path.join(self.root, "inventory.json"), "w") as f:
            json.dump(inventory, f)
        # The collection as a user gets it: built, then installed.
        subprocess.run(["ansible-galaxy", "collection", "build", "--output-path", self.root, self.collection],
                       check=True, stdout=subprocess.DEVNULL)
        tarball = [n for n in os.listdir(self.root) if n.endswith(".tar.gz")]
        subprocess.run(["ansible-galaxy", "collection", "install", "-p", os.path.join(self.root, "collections"),
                        os.path.join(self.root, tarball[0])], env=self.environment(), check=True,
                       stdout=subprocess.DEVNULL)

    def make_host(self, name, installed):
        h = self.host(name)
        os.makedirs(h)
        etc = os.path.join(h, "etc")
        # Other tests add users meanwhile, and useradd's lock and backup
        # files come and go under /etc: a copy that met one going is made again.
        for attempt in range(5):
            copied = subprocess.run(["cp", "-a", "/etc", etc], stderr=subprocess.PIPE, text=True)
            if copied.returncode == 0:
                break
            shutil.rmtree(etc, ignore_errors=True)
        else:
            raise RuntimeError("cannot copy /etc: " + copied.stderr)
        # Its own all-users list: an empty /etc/xdg, and its own machine id.
        shutil.rmtree(os.path.join(etc, "xdg"))
        os.mkdir(os.path.join(etc, "xdg"), 0o755)
        with open(os.path.join(etc, "machine-id"), "w") as f:
            f.write(secrets.token_hex(16) + "\n")
        shutil.copytree(installed, os.path.join(h, "usr-local"), symlinks=True)
        # Where a notice is made: only root can change it, as the maker asks.
        os.makedirs(os.path.join(h, "usr-local", "share", "loginnotice"), mode=0o755, exist_ok=True)
        login_users = lambda f: not (1000 <= int(f[2]) <= 60000) if f[2].isdigit() else True
        passwd = system_accounts(os.path.join(etc, "passwd"), login_users)
        group = system_accounts(os.path.join(etc, "group"), login_users)
        known = set(line.split(":")[0] for line in passwd)
        shadow = []
        for line in system_accounts(os.path.join(etc, "shadow"), lambda f: f[0] in known):
            fields = line.split(":")
            if fields[0] == "root":
                fields[1] = "*"  # not locked: sshd takes root's key only then
            shadow.append(":".join(fields))
        # root's commands over ssh run in a plain shell: the machine's own
        # start-up files for root's bash are no part of a host.
        passwd = [re.sub(r"^(root:.*:)[^:]*$", r"\1/bin/sh", line) for line in passwd]
        homes = os.path.join(h, "homes")
        os.mkdir(homes)
        for user, uid in USERS:
            passwd.append("%s:x:%d:%d::%s:/bin/bash" % (user, uid, uid, os.path.join(self.root, "homes", user)))
            group.append("%s:x:%d:" % (user, uid))
            shadow.append("%s:!:20000:0:99999:7:::" % user)
            os.mkdir(os.path.join(homes, user), 0o700)
            os.chown(os.path.join(homes, user), uid, uid)
        for file, lines in (("passwd", passwd), ("group", group), ("shadow", shadow)):
            with open(os.path.join(etc, file), "w") as f:
                f.write("\n".join(lines) + "\n")

    def start_sshd(self, name, address):
        h = self.host(name)
        key = os.path.join(h, "ssh_host_ed25519_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
        port = free_port(address)
        config = os.path.join(h, "sshd_config")
        with open(config, "w") as f:
            f.write("\n".join([
                "ListenAddress %s:%d" % (address, port),
                "HostKey %s" % key,
                "PidFile %s" % os.path.join(h, "sshd.pid"),
                "AuthorizedKeysFile %s" % os.path.join(self.root, "authorized_keys"),
                "PermitRootLogin prohibit-password",
                "PasswordAuthentication no",
                "KbdInteractiveAuthentication no",
                "UsePAM no",
                "StrictModes no",
                "Subsystem sftp internal-sftp",
                ""]))
        # Ended with the test, however the test ends.
        with open(os.path.join(h, "sshd.log"), "w") as log:
            process = subprocess.Popen(
                ["setpriv", "--pdeathsig", "TERM", "unshare", "-m", "--propagation", "private", "sh", "-c",
                 self.binds(name) + " && exec /usr/sbin/sshd -D -e -f " + config],
                stdout=subprocess.DEVNULL, stderr=log)
        self.sshds.append(process)
        wait_for_port(address, port, process)
        return port

    def stop(self):
        for process in self.sshds:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)

    def environment(self):
        return dict(os.environ,
                    ANSIBLE_COLLECTIONS_PATH=os.path.join(self.root, "collections"),
                    ANSIBLE_INVENTORY=os.path.join(self.root, "inventory.json"),
                    ANSIBLE_LOCAL_TEMP=os.path.join(self.root, "ansible-local"),
                    ANSIBLE_SSH_CONTROL_PATH_DIR=os.path.join(self.root, "cp"),
                    ANSIBLE_HOST_KEY_CHECKING="False",
                    ANSIBLE_CALLBACK_PLUGINS=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                          "callback_plugins"),
                    ANSIBLE_STDOUT_CALLBACK="report_json",
                    ANSIBLE_NOCOLOR="1",
                    ANSIBLE_RETRY_FILES_ENABLED="False",
                    ANSIBLE_PIPELINING="True",
                    # The playbooks use no facts of the hosts: gathering
                    # them would only take a second a play.
                    ANSIBLE_GATHERING="explicit",
                    # No ssh connection outlives its command: nothing is
                    # left running when the hosts go.
                    ANSIBLE_SSH_ARGS="-o ControlMaster=no")

    def ansible(self, words):
        """Runs an Ansible command as localhost: in localhost's namespace."""
        command = "%s && exec \"$@\"" % self.binds("localhost")
        return subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", command, "sh"] + words,
                              env=self.environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=600)

    def playbook(self, playbook, *options):
        """Runs a playbook; its JSON report, or an error with its output."""
        run = self.ansible(["ansible-playbook", playbook] + list(options))
        try:
            report = json.loads(run.stdout)
        except ValueError:
            raise AssertionError("%s: status %d, no JSON report:\n%s\n%s" %
                                 (playbook, run.returncode, run.stdout, run.stderr))
        return run.returncode, report

    # What each host's files say, read from outside the hosts.

    def all_users_list(self, name):
        etc = os.path.join(self.host(name), "etc")
        with open(os.path.join(etc, "machine-id")) as f:
            machine = f.read().strip()
        return os.path.join(etc, "xdg", "preferences", "ByHost", "loginwindow.%s.plist" % machine)

    def user_list(self, name, user):
        return os.path.join(self.host(name), "homes", user, ".config", "preferences", "loginwindow.plist")
