// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Validates a CycloneDX JSON document with the CycloneDX library's strict
// JSON validator, against the schema of the version the document names.
// Usage: node validate.mjs FILE
import { readFileSync } from 'node:fs';
import { Validation } from '@cyclonedx/cyclonedx-library';

const file = process.argv[2];
const text = readFileSync(file, 'utf8');
const version = JSON.parse(text).specVersion;
let errors;
try {
  errors = await new Validation.JsonStrictValidator(version).validate(text);
} catch (error) {
  console.error(`${file}: names CycloneDX ${version}, which the library cannot validate: ${error.message}`);
  process.exit(1);
}
if (errors !== null) {
  console.error(`${file} is not a valid CycloneDX ${version} document:`, JSON.stringify(errors, null, 2));
  process.exit(1);
}
console.log(`${file}: a valid CycloneDX ${version} document (strict)`);
