# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""How the release tooling runs the programs it makes packages with."""
import subprocess


def run(command, error, text=False, **options):
    """Runs a program with standard input closed and returns its standard
    output; where it fails, raises ERROR (an exception class) with the
    command, its exit status and what it printed."""
    command = [str(word) for word in command]
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=text, **options)
    if done.returncode != 0:
        said = done.stdout + done.stderr
        raise error(f"{' '.join(command)} exited with {done.returncode}: "
                    f"{(said if text else said.decode(errors='replace')).strip()}")
    return done.stdout
