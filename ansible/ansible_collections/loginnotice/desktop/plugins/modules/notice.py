#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 the LoginNotice maintainers
# MIT License (see LICENSE in the repository)

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: notice
short_description: Make or replace a one-time notice bundle
version_added: 0.1.0
description:
  - Makes the notice bundle C(dest) from its texts per language with
    C(loginnotice-new), or replaces the one there with C(loginnotice-new
    --replace), which swaps the new bundle in at once and keeps the path, so
    users who confirmed the notice do not see it again.
  - The module first makes the notice the task describes in a private
    folder and compares it, file by file, with C(dest); the same notice is
    C(changed=false) and C(dest) is not touched.
  - The maker's checks are the module's own (text sizes, the folders
    C(dest) is in); a refusal fails the task with the maker's message. In
    check mode a change is tried with C(loginnotice-new --dry-run), which
    checks C(dest)'s folder and place as making it would and makes nothing.
author: LoginNotice maintainers (!UNKNOWN)
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: full
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check mode), when in diff mode.
    support: full
    details: The bundle's text files (its texts per language and its
      Info.plist) before and after.
options:
  dest:
    description:
      - The notice bundle, a path ending in C(.app). Its folder, and every
        folder above it, must be owned by root or the user the task runs as
        and writable by nobody else, such as C(/usr/local/share/loginnotice).
    type: path
    required: true
  texts:
    description:
      - The texts by language code (C(en), C(de), C(pt_BR)), each with a
        C(message) (the alert's title, up to 1 KiB) and an C(explanation)
        (the text under it, up to 16 KiB).
      - The first language is the bundle's development region, shown to
        users whose language is not listed.
    type: dict
    required: true
  identifier:
    description:
      - The bundle identifier. By default the one of the notice at C(dest),
        or for a new notice C(org.loginnotice.notice.NAME).
    type: str
  name:
    description:
      - The bundle's name. By default the one of the notice at C(dest), or
        for a new notice C(dest)'s name without C(.app).
    type: str
  executable:
    description:
      - The C(loginnotice-new) command to run; by default the one on C(PATH).
      - Meant for tests of a build that is not installed, with the
        environment variable C(LOGINNOTICE_PROGRAM) naming the notice program
        the bundle links to.
    type: path
seealso:
  - module: loginnotice.desktop.login_item
'''

EXAMPLES = r'''
- name: The maintenance notice in English and German
  loginnotice.desktop.notice:
    dest: /usr/local/share/loginnotice/Maintenance.app
    texts:
      en:
        message: Maintenance on Friday
        explanation: This computer is off from 18:00.
      de:
        message: Wartung am Freitag
        explanation: Dieser Rechner ist ab 18 Uhr aus.
  become: true
'''

RETURN = r'''
dest:
  description: The notice bundle.
  returned: success
  type: str
  sample: /usr/local/share/loginnotice/Maintenance.app
replaced:
  description: Whether a notice at C(dest) was replaced (or, in check mode,
    would be).
  returned: success
  type: bool
'''

import os
import plistlib
import shutil
import stat
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_native
from ansible_collections.loginnotice.desktop.plugins.module_utils.loginitems import (
    COMMAND_ENVIRONMENT, command_failure, find_executable)


def text_arguments(module):
    """The maker's words for the texts, in the order given."""
    words = []
    texts = module.params['texts']
    if not texts:
        module.fail_json(msg='texts is empty: give the message and explanation of one language or more')
    for language, pair in texts.items():
        if not isinstance(pair, dict):
            module.fail_json(msg='texts.%s must hold message and explanation' % language)
        unknown = sorted(set(pair) - set(['message', 'explanation']))
        if unknown:
            module.fail_json(msg='texts.%s: unknown %s (a language holds message and explanation)'
                                 % (language, ', '.join(unknown)))
        for key in ('message', 'explanation'):
            if not isinstance(pair.get(key), str):
                module.fail_json(msg='texts.%s.%s is missing or not text' % (language, key))
        words += ['--language', language, '--message', pair['message'], '--explanation', pair['explanation']]
    return words


def bundle_names(dest):
    """The identifier and name of the notice at dest, where it has them."""
    try:
        with open(os.path.join(dest, 'Contents', 'Info.plist'), 'rb') as f:
            info = plistlib.load(f)
    except Exception:
        return None, None
    if not isinstance(info, dict):
        return None, None
    return info.get('CFBundleIdentifier'), info.get('CFBundleName')


def tree(root):
    """What a bundle is made of: each file's kind, mode and bytes or target."""
    found = {}
    if not os.path.lexists(root):
        return None
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            full = os.path.join(folder, name)
            relative = os.path.relpath(full, root)
            st = os.lstat(full)
            if stat.S_ISLNK(st.st_mode):
                found[relative] = ('link', os.readlink(full))
            elif stat.S_ISDIR(st.st_mode):
                found[relative] = ('folder', stat.S_IMODE(st.st_mode))
            elif stat.S_ISREG(st.st_mode):
                with open(full, 'rb') as f:
                    found[relative] = ('file', stat.S_IMODE(st.st_mode), f.read())
            else:
                found[relative] = ('other', st.st_mode)
    return found


def shown(files):
    """A bundle's files as the diff shows them: texts whole, the rest by kind."""
    if files is None:
        return ''
    lines = []
    for relative in sorted(files):
        kind = files[relative]
        if kind[0] == 'link':
            lines.append('%s -> %s\n' % (relative, kind[1]))
        elif kind[0] == 'file' and relative.endswith(('.strings', '.plist')):
            lines.append('--- %s\n%s\n' % (relative, kind[2].decode('utf-8', 'replace').rstrip('\n')))
        elif kind[0] == 'file':
            lines.append('%s (%d bytes)\n' % (relative, len(kind[2])))
    return ''.join(lines)


def make(module, maker, dest, words):
    args = [maker, dest] + words
    rc, out, err = module.run_command(args, environ_update=COMMAND_ENVIRONMENT)
    if rc != 0:
        command_failure(module, args, rc, out, err)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            dest=dict(type='path', required=True),
            texts=dict(type='dict', required=True),
            identifier=dict(type='str'),
            name=dict(type='str'),
            executable=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    dest = module.params['dest'].rstrip('/')
    if not dest.endswith('.app') or dest == '.app':
        module.fail_json(msg='dest must be a bundle, a path ending in .app: %s' % dest)
    words = text_arguments(module)
    maker = find_executable(module, 'loginnotice-new')

    exists = os.path.lexists(dest)
    identifier, name = module.params['identifier'], module.params['name']
    if exists:
        # --replace keeps the notice's own identifier and name; the notice
        # made for the comparison must carry them too.
        kept_identifier, kept_name = bundle_names(dest)
        identifier = identifier or kept_identifier
        name = name or kept_name
    names = []
    if identifier:
        names += ['--identifier', identifier]
    if name:
        names += ['--name', name]

    # The notice the task describes, made by the maker itself: what it
    # writes is the only sure way to know whether dest already holds it.
    scratch = tempfile.mkdtemp(prefix='loginnotice-notice-')
    try:
        made = os.path.join(scratch, os.path.basename(dest))
        make(module, maker, made, words + names)
        wanted = tree(made)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    try:
        current = tree(dest)
    except (IOError, OSError) as e:
        module.fail_json(msg='cannot read %s: %s' % (dest, to_native(e)))

    changed = current != wanted
    if changed:
        # A check run has the maker check dest's folder and place as the
        # real run would, making nothing.
        make(module, maker, dest, words + names + (['--replace'] if exists else []) +
             (['--dry-run'] if module.check_mode else []))
    result = dict(changed=changed, dest=dest, replaced=changed and exists)
    if module._diff:
        result['diff'] = dict(before=shown(current), after=shown(wanted),
                              before_header=dest, after_header=dest)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
