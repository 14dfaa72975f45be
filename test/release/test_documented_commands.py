# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The install commands of README.md and the verification commands of
RELEASING.md, read out of the documents (documents.py) and run as a reader
runs them, with only the placeholders replaced: URL by where the release's
dist/ is served, KEY by the release's throwaway key.

- APT, in a minimal Debian 12 root (mmdebstrap's minbase variant: no sudo,
  no curl, no gpg), as root; and with sudo, as a user of a minimal root with
  sudo added, whom sudo lets do anything. Each root is entered with chroot,
  with the environment of a fresh login, and gets the repository over HTTP
  from a server on the loopback; Debian's own sources are taken out of it,
  so that nothing but az's repository is read. apt warns of nothing. Each root is made once from
  Debian's archive and kept as a tarball in ~/.cache/az-test-tools, named
  by the words that made it; later runs unpack the same root. The .deb of
  the table, as root and with sudo, in the same roots.
- dnf and zypper, this machine's, into an empty root each (its rpm
  database empty, with no key): each command as written, the manager given
  the root's options (--installroot and its CPU for dnf, --root for zypper)
  and /etc/yum.repos.d the root's. dnf 5 is not here (Debian 12 has dnf
  4.14): the commands use only the .repo file in /etc/yum.repos.d and
  `dnf install -y`, which dnf 5 reads and takes alike. No sudo is here
  either: the sudo form is checked to be the root form with sudo before
  each command.
- The release key's fingerprint (and that apt's keyring and the RPM
  repository's key are that key), the archive, pip (into a virtual
  environment of Debian's Python, which the system manages) with dist/ in
  the place of an index, npm from a registry on the loopback (test_ecosystems.py's)
  to which RELEASING.md's loop publishes the packages, the image with
  podman (no Docker engine is here; podman load takes docker load's
  words), and the MSI under Wine in a prefix of its own. pnpm's and yarn's
  commands are those that test_ecosystems.py runs, which it is checked
  against. twine upload needs an index that takes uploads, which is not
  here (test_ecosystems.py checks the wheels with twine check); the macOS
  xattr and the Windows console's other lines need those systems.
- RELEASING.md: the verification of a download, of the APT repository and
  of an RPM; the packages of a release and a single RPM installed; the
  publisher's key made, the version and the changelog's agreeing, the
  signing key refused without the release's URL, and the URL taken with or
  without a slash at its end; and the next release made and published as
  its steps say, in a copy of the sources with the version raised, onto
  copies of this release's repositories: its APT repository keeps this
  release's .debs, and the README's APT commands install it and the
  table's apt-get install az=1.0.0 goes back.
- The README's CPUs, .deb architectures and archives, HACKING.md's
  presets, steps, toolchain files of other CPUs and macOS deployment
  targets and RELEASING.md's macOS wheel tags, against the table of
  targets."""
import hashlib
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import tempfile

import pytest

import documents
from helpers import QUERIES, ROOT, SIGNING, answers_every_query, emptied, every_row, needs_row, run, serve_http
from release.tool import project
from release.tool import rpm
from release.tool import targets
from test_image import Podman
# npm_env and registry are test_ecosystems.py's fixtures, which pytest takes from this module's names.
from test_ecosystems import MANAGER, npm_env, registry  # noqa: F401
from test_msi import Wine

# The documents' commands install the az of this machine's row.
pytestmark = needs_row("linux-x86_64")
WORK = ROOT / "build/documented-commands"
TIMEOUT = 600
# What makes the minimal roots: Debian 12 as mmdebstrap's minbase variant has it, and with sudo.
MINIMAL = ["--variant=minbase", "bookworm"]
WITH_SUDO = ["--variant=minbase", "--include=sudo", "bookworm"]
# The environment of a fresh login, in a root.
LOGIN_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
USER = "tester"


def sudo_form(root_form):
    """The root form of a block with sudo before each command, as the README writes its sudo form: each line
    of commands (not a here-document's lines) and each command after &&."""
    lines, here_document = [], None
    for line in root_form.splitlines(keepends=True):
        if here_document:
            if line.strip() == here_document:
                here_document = None
            lines.append(line)
            continue
        marker = re.search(r"<<-?'?(\w+)'?", line)
        here_document = marker.group(1) if marker else None
        lines.append("sudo " + line.replace(" && ", " && sudo ") if line.strip() else line)
    return "".join(lines)


@pytest.fixture(scope="session")
def work():
    return emptied(WORK)


@pytest.fixture(scope="session")
def site(work, dist):
    """What a publisher puts at URL: the release's repositories and its key, as dist/ holds them."""
    folder = work / "site"
    folder.mkdir()
    shutil.copytree(dist / "apt", folder / "apt")
    shutil.copy(dist / "release-key.asc", folder)
    return folder


@pytest.fixture(scope="session")
def url(site):
    """URL: site/ served over HTTP."""
    with serve_http(site) as served:
        yield served


def root_tarball(words):
    """The tarball of a root that mmdebstrap makes with WORDS, made once and kept."""
    cache = pathlib.Path(os.environ["HOME"]) / ".cache/az-test-tools"
    name = hashlib.sha256(" ".join(words).encode()).hexdigest()[:16]
    tarball = cache / f"debian-root-{name}.tar"
    if not tarball.is_file():
        cache.mkdir(parents=True, exist_ok=True)
        partial = tarball.with_suffix(".partial.tar")
        run("mmdebstrap", "--quiet", "--mode=root", *words, partial, timeout=1800)
        partial.rename(tarball)
    return tarball


class Chroot:
    """A root unpacked from a tarball of mmdebstrap's, entered with chroot, with Debian's sources taken out;
    with sudo, it has a user whom sudo lets do anything."""

    def __init__(self, tarball, folder, with_sudo=False):
        self.root = folder / "root"
        self.root.mkdir()
        run("tar", "-C", self.root, "-xpf", tarball, timeout=TIMEOUT)
        (self.root / "etc/apt/sources.list").write_text("")
        self.user = USER if with_sudo else None
        if with_sudo:
            with open(self.root / "etc/passwd", "a") as passwd:
                passwd.write(f"{USER}:x:1000:1000::/home/{USER}:/bin/sh\n")
            with open(self.root / "etc/group", "a") as group:
                group.write(f"{USER}:x:1000:\n")
            with open(self.root / "etc/shadow", "a") as shadow:
                shadow.write(f"{USER}:*:20000:0:99999:7:::\n")
            (self.root / f"home/{USER}").mkdir(parents=True)
            os.chown(self.root / f"home/{USER}", 1000, 1000)
            sudoers = self.root / f"etc/sudoers.d/{USER}"
            sudoers.write_text(f"{USER} ALL=(ALL) NOPASSWD: ALL\n")
            sudoers.chmod(0o440)

    def sh(self, script, as_root=False, answers=None):
        """Runs the script with the root's sh, as its user (root where it has none), in their home, with
        ANSWERS on its standard input, or with it closed."""
        user = None if as_root else self.user
        home = f"/home/{user}" if user else "/root"
        environment = [f"PATH={LOGIN_PATH}", f"HOME={home}", f"USER={user or 'root'}", f"LOGNAME={user or 'root'}"]
        return subprocess.run(["chroot", *([f"--userspec={user}:{user}"] if user else []), self.root, "/usr/bin/env",
                               "-i", *environment, "sh", "-e", "-c", f"cd {home}\n{script}"],
                              input=answers or "", capture_output=True, text=True, timeout=TIMEOUT)

    def assert_az_answers(self):
        """az, found on the PATH of a login of the root, answers each query byte for byte."""
        for words, document in QUERIES.items():
            done = run("chroot", self.root, "/usr/bin/env", "-i", f"PATH={LOGIN_PATH}", "az", *words, check=False)
            assert (done.returncode, done.stdout, done.stderr) == \
                (0, (ROOT / "test/documents" / document).read_bytes(), b""), \
                f"az {' '.join(words)} in the root exited with {done.returncode}: {done.stdout!r} {done.stderr!r}"


def succeeds(done, what):
    assert done.returncode == 0, f"{what} exited with {done.returncode}:\n{done.stdout}{done.stderr}"


FORMS = {"root": "As root", "sudo": "With `sudo`"}


@pytest.fixture(scope="session")
def minimal_root():
    return root_tarball(MINIMAL)


@pytest.fixture(scope="session")
def sudo_root():
    return root_tarball(WITH_SUDO)


def chroot_for(form, request, tmp_path):
    tarball = request.getfixturevalue("minimal_root" if form == "root" else "sudo_root")
    return Chroot(tarball, tmp_path, with_sudo=form == "sudo")


@pytest.mark.parametrize("heading", ["APT: Debian and Ubuntu", "dnf: Fedora, RHEL, Rocky and Alma",
                                     "zypper: openSUSE and SLES"])
def test_the_sudo_form_is_the_root_form_with_sudo(heading):
    assert documents.block(documents.README, heading, FORMS["sudo"]) == \
        sudo_form(documents.block(documents.README, heading, FORMS["root"]))


def test_the_minimal_root_has_neither_sudo_nor_curl(minimal_root, tmp_path):
    machine = Chroot(minimal_root, tmp_path)
    done = machine.sh("command -v sudo || command -v curl || command -v gpg || true")
    assert done.stdout == "", f"the minimal root has {done.stdout}"


@pytest.mark.parametrize("form", FORMS)
def test_the_apt_commands_install_az(form, request, url, version, tmp_path):
    machine = chroot_for(form, request, tmp_path)
    script = documents.replaced(documents.block(documents.README, "APT: Debian and Ubuntu", FORMS[form]), URL=url)
    done = machine.sh(script)
    succeeds(done, f"the README's APT commands ({form})")
    # apt's warnings, a line each. The other lines of a minimal root (debconf's without apt-utils; in this
    # chroot, sudo's without the machine's name in /etc/hosts, apt's log without /dev/pts) warn of nothing
    # that the commands do.
    warnings = re.findall(r"^(?:W|Warning): .*", done.stderr, re.MULTILINE)
    assert not warnings, f"the README's APT commands ({form}) warn:\n" + "\n".join(warnings)
    machine.assert_az_answers()
    status = machine.sh("dpkg-query -W -f='${Version}' az", as_root=True)
    assert status.stdout == version


@pytest.mark.parametrize("form", FORMS)
def test_the_deb_command_installs_az(form, request, dist, version, tmp_path):
    machine = chroot_for(form, request, tmp_path)
    command = documents.channel_commands(".deb")[0 if form == "root" else 1]
    deb = re.search(r"\S+\.deb", command).group()
    home = machine.root / (f"home/{USER}" if machine.user else "root")
    shutil.copy(dist / deb.replace("1.0.0", version), home / deb)
    succeeds(machine.sh(command), command)
    machine.assert_az_answers()


def test_the_release_key_command_prints_its_fingerprint(url, fingerprint, tmp_path):
    script = documents.replaced(documents.block(documents.README, "The release key", "The repositories"), URL=url)
    home = tmp_path / "gnupg"
    home.mkdir(mode=0o700)
    done = run("sh", "-e", "-c", script, check=False, text=True, env={**os.environ, "GNUPGHOME": str(home)})
    succeeds(done, script)
    assert fingerprint in done.stdout.replace(" ", ""), f"{script} does not print {fingerprint}:\n{done.stdout}"


def key_fingerprints(path, home):
    records = run("gpg", "--homedir", home, "--batch", "--with-colons", "--show-keys", path, text=True).stdout
    return re.findall(r"^pub:.*\nfpr:+([0-9A-F]+):$", records, re.MULTILINE)


def test_apt_keyring_and_rpm_key_are_the_release_key(dist, fingerprint, tmp_path):
    home = tmp_path / "gnupg"
    home.mkdir(mode=0o700)
    for path in (dist / "release-key.asc", dist / "apt/az-archive-keyring.gpg",
                 dist / "rpm/repodata/repomd.xml.key"):
        assert key_fingerprints(path, home) == [fingerprint], f"{path} is not the release key alone"


# dnf and zypper, into an empty root each.

def rpm_prelude(manager, root):
    """The manager as the README names it, acting on the root: dnf with its options for an install root of
    this machine's CPU, zypper with --root and its CPU from its configuration."""
    if manager == "dnf":
        return (f'dnf() {{ command dnf --installroot "{root}" --releasever 1 --forcearch x86_64 '
                f'--setopt=reposdir="{root}/etc/yum.repos.d" "$@"; }}\n')
    return f'zypper() {{ ZYPP_CONF="{root.parent}/zypp.conf" command zypper --root "{root}" "$@"; }}\n'


@pytest.mark.parametrize("manager, heading", [("dnf", "dnf: Fedora, RHEL, Rocky and Alma"),
                                              ("zypper", "zypper: openSUSE and SLES")])
def test_the_rpm_commands_install_az(manager, heading, dist, version, tmp_path):
    root = tmp_path / "root"
    (root / "etc/yum.repos.d").mkdir(parents=True)
    run("rpm", "--root", root, "--initdb")
    (tmp_path / "zypp.conf").write_text("[main]\narch = x86_64\n")
    # The release is made for dist/ where it is (test/release/make_signed_release.sh), which az.repo names.
    # dnf reads a file URL's path encoded, zypper's command line as it is written.
    url = dist.as_uri() if manager == "dnf" else f"file://{dist}"
    script = documents.replaced(documents.block(documents.README, heading, FORMS["root"]), URL=shlex.quote(url))
    script = script.replace(" /etc/yum.repos.d/", f" {shlex.quote(str(root))}/etc/yum.repos.d/")
    done = run("bash", "-e", "-c", rpm_prelude(manager, root) + script, check=False, text=True, timeout=TIMEOUT)
    try:
        succeeds(done, f"the README's {manager} commands")
        installed = run("rpm", "--root", root, "-q", "az", text=True).stdout.strip()
        assert installed == f"az-{version}-{rpm.RELEASE}.x86_64"
        answers_every_query(root / "usr/bin/az")
        if manager == "zypper":
            repo = (root / "etc/zypp/repos.d/az.repo").read_text()
            assert re.search(r"^autorefresh=1$", repo, re.MULTILINE), f"zypper adds az without refresh:\n{repo}"
    finally:
        for keyring in (root / "var/cache/dnf").glob("*/pubring"):
            run("gpgconf", "--homedir", keyring, "--kill", "gpg-agent", check=False)


# The table's other channels.

def test_the_archive_command_unpacks_az(dist, version, tmp_path):
    command, *_ = documents.channel_commands("archive")
    archive = re.search(r"\S+\.tar\.gz", command).group()
    shutil.copy(dist / archive.replace("1.0.0", version), tmp_path / archive)
    run("sh", "-e", "-c", command, cwd=tmp_path)
    rows = {row[0].content: row for row in documents.table(documents.README, "channel")}
    lands, = documents.code_spans(rows["archive"][2])
    answers_every_query(tmp_path / lands)


def test_the_pip_command_installs_az(dist, tmp_path):
    """The README's pip command with Debian's python3 first on the PATH, a Python that the system manages
    (PEP 668's marker beside its standard library), whose pip installs nothing outside a virtual environment;
    dist/ in the place of an index: PIP_NO_INDEX and PIP_FIND_LINKS are pip's settings."""
    command, = documents.channel_commands("pip")
    env = {**os.environ, "PATH": f"/usr/bin:{os.environ['PATH']}", "PIP_NO_INDEX": "1",
           "PIP_FIND_LINKS": dist.as_uri(), "PIP_QUIET": "1"}
    # The marker counts outside a virtual environment alone.
    python = run("python3", "-c", "import sys, sysconfig; print(sys.prefix == sys.base_prefix, "
                 "sysconfig.get_path('stdlib'))", text=True, env=env)
    outside, library = python.stdout.strip().split(" ", 1)
    marker = pathlib.Path(library, "EXTERNALLY-MANAGED")
    assert outside == "True" and marker.is_file(), \
        f"the python3 of the PATH is not one that the system manages: {python.stdout}"
    run("sh", "-e", "-c", command, cwd=tmp_path, timeout=TIMEOUT, env=env)
    rows = {row[0].content: row for row in documents.table(documents.README, "channel")}
    lands, *_ = documents.code_spans(rows["pip"][2])
    answers_every_query(tmp_path / lands)


# RELEASING.md's verification.

@pytest.fixture
def gnupg_home(tmp_path):
    home = tmp_path / "gnupg"
    home.mkdir(mode=0o700)
    yield home
    run("gpgconf", "--homedir", home, "--kill", "gpg-agent", check=False)


def test_the_download_verifies_as_releasing_says(dist, fingerprint, gnupg_home):
    script = documents.block(documents.RELEASING, "Make a release and verify a download", "then verify")
    done = run("sh", "-e", "-c", script, check=False, text=True, cwd=dist,
               env={**os.environ, "GNUPGHOME": str(gnupg_home)})
    succeeds(done, "RELEASING.md's verification of a download")
    assert fingerprint in done.stdout.replace(" ", ""), done.stdout


def test_the_apt_repository_verifies_as_releasing_says(dist, fingerprint, gnupg_home):
    script = documents.block(documents.RELEASING, "The APT repository", "apt verifies it all")
    done = run("sh", "-e", "-c", script, check=False, text=True, cwd=dist / "apt",
               env={**os.environ, "GNUPGHOME": str(gnupg_home)})
    succeeds(done, "RELEASING.md's verification of the APT repository")
    assert fingerprint in done.stdout.replace(" ", ""), done.stdout


def test_an_rpm_verifies_as_releasing_says(dist, tmp_path):
    script = documents.block(documents.RELEASING, "Fedora, RHEL, Rocky, Alma and openSUSE: the RPMs and their repository", "To verify")
    folder = tmp_path / "rpm"
    shutil.copytree(dist / rpm.REPOSITORY, folder)
    shutil.copy(dist / "release-key.asc", folder)
    done = run("sh", "-e", "-c", script, check=False, text=True, cwd=folder,
               env={**os.environ, "HOME": str(tmp_path)})
    succeeds(done, "RELEASING.md's verification of an RPM")


# RELEASING.md's publishing.

PUBLISHING = "Publishing the next release"


def test_the_release_key_is_made_as_releasing_says(tmp_path):
    """The key's commands, in a keyring of their own whose settings answer gpg's questions (the passphrase)
    as the publisher would."""
    script = documents.block(documents.RELEASING, PUBLISHING, "Once, before the first release")
    home = tmp_path / "gnupg"
    home.mkdir(mode=0o700)
    (tmp_path / "passphrase").write_text("a passphrase\n")
    (home / "gpg.conf").write_text(f"batch\npinentry-mode loopback\npassphrase-file {tmp_path}/passphrase\n")
    user_id = re.search(r"--quick-generate-key '([^']+)'", script).group(1)
    try:
        done = run("sh", "-e", "-c", documents.replaced(script, KEY=f"'{user_id}'"), check=False, text=True,
                   cwd=tmp_path, env={**os.environ, "GNUPGHOME": str(home)}, timeout=TIMEOUT)
        succeeds(done, "RELEASING.md's making of the key")
        made = run("gpg", "--homedir", home, "--with-colons", "--list-secret-keys", text=True).stdout
        fingerprint, = re.findall(r"^sec:[^:]*:4096:1:.*\nfpr:+([0-9A-F]+):$", made, re.MULTILINE)
        assert fingerprint in done.stdout.replace(" ", ""), f"the fingerprint is not printed:\n{done.stdout}"
        assert (tmp_path / "az-release-key.secret.asc").read_text().startswith("-----BEGIN PGP PRIVATE KEY BLOCK-----")
    finally:
        run("gpgconf", "--homedir", home, "--kill", "gpg-agent", check=False)


def test_the_version_and_the_changelog_name_the_same_version(version):
    script = documents.block(documents.RELEASING, PUBLISHING, "The two print the same version")
    done = run("sh", "-e", "-c", script, check=False, text=True, cwd=ROOT)
    succeeds(done, script)
    assert done.stdout.split() == [version, version]


def publishing_command():
    return documents.block(documents.RELEASING, PUBLISHING, "The release, with these variables").strip()


def test_a_signing_key_without_a_release_url_is_refused(tmp_path):
    """The publishing command without AZ_RELEASE_URL stops before it builds anything: package.sh alone, in a
    folder of its own, where anything after its first check would fail otherwise."""
    command = re.sub(r"\bAZ_RELEASE_URL=URL ", "", documents.replaced(publishing_command(), KEY="someone"))
    (tmp_path / "scripts").mkdir()
    shutil.copy(ROOT / "scripts/package.sh", tmp_path / "scripts")
    done = run("sh", "-c", command, check=False, text=True, cwd=tmp_path,
               env={key: value for key, value in os.environ.items() if key != "AZ_RELEASE_URL"})
    assert (done.returncode, done.stdout) == (1, ""), done.stdout + done.stderr
    assert "AZ_SIGNING_KEY is set, but AZ_RELEASE_URL names no URL" in done.stderr, done.stderr


@pytest.fixture
def signing_home(tmp_path):
    """A copy of the throwaway key's keyring, whose agent is this case's own."""
    home = tmp_path / "signing"
    shutil.copytree(SIGNING / "gnupg", home, ignore=shutil.ignore_patterns("S.*"))
    yield home
    run("gpgconf", "--homedir", home, "--kill", "gpg-agent", check=False)


def test_the_release_url_may_end_in_a_slash(dist, fingerprint, signing_home, tmp_path):
    """az.repo names the same repository for URL with and without a slash at its end."""
    repo_files = []
    for url in ("https://example.com/az", "https://example.com/az/"):
        folder = tmp_path / str(len(repo_files))
        folder.mkdir()
        for package in dist.glob("*.rpm"):
            shutil.copy(package, folder)
        run("python3", "-m", "release.tool", "rpm-repository", folder, fingerprint, url, "--epoch", "1767225600",
            cwd=ROOT, timeout=TIMEOUT, env={**os.environ, "GNUPGHOME": str(signing_home)})
        repo_files.append((folder / rpm.REPOSITORY / rpm.REPO_FILE).read_text())
    assert repo_files[0] == repo_files[1]
    assert "baseurl=https://example.com/az/rpm\n" in repo_files[0], repo_files[0]


# The documents' lists against the table of targets: each names what a row has, or says that each row has it,
# so that a row added needs none of them changed.

# The words of the README's first paragraph for the CPUs of each instruction set: the test's own.
ISA_WORDS = {"x86_64": "x86-64", "aarch64": "arm64", "arm": "32-bit Arm", "i386": "32-bit x86",
             "ppc64": "POWER (little-endian)", "s390x": "IBM Z"}


def test_the_readme_names_the_cpus_of_every_linux_instruction_set():
    text = " ".join(documents.README.read_text(encoding="utf-8").split())
    cpus = re.search(r"It is one small native program for Linux \(static, no dependencies\) on (.*?), for Windows",
                     text).group(1)
    for isa in {target.isa for target in targets.LINUX}:
        assert isa in ISA_WORDS, f"no words for the instruction set {isa} here: give them, as the README says them"
        assert ISA_WORDS[isa] in cpus, f"the README's first paragraph does not name {ISA_WORDS[isa]} ({isa})"


def test_the_readme_names_debs_of_the_table():
    first, _, *others = documents.channel_commands(".deb")
    named = [re.search(r"_([a-z0-9]+)\.deb", first).group(1), *(suffix.removeprefix("_") for suffix in others)]
    architectures = {architecture for target in targets.LINUX for architecture in target.debian}
    assert others and set(named) <= architectures, f"{named}: not all of {sorted(architectures)}"


@every_row
def test_the_readme_names_archives_of_the_release(dist, version):
    first, *others = documents.channel_commands("archive")
    named = [re.search(r"az-1\.0\.0-(\S+)\.tar\.gz", first).group(1), *(suffix.removeprefix("-") for suffix in others
                                                                      if suffix.startswith("-"))]
    made = {path.name.removeprefix(f"az-{version}-").removesuffix(".tar.gz") for path in dist.glob("*.tar.gz")}
    assert len(named) > 1 and set(named) <= made, f"{named}: not all of {sorted(made)}"


PRESETS = sorted(preset for target in targets.TARGETS for preset in target.presets)


def test_every_preset_is_a_step_as_hacking_says(tmp_path):
    rows = documents.table(documents.HACKING, "step")
    assert any(row[0].content.startswith("each preset of the table of targets") for row in rows)
    run("cmake", "-S", ROOT / "test/steps", "-B", tmp_path, timeout=TIMEOUT)
    steps = re.findall(r"Test +#[0-9]+: (\S+)", run("ctest", "--test-dir", tmp_path, "-N", text=True).stdout)
    assert set(PRESETS) <= set(steps), f"presets that are no step: {sorted(set(PRESETS) - set(steps))}"


def test_hacking_names_presets_among_the_builds_and_each_other_linux_cpu():
    rows = documents.table(documents.HACKING, "build")
    named = {span for row in rows for span in documents.code_spans(row[1])}
    assert named <= set(PRESETS), f"HACKING.md names the presets {sorted(named - set(PRESETS))}, which no row has"
    assert any(row[0].content.startswith("Linux on each other CPU of the table of targets") for row in rows)
    others = [target.name for target in targets.TARGETS if not named & set(target.presets) and not target.linux]
    assert others == [], f"HACKING.md's builds name no preset of {others}"


def test_hacking_names_the_toolchain_and_alignment_of_linux_cpus():
    rows = documents.table(documents.HACKING, "CPU")
    named = {documents.code_spans(row[1])[0]: row[3].content for row in rows}
    rows_of = {target.toolchain: f"{target.elf['align'] // 1024} KB" for target in targets.LINUX if target.toolchain}
    assert named and named.items() <= rows_of.items(), f"{named}: not as the rows say, {rows_of}"


@pytest.mark.parametrize("target", [target for target in targets.TARGETS if target.system == "Darwin"],
                         ids=lambda target: target.name)
def test_the_documents_give_the_macos_deployment_target_of_the_table(target):
    heading = f"**{target.processor.replace('_', '-')}: macOS {target.deployment_target}**"
    assert heading in documents.HACKING.read_text(encoding="utf-8"), f"HACKING.md's macOS section lacks {heading}"
    tags = [span for span in documents.code_spans_under(documents.RELEASING, "From a Python or Node.js test suite")
            if span.startswith("macosx_") and span.endswith(f"_{target.processor}")]
    assert tags == [tag for tags in target.wheel for tag in tags], f"RELEASING.md's macOS wheel tags: {tags}"


# The image, with podman.

@pytest.fixture
def podman():
    """podman with a configuration and storage of its own, in a short folder: podman refuses a run folder of
    more than 50 characters."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="az-podman-"))
    yield Podman(folder, folder)
    shutil.rmtree(folder)


def test_the_image_command_loads_az(podman, dist, version, version_output):
    """docker load's words, given to podman, which takes them alike: no Docker engine is here."""
    command, = documents.channel_commands("image")
    words = command.split()
    assert words[:2] == ["docker", "load"], command
    engine = podman
    archive = dist / words[-1].replace("1.0.0", version)
    engine(*words[1:-1], archive)
    rows = {row[0].content: row for row in documents.table(documents.README, "channel")}
    image = re.search(r"az:[0-9.]+", rows["image"][2].content).group().replace("1.0.0", version)
    done = engine.run("--network", "none", image, "version")
    assert (done.returncode, done.stdout, done.stderr) == (0, version_output, b""), done.stderr


def test_a_single_rpm_installs_as_releasing_says(dist, version, tmp_path):
    heading = "Fedora, RHEL, Rocky, Alma and openSUSE: the RPMs and their repository"
    command, = [span for span in documents.code_spans_under(documents.RELEASING, heading)
                if span.startswith("dnf install -y ./")]
    root = tmp_path / "root"
    (root / "etc/yum.repos.d").mkdir(parents=True)
    run("rpm", "--root", root, "--initdb")
    package = re.search(r"\./(\S+\.rpm)", command).group(1)
    shutil.copy(dist / package.replace("1.0.0", version), tmp_path)
    done = run("bash", "-e", "-c", rpm_prelude("dnf", root) + command, check=False, text=True, cwd=tmp_path,
               timeout=TIMEOUT)
    succeeds(done, command)
    answers_every_query(root / "usr/bin/az")


def test_the_packages_of_a_release_install_as_releasing_says(sudo_root, dist, version, tmp_path):
    """RELEASING.md's .deb and archive of a release, in a minimal root with sudo, as its user."""
    script = documents.block(documents.RELEASING, "The packages of a release", "or from the packages of a release")
    machine = Chroot(sudo_root, tmp_path, with_sudo=True)
    home = machine.root / f"home/{USER}"
    for name in re.findall(r"\baz\S+\.(?:deb|tar\.gz)\b", script):
        shutil.copy(dist / name.replace("1.0.0", version), home / name)
    succeeds(machine.sh(script), "RELEASING.md's packages of a release")
    machine.assert_az_answers()
    answers_every_query(home / f"az-{version}-Linux-x86_64/bin/az")


@needs_row("windows-x86_64")
def test_the_msi_command_installs_az_under_wine(dist, version, version_output, work):
    """The table's msiexec command under Wine, in a prefix of its own: a new cmd finds az on the PATH."""
    command, = documents.channel_commands("MSI (Windows)")
    words = command.split()
    assert words[0] == "msiexec", command
    wine = Wine(work / "msi")
    wine.start()
    msi = words[2].replace("1.0.0", version)
    shutil.copy(dist / msi, wine.folder)
    assert wine.msiexec(*[msi if word == words[2] else word for word in words[1:]]) == 0
    # cmd prints az's exit code: a Wine program's own exit status does not say how it ended.
    done = wine.run("cmd", "/v:on", "/c", "az version & echo !errorlevel!")
    assert done.stdout == version_output + b"0\r\n", done.stdout + done.stderr


# npm and its peers, from a registry on the loopback (test_ecosystems.py's), in this step's own folder.

@pytest.fixture(scope="session")
def published_as_releasing_says(npm_env, version):
    """The release's npm packages, published to the registry with RELEASING.md's loop, from the sources' root."""
    script = documents.block(documents.RELEASING, "From a Python or Node.js test suite", "They can be published")
    loop, = [line.replace("1.0.0", version) for line in script.splitlines() if line.startswith("for ")]
    done = run("bash", "-e", "-c", loop, check=False, text=True, cwd=ROOT, env=npm_env, timeout=TIMEOUT)
    succeeds(done, loop)


def test_the_npm_command_adds_az(published_as_releasing_says, npm_env, version_output, work):
    command, = documents.channel_commands("npm")
    project = work / "npm-project"
    shutil.copytree(ROOT / "test/release/ecosystems/project", project)
    run("sh", "-e", "-c", command, cwd=project, env=npm_env, timeout=TIMEOUT)
    done = run(project / "node_modules/.bin/az", "version", check=False, timeout=TIMEOUT)
    assert (done.returncode, done.stdout, done.stderr) == (0, version_output, b"")


@pytest.mark.parametrize("manager", ["pnpm", "yarn1", "yarn4-pnp"])
def test_the_managers_commands_are_those_that_test_ecosystems_runs(manager):
    """pnpm and yarn add az-stand-in in test_ecosystems.py, with the README's words and options of their own
    (a store and cache of the run's, the registry): the README's words are those, in their order."""
    channel = "pnpm" if manager == "pnpm" else "yarn"
    name, *words = documents.channel_commands(channel)[0].split()
    runs = MANAGER[manager]
    assert name == runs.name
    given = [word for word in runs.add if word in words]
    assert given == words, f"README.md's {channel} command is {name} {' '.join(words)}; test_ecosystems.py adds " \
                           f"with {' '.join(runs.add)}"


# The next release, published as RELEASING.md says onto this one.

NEXT_VERSION = re.sub(r"[0-9]+$", lambda number: str(int(number.group()) + 1), project.version())


@pytest.fixture(scope="session")
def next_release(work, dist, fingerprint, tmp_path_factory):
    """The next release, made as RELEASING.md's publishing says: in a copy of the sources, the version raised
    in project.json and an entry for it at the top of the changelog, committed; the copies of
    this release's repositories beside it, as ../published/apt and ../published/rpm; then its publishing
    command, with the release's key and URL where the copy's dist/ is."""
    sources = work / "next/az"
    listed = run("git", "ls-files", "-z", "--cached", "--others", "--exclude-standard", cwd=ROOT).stdout
    for name in filter(None, listed.decode().split("\0")):
        if (ROOT / name).is_file():
            (sources / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, sources / name)
    facts = sources / "project.json"
    facts.write_text(facts.read_text().replace(f'"version": "{project.version()}"', f'"version": "{NEXT_VERSION}"', 1))
    changelog = sources / "release/debian/changelog"
    changelog.write_text(f"az ({NEXT_VERSION}) unstable; urgency=medium\n\n  * The next release.\n\n"
                         f" -- {project.AUTHORS} <{project.CONTACT}>  Thu, 17 Dec 2026 00:00:00 +0000\n\n"
                         + changelog.read_text())
    identity = {"GIT_AUTHOR_NAME": "publisher", "GIT_AUTHOR_EMAIL": "publisher@example.com",
                "GIT_COMMITTER_NAME": "publisher", "GIT_COMMITTER_EMAIL": "publisher@example.com"}
    for words in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", f"Release {NEXT_VERSION}"]):
        run("git", *words, cwd=sources, env={**os.environ, **identity})
    for repository in ("apt", rpm.REPOSITORY):
        shutil.copytree(dist / repository, work / "next/published" / repository)
    home = tmp_path_factory.mktemp("publisher") / "gnupg"
    shutil.copytree(SIGNING / "gnupg", home, ignore=shutil.ignore_patterns("S.*"))
    command = documents.replaced(publishing_command(), KEY=fingerprint, URL=shlex.quote((sources / "dist").as_uri()))
    environment = {key: value for key, value in os.environ.items() if not key.startswith("AZ_")}
    try:
        done = run("sh", "-e", "-c", command, check=False, text=True, cwd=sources, timeout=3600,
                   env={**environment, "GNUPGHOME": str(home), "PYTHONPYCACHEPREFIX": str(work / "next/python-cache")})
    finally:
        run("gpgconf", "--homedir", home, "--kill", "gpg-agent", check=False)
    succeeds(done, "RELEASING.md's publishing of the next release")
    return sources / "dist"


def test_the_next_release_keeps_every_deb_of_this_one(next_release, dist, version):
    pool = next_release / "apt/pool/main/a/az"
    for deb in dist.glob("az_*.deb"):
        assert (pool / deb.name).read_bytes() == deb.read_bytes(), f"the next release's pool lacks {deb.name}"
        assert (pool / deb.name.replace(f"_{version}_", f"_{NEXT_VERSION}_")).is_file()


def test_the_apt_commands_install_the_next_release_and_go_back(next_release, site, url, minimal_root, version,
                                                                  tmp_path):
    """The README's APT commands, with URL where the next release is published, install it; the table's
    apt-get install az=1.0.0 then takes this release back, once its question is answered."""
    shutil.copytree(next_release / "apt", site / "next/apt")
    machine = Chroot(minimal_root, tmp_path)
    script = documents.replaced(documents.block(documents.README, "APT: Debian and Ubuntu", FORMS["root"]),
                                URL=f"{url}/next")
    succeeds(machine.sh(script), "the README's APT commands")
    assert machine.sh("dpkg-query -W -f='${Version}' az").stdout == NEXT_VERSION
    rows = {row[0].content: row for row in documents.table(documents.README, "channel")}
    back, = [span for span in documents.code_spans(rows["apt"][2]) if "=" in span]
    succeeds(machine.sh(back.replace("1.0.0", version), answers="y\n"), back)
    assert machine.sh("dpkg-query -W -f='${Version}' az").stdout == version
    machine.assert_az_answers()


def test_the_image_commands_run_as_releasing_says(podman, dist, version, tmp_path):
    """The lines of RELEASING.md's block for docker and podman, each given to podman, which takes docker's words
    alike; ctr needs containerd and skopeo a registry, which test_image.py starts."""
    script = documents.block(documents.RELEASING, "Container image", "the release's time and mode 0755")
    lines = [line.split("#")[0].split() for line in script.splitlines()]
    runs = [words for words in lines if words and words[0] in ("docker", "podman")]
    assert runs, f"RELEASING.md's image block runs neither docker nor podman:\n{script}"
    for words in runs:
        words = [word.replace("1.0.0", version) for word in words]
        done = run(*podman.command, *words[1:], check=False, cwd=dist, env=podman.env, timeout=TIMEOUT)
        assert done.returncode == 0, f"{' '.join(words)}: {done.stderr}"
        if words[1] == "run":
            assert (done.stdout, done.stderr) == ((ROOT / "test/documents/account.json").read_bytes(), b"")
