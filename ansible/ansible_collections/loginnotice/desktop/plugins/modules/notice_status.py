#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 the LoginNotice maintainers
# MIT License (see LICENSE in the repository)

from __future__ import (absolute_import, division, print_function)
__metaclass__ = type

DOCUMENTATION = r'''
---
module: notice_status
short_description: Report where each delivery for each user stands
version_added: 0.1.0
description:
  - Runs C(loginitems --all-users status --json) and returns its deliveries,
    also as the fact C(loginnotice_status), so a play over many hosts can sum
    them up (see the example).
  - For every user who can log in (or C(user)), each delivery of the
    all-users list gives one state per user, C(not delivered), C(delivered),
    C(confirmed), C(withdrawn) or C(unreadable), with counts per delivery.
  - What the users' own files say is reported; a user can change their own
    record.
author: LoginNotice maintainers (!UNKNOWN)
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: full
    details: The module only reads.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check mode), when in diff mode.
    support: none
  facts:
    description: Action returns an C(ansible_facts) dictionary that will update existing host facts.
    support: full
options:
  path:
    description:
      - Only the deliveries of these paths. A path with no entry for each
        user fails the task.
    type: list
    elements: path
    default: []
  user:
    description:
      - Only this user.
    type: str
  executable:
    description:
      - The C(loginitems) command to run; by default the one on C(PATH).
      - Meant for tests of a build that is not installed.
    type: path
notes:
  - Needs root (C(become=true)), since it reads every user's own files,
    each as that user.
seealso:
  - module: loginnotice.desktop.login_item
'''

EXAMPLES = r'''
- name: Where the maintenance notice stands on each host
  loginnotice.desktop.notice_status:
    path: /usr/local/share/loginnotice/Maintenance.app
  become: true

- name: One summary over all hosts
  ansible.builtin.debug:
    msg: >-
      {{ item }}:
      {{ ansible_play_hosts
         | map('extract', hostvars, ['loginnotice_status', 'deliveries'])
         | flatten | map(attribute='counts') | map(attribute=item) | sum }}
  loop: [confirmed, delivered, not delivered]
  run_once: true
'''

RETURN = r'''
deliveries:
  description: Each delivery, as C(loginitems --all-users status --json)
    gives it.
  returned: success
  type: list
  elements: dict
  contains:
    path:
      description: The item delivered.
      type: str
    name:
      description: Its last path component.
      type: str
    id:
      description: The delivery id.
      type: str
    state:
      description: C(current), C(withdrawn) or C(expired).
      type: str
    until:
      description: The end of the delivery (UTC) or null.
      type: str
    withdrawn:
      description: When it was withdrawn (UTC) or null.
      type: str
    counts:
      description: The number of users in each state, by state
        (C(confirmed), C(delivered), C(not delivered), C(withdrawn),
        C(unreadable)).
      type: dict
    users:
      description: Each user's C(name), C(uid), C(state), C(time) (UTC or
        null) and C(reason) (for C(unreadable), else null).
      type: list
      elements: dict
  sample:
    - path: /usr/local/share/loginnotice/Maintenance.app
      name: Maintenance.app
      id: 4f0c7d0e-8a53-4f3c-9a55-1f0f4c7b0b1e
      state: current
      until: "2026-12-23T23:00:00Z"
      withdrawn: null
      counts: {confirmed: 1, delivered: 1, not delivered: 1, withdrawn: 0, unreadable: 0}
      users:
        - {name: alice, uid: 1001, state: confirmed, time: "2026-12-18T09:02:00Z", reason: null}
ansible_facts:
  description: The same deliveries as the fact C(loginnotice_status).
  returned: success
  type: dict
  contains:
    loginnotice_status:
      description: A dictionary with the key C(deliveries), the same list.
      type: dict
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.loginnotice.desktop.plugins.module_utils.loginitems import LoginItems, find_executable


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='list', elements='path', default=[]),
            user=dict(type='str'),
            executable=dict(type='path'),
        ),
        supports_check_mode=True,
    )
    items = LoginItems(module, find_executable(module, 'loginitems'), True)
    words = ['status'] + module.params['path']
    if module.params['user'] is not None:
        words += ['--user', module.params['user']]
    out, dummy = items.run(*(words + ['--json']))
    try:
        status = json.loads(out)
        deliveries = status['deliveries']
    except (ValueError, KeyError, TypeError) as e:
        module.fail_json(msg='cannot read the output of %s: %s' % (' '.join(items.command(*words)), e))
    module.exit_json(changed=False, deliveries=deliveries,
                     ansible_facts=dict(loginnotice_status=dict(deliveries=deliveries)))


if __name__ == '__main__':
    main()
