// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// A test of a tool under test: it starts az from the PATH that npm test
// gives it and checks the exact bytes of each answer, an empty standard
// error and exit status 0.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const { readFileSync } = require('node:fs');
const path = require('node:path');

const expected = JSON.parse(readFileSync(path.join(__dirname, 'expected.json'), 'utf8'));

for (const [words, output] of Object.entries(expected)) {
  test(`az ${words}`, () => {
    const run = spawnSync('az', words === '' ? [] : words.split(' '));
    assert.strictEqual(run.error, undefined);
    assert.strictEqual(run.status, 0);
    assert.strictEqual(run.stderr.length, 0);
    assert.strictEqual(run.stdout.toString('latin1'), output);
  });
}
