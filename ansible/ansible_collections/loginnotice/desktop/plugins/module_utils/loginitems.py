# -*- coding: utf-8 -*-
# Copyright (c) 2026 the LoginNotice maintainers
# MIT License (see LICENSE in the repository)

"""The loginitems command as the modules run it.

Every decision about paths, entries and deliveries is the command's own:
the modules read the list as ``list --json`` gives it, run the command,
and read it again. A check run first asks the command for a dry run of its
first change on the list itself (``--dry-run``: every check of the real
run, nothing written), so it fails where the real run would; it then runs
the same commands on a copy of the list in a private folder, placed where
the command says (``loginitems file``), for the result and the diff.
"""

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

import json
import os
import shutil
import tempfile

# The report and its messages show stored text as UTF-8 in a UTF-8
# locale only; in the C locale every byte past ASCII would be escaped.
COMMAND_ENVIRONMENT = {'LC_ALL': 'C.UTF-8'}


def command_failure(module, args, rc, out, err):
    """Fails the task with the command's own message."""
    message = (err or out or '').strip() or 'exit status %d' % rc
    module.fail_json(msg=message, cmd=args, rc=rc, stdout=out, stderr=err)


# The commands that change a list: a check run has the command try the
# first of them on the list itself with --dry-run.
EDITS = ('add', 'remove', 'remove-path', 'hide', 'unhide', 'disable', 'enable', 'withdraw', 'redeliver')
WARNING = 'loginitems: warning: '


class LoginItems(object):
    """One login-item list (yours or every user's) through the command.

    environ overrides the command's environment: a check run points it at
    a copy of the list. checked_by is the real list's LoginItems in a check
    run: the first change is tried on it as a dry run before the copy gets
    it. warnings gathers the warnings the command printed on success.
    """

    def __init__(self, module, executable, all_users, environ=None, checked_by=None, warnings=None):
        self.module = module
        self.executable = executable
        self.all_users = all_users
        self.environ = dict(COMMAND_ENVIRONMENT)
        self.environ.update(environ or {})
        self.checked_by = checked_by
        self.warnings = warnings if warnings is not None else []

    def command(self, *words):
        args = [self.executable]
        if self.all_users:
            args.append('--all-users')
        args.extend(words)
        return args

    def run(self, *words):
        """Runs one command; a failure fails the task with its message."""
        if self.checked_by is not None and words and words[0] in EDITS:
            self.checked_by.run(words[0], '--dry-run', *words[1:])
            self.checked_by = None
        args = self.command(*words)
        rc, out, err = self.module.run_command(args, environ_update=self.environ)
        if rc != 0:
            command_failure(self.module, args, rc, out, err)
        for line in err.splitlines():
            if line.startswith(WARNING) and line[len(WARNING):] not in self.warnings:
                self.warnings.append(line[len(WARNING):])
        return out, err

    def entries(self):
        out, dummy = self.run('list', '--json')
        try:
            entries = json.loads(out)
        except ValueError as e:
            self.module.fail_json(msg='cannot read the output of %s: %s' % (' '.join(self.command('list', '--json')), e))
        return entries

    def report(self):
        """The list as `loginitems list` shows it, for a diff."""
        out, dummy = self.run('list')
        return out

    def file(self):
        """Where the command keeps the list, as it says itself."""
        out, dummy = self.run('file')
        return out.rstrip('\n')


class ScratchList(object):
    """A private copy of a list for a check run: ``with ScratchList(...) as environ``.

    environ points the command at the copy (XDG_CONFIG_HOME for yours,
    XDG_CONFIG_DIRS for every user's); the copy goes where the command
    places the list under it. The folder is made by the module's own user,
    mode 0700, so the command's rule that nobody else may change the list's
    folders holds for it; whether the real list passes that rule is the
    dry run's to say, never the copy's.
    """

    def __init__(self, module, executable, all_users, copy=True):
        self.module = module
        self.executable = executable
        self.all_users = all_users
        self.copy = copy
        self.folder = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix='loginnotice-check-')
        environ = {'XDG_CONFIG_DIRS' if self.all_users else 'XDG_CONFIG_HOME': self.folder}
        if self.all_users:
            # The copy of every user's list must not be read for your own.
            environ['XDG_CONFIG_HOME'] = os.path.join(self.folder, 'own')
        if not self.copy:
            return environ
        source = LoginItems(self.module, self.executable, self.all_users).file()
        if os.path.lexists(source):
            target = LoginItems(self.module, self.executable, self.all_users, environ).file()
            if not target.startswith(self.folder + '/'):
                self.module.fail_json(msg='cannot make a copy of %s for a check run: the command keeps it '
                                          'in %s' % (source, target))
            os.makedirs(os.path.dirname(target), 0o755)
            try:
                # Copied as a file, never through a link, with its bytes
                # only.
                with open(source, 'rb') as f:
                    data = f.read()
            except (IOError, OSError) as e:
                self.module.fail_json(msg='cannot read %s for a check run: %s' % (source, e))
            with open(target, 'wb') as f:
                f.write(data)
        return environ

    def __exit__(self, *exc):
        shutil.rmtree(self.folder, ignore_errors=True)
        return False


def stored_forms(module, executable, paths):
    """The form the command stores each path in, by the path given.

    Asked of the command itself: each path is added to an empty list of
    your own in a private folder and read back.
    """
    forms = {}
    for path in paths:
        with ScratchList(module, executable, False, copy=False) as environ:
            scratch = LoginItems(module, executable, False, environ)
            scratch.run('add', path)
            entries = scratch.entries()
        forms[path] = entries[0]['path'] if entries else path
    return forms


def find_executable(module, name):
    """The command the module runs: its `executable` option, or NAME on PATH."""
    given = module.params.get('executable')
    if given:
        if not os.path.isfile(given) or not os.access(given, os.X_OK):
            module.fail_json(msg='executable %s is not a program that can be run' % given)
        return given
    return module.get_bin_path(name, required=True, opt_dirs=['/usr/local/bin', '/usr/bin'])
