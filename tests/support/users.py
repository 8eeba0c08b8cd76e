"""Real users for a test: made with useradd, their homes in a folder the
test gives, removed with userdel when the test closes them. Their names
start with "lnt" and a random part, so that tests running at once and the
machine's own users are told apart.

    users = RealUsers(folder); alice = users.add("alice"); ...; users.close()
"""
import os
import secrets
import subprocess
from collections import namedtuple

User = namedtuple("User", "name uid gid home")


class RealUsers:
    def __init__(self, folder):
        self.folder = folder
        self.tag = "lnt" + secrets.token_hex(3)
        self.made = []

    def add(self, short):
        """A user with a login shell and a home of its own."""
        name = self.tag + short
        home = os.path.join(self.folder, name)
        subprocess.run(["useradd", "--create-home", "--home-dir", home, "--shell", "/bin/sh", "--user-group",
                        "--key", "UMASK=077", name], check=True, capture_output=True)
        self.made.append(name)
        entry = subprocess.run(["getent", "passwd", name], check=True, capture_output=True, text=True).stdout
        fields = entry.rstrip("\n").split(":")
        return User(name, int(fields[2]), int(fields[3]), fields[5])

    def close(self):
        for name in self.made:
            subprocess.run(["userdel", name], capture_output=True)
        self.made = []
