# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""gpg, as the release signs with the key of gpg's keyring (GNUPGHOME, or
~/.gnupg) that the publisher names, and checks that a file was signed by
that key: gpgv, with a keyring that holds that key's public half alone,
which is what apt and dnf do with a repository's keyring."""
import pathlib
import shutil
import tempfile

from . import tools


class GpgError(tools.Failure):
    pass


GPG = shutil.which("gpg") or "gpg"
OPTIONS = ["--batch", "--yes", "--quiet", "--no-auto-check-trustdb"]


def _run(command, **options):
    return tools.run(command, GpgError, **options)


def sign(path, key, output, clear=False):
    """Writes OUTPUT, PATH signed by KEY: with PATH's text inside (clear), or
    a detached, ASCII-armoured signature."""
    how = ["--clearsign"] if clear else ["--armor", "--detach-sign"]
    _run([GPG, *OPTIONS, "--local-user", key, *how, "--output", output, path])


def export(key, output, armor=False):
    """Writes the public half of KEY to OUTPUT: a binary keyring, or ASCII-armoured."""
    _run([GPG, *OPTIONS, *(["--armor"] if armor else []), "--export", "--output", output, key])


def fingerprint(key):
    """The fingerprint of the one key of the keyring that KEY names."""
    records = _run([GPG, "--batch", "--with-colons", "--list-keys", "--", key], text=True).splitlines()
    found = [records[number + 1].split(":")[9] for number, record in enumerate(records)
             if record.startswith("pub:") and number + 1 < len(records) and records[number + 1].startswith("fpr:")]
    if len(found) != 1:
        raise GpgError(f"{key} names {len(found)} keys of gpg's keyring, where it must name one")
    return found[0]


def _reason(status, fingerprint):
    """Why gpgv's status lines do not show a good signature by the key of FINGERPRINT."""
    words = {line.split()[1]: line.split()[2:] for line in status.splitlines() if line.startswith("[GNUPG:] ")}
    if "BADSIG" in words:
        return f"its signature by {fingerprint} is of other bytes: what it signs was changed after signing"
    if "ERRSIG" in words:
        signer = words["ERRSIG"][6] if len(words["ERRSIG"]) > 6 and words["ERRSIG"][6] != "-" else \
            words["ERRSIG"][0]
        return f"it is signed by another key, {signer}, not by {fingerprint}"
    if "VALIDSIG" in words and words["VALIDSIG"][-1] != fingerprint:
        return f"it is signed by {words['VALIDSIG'][-1]}, not by {fingerprint}"
    if "VALIDSIG" not in words:
        return "it holds no signature"
    return None


def verified(signature, key, data=None):
    """The bytes that SIGNATURE holds signed (clear-signed text), or those of
    DATA (a file that SIGNATURE is the detached signature of), once gpgv has
    found them signed by KEY of gpg's keyring; raises GpgError with the file
    and the reason otherwise."""
    # Debian 13's apt verifies with sqv, and brings no gpgv.
    tools.require(["gpgv"], GpgError)
    key = fingerprint(key)
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        export(key, work / "keyring.gpg")
        signed = work / "signed"
        with open(work / "status", "w+b") as status:
            try:
                _run(["gpgv", "--quiet", "--status-fd", str(status.fileno()), "--keyring", work / "keyring.gpg",
                      *(["--output", signed, signature] if data is None else [signature, data])],
                     pass_fds=(status.fileno(),))
                failed = None
            except GpgError as error:
                failed = error
            status.seek(0)
            reason = _reason(status.read().decode(errors="replace"), key)
        if reason or failed:
            raise GpgError(f"{signature}: {reason or failed}")
        return signed.read_bytes() if data is None else pathlib.Path(data).read_bytes()
