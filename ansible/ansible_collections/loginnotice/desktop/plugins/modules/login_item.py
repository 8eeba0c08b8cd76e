#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 the LoginNotice maintainers
# MIT License (see LICENSE in the repository)

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: login_item
short_description: Manage entries of a login-item list
version_added: 0.1.0
description:
  - Adds, removes and hides entries of your own login-item list or of the
    list for every user of the machine, and delivers an item once to each
    user, through the C(loginitems) command.
  - The module reads the list as C(loginitems list --json) gives it, runs the
    command, and reads it again; C(changed) says whether the list differs.
    Paths are stored in the command's own normal form (a bundle's executable
    as the bundle, links resolved), so a path given in another form matches
    the entry stored for it.
  - In check mode the command first tries the change on the list itself
    with C(--dry-run), which makes every check of a real run and writes
    nothing, so the task fails where a real run would; the same commands
    then run on a private copy of the list, for the result and the diff.
  - Warnings the command prints (an item that cannot start now) are passed
    on as the task's warnings.
author: LoginNotice maintainers (!UNKNOWN)
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: full
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check mode), when in diff mode.
    support: full
    details: The list before and after, as C(loginitems list) shows it.
options:
  path:
    description:
      - The paths of the items, one or a list.
    type: list
    elements: path
    required: true
  state:
    description:
      - C(present) lists each path (once) and turned on; C(disabled) lists
        it turned off (C(loginitems disable)), keeping its place and keys,
        so a login starts nothing for it; C(absent) removes every entry
        with the path, or with C(withdraw=true) stops its delivery to each
        user.
    type: str
    choices: [present, absent, disabled]
    default: present
  scope:
    description:
      - C(user) is the own list of the user the task runs as; to change
        another user's list run the task as that user with C(become) and
        C(become_user), and name them in C(user).
      - C(all_users) is the list for every user of this machine; changing it
        needs root (C(become=true)).
    type: str
    choices: [user, all_users]
    default: user
  user:
    description:
      - With C(scope=user), the user whose list it is. The task must run as
        that user (C(become_user)); the module never edits a user's file as
        root, and fails when it runs as anyone else.
    type: str
  hide:
    description:
      - Whether the items are started with their windows hidden. Sets the
        flag on new entries and on listed ones. Left as it is when not
        given (new entries are not hidden).
    type: bool
  each_user:
    description:
      - With C(scope=all_users) and C(state=present), each path is delivered
        once to each user, into their own list at their next login
        (C(loginitems --all-users add --each-user)), instead of starting at
        every login of every user.
      - A path that does not exist, that another user could change, or a
        notice that fails C(loginnotice-new --check) fails the task with the
        command's message.
    type: bool
    default: false
  until:
    description:
      - With C(each_user=true), the end of the delivery, in the managed
        machine's local time (C(2026-12-24) or C(2026-12-24T18:00)). Given
        again with another date, it moves the end. At each user's next login
        after it, the delivered entry is taken back unless they confirmed it.
    type: str
  withdraw:
    description:
      - With C(scope=all_users) and C(state=absent), stop delivering each
        path instead of removing its entry (C(loginitems --all-users
        withdraw)); each user's next login takes the delivered entry back
        unless they confirmed it. The entry stays listed, marked, so
        M(loginnotice.desktop.notice_status) still reports on it.
      - A path with no entry for each user is nothing to do.
    type: bool
    default: false
  executable:
    description:
      - The C(loginitems) command to run; by default the one on C(PATH).
      - Meant for tests of a build that is not installed.
    type: path
notes:
  - The all-users list is per machine (its file name carries the machine
    id), so a play runs this module on each host.
  - Entries another tool added with a path in a form the command would not
    store are matched as C(loginitems remove-path) matches them, by the
    stored form and by the path as given.
seealso:
  - module: loginnotice.desktop.notice
  - module: loginnotice.desktop.notice_status
'''

EXAMPLES = r'''
- name: Start the notes application at my logins, hidden
  loginnotice.desktop.login_item:
    path: /opt/Notes.app
    hide: true

- name: List the notice in alice's own login items
  loginnotice.desktop.login_item:
    path: /usr/bin/loginnotice
    user: alice
  become: true
  become_user: alice

- name: Show the maintenance notice once to every user until Christmas Eve
  loginnotice.desktop.login_item:
    path: /usr/local/share/loginnotice/Maintenance.app
    scope: all_users
    each_user: true
    until: "2026-12-24"
  become: true

- name: Stop delivering it; users who have not read it lose it at their next login
  loginnotice.desktop.login_item:
    path: /usr/local/share/loginnotice/Maintenance.app
    scope: all_users
    state: absent
    withdraw: true
  become: true

- name: Remove a tool from every user's logins
  loginnotice.desktop.login_item:
    path: /opt/Tools.app
    scope: all_users
    state: absent
  become: true
'''

RETURN = r'''
entries:
  description: The entries of the list after the task (in check mode, as
    they would be), as C(loginitems list --json) gives them.
  returned: success
  type: list
  elements: dict
  sample:
    - index: 0
      path: /usr/local/share/loginnotice/Maintenance.app
      name: Maintenance.app
      hide: false
      EachUser: true
      DeliveryID: 4f0c7d0e-8a53-4f3c-9a55-1f0f4c7b0b1e
      Until: "2026-12-23T23:00:00Z"
paths:
  description: Each given path in the form the list stores it.
  returned: success
  type: dict
  sample:
    /usr/bin/loginnotice: /usr/lib/x86_64-linux-gnu/loginnotice/LoginNotice.app
'''

import os
import pwd

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.loginnotice.desktop.plugins.module_utils.loginitems import (
    LoginItems, ScratchList, find_executable, stored_forms)


def check_arguments(module):
    """Refuses what the command could not do as asked, before anything runs."""
    p = module.params
    if not p['path']:
        module.fail_json(msg='path is empty: give one path or more')
    all_users = p['scope'] == 'all_users'
    if p['user'] is not None and all_users:
        module.fail_json(msg='user goes with scope: user; the all-users list belongs to no user')
    for option in ('each_user', 'withdraw'):
        if p[option] and not all_users:
            module.fail_json(msg='%s goes with scope: all_users' % option)
    if p['each_user'] and p['state'] != 'present':
        module.fail_json(msg='each_user goes with state: present; to stop a delivery use state: absent '
                             'with withdraw: true')
    if p['withdraw'] and p['state'] != 'absent':
        module.fail_json(msg='withdraw goes with state: absent')
    if p['until'] is not None and not p['each_user']:
        module.fail_json(msg='until goes with each_user: true')
    if p['hide'] is not None and p['state'] == 'absent':
        module.fail_json(msg='hide goes with state: present or disabled')
    if p['user'] is not None:
        me = pwd.getpwuid(os.geteuid()).pw_name
        if me != p['user']:
            module.fail_json(msg='this task runs as %s, not as %s: run it with become: true and '
                                 'become_user: %s to change their own list' % (me, p['user'], p['user']))
    if all_users and module.check_mode and os.geteuid() != 0:
        # A real run hears it from the command; a check run works on a copy
        # of its own, which would let it pass.
        module.fail_json(msg='changing the all-users list needs root: run the task with become: true')


def listed(entries, forms):
    """The entries whose path is one of forms."""
    return [e for e in entries if e.get('path') in forms]


def apply(module, items, forms):
    """Runs the commands that bring the list to the task's state."""
    p = module.params
    paths = p['path']
    if p['state'] in ('present', 'disabled'):
        entries = items.entries()
        if p['each_user']:
            for path in paths:
                for entry in listed(entries, (forms[path], path)):
                    if not entry.get('EachUser'):
                        module.fail_json(msg='%s is listed in the all-users list for every login, not for '
                                             'each user once: remove it first (state: absent)' % entry['path'])
                    if entry.get('Withdrawn'):
                        module.fail_json(msg='the delivery of %s was withdrawn; to deliver it again run '
                                             'loginitems --all-users redeliver %s' % (entry['path'], entry['path']))
        words = ['add'] + paths
        if p['each_user']:
            words.append('--each-user')
            if p['until'] is not None:
                words += ['--until', p['until']]
        if p['hide']:
            words.append('--hide')
        items.run(*words)
        if p['hide'] is not None:
            items.run('hide' if p['hide'] else 'unhide', *paths)
        # On or off: the list is compared before and after, so an entry
        # already as asked reports no change.
        items.run('disable' if p['state'] == 'disabled' else 'enable', *paths)
        return
    entries = items.entries()
    targets = [path for path in paths if listed(entries, (forms[path], path))]
    if p['withdraw']:
        # Only deliveries can be withdrawn; withdraw leaves one that is
        # withdrawn already as it is.
        targets = [path for path in targets
                   if any(e.get('EachUser') for e in listed(entries, (forms[path], path)))]
        if targets:
            items.run('withdraw', *targets)
    elif targets:
        items.run('remove-path', *targets)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='list', elements='path', required=True),
            state=dict(type='str', choices=['present', 'absent', 'disabled'], default='present'),
            scope=dict(type='str', choices=['user', 'all_users'], default='user'),
            user=dict(type='str'),
            hide=dict(type='bool'),
            each_user=dict(type='bool', default=False),
            until=dict(type='str'),
            withdraw=dict(type='bool', default=False),
            executable=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    check_arguments(module)
    executable = find_executable(module, 'loginitems')
    all_users = module.params['scope'] == 'all_users'
    forms = stored_forms(module, executable, module.params['path'])

    warnings = []
    items = LoginItems(module, executable, all_users, warnings=warnings)
    before = items.entries()
    before_report = items.report() if module._diff else None
    if module.check_mode:
        with ScratchList(module, executable, all_users) as environ:
            scratch = LoginItems(module, executable, all_users, environ, checked_by=items, warnings=warnings)
            apply(module, scratch, forms)
            after = scratch.entries()
            after_report = scratch.report() if module._diff else None
    else:
        apply(module, items, forms)
        after = items.entries()
        after_report = items.report() if module._diff else None

    for warning in warnings:
        module.warn(warning)
    result = dict(changed=before != after, entries=after, paths=forms)
    if module._diff:
        name = 'the all-users login-item list' if all_users else 'your login-item list'
        result['diff'] = dict(before=before_report, after=after_report, before_header=name, after_header=name)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
