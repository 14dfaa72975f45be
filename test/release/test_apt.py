# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The checks of the signed APT repository that the release makes in
dist/apt, as apt takes it: in a throwaway root of each architecture of the
release's .debs, over file: and over HTTP (a server on the loopback), with
the README's source line and the repository's keyring, apt-get installs az
(/usr/bin/az is then az through the alternatives, and it answers each
document byte for byte), upgrades it to the next version published onto
the repository with the release tool, goes back to the release's version,
which the repository keeps, and removes it. A source whose keyring is another
key's, a Packages file changed after signing and a .deb missing from the
pool are each refused, and the publishing refuses a previous repository
that lost a .deb, or a version again with other bytes, and takes one only
as the release's key signed it: it refuses, in one line and writing
nothing, indices changed, a .deb and its entry added and an index added
after signing, a .deb that no index names, InRelease signed by another key,
and neither InRelease nor Release.gpg, and takes Release with Release.gpg. The repository holds
the release's .debs byte for byte, its keyring is the signing key alone,
and a second run gives the same Release, dated at the release's time."""
import email.utils
import functools
import gzip
import os
import re
import shutil
import subprocess
import sys

import pytest

from helpers import RELEASED_LINUX, ROOT, SIGNING, answers_every_query, needs_row, release_build, run, serve_http
from release.tool import apt
from release.tool import project
from release.tool import release
from test_packages import assert_links_are_az, empty_machine, folders, write

# The architectures of the release's .debs, from the rows of the table that it holds, and the row of each.
# Its checks install this machine's az of the repository, and publish onto it.
pytestmark = needs_row("linux-x86_64")
ROWS = {architecture: target for target in RELEASED_LINUX for architecture in target.debian}
ARCHITECTURES = sorted(ROWS)
KEYRING = "/usr/share/keyrings/" + apt.KEYRING
VERSION = project.version()
# The next version, which the checks make of the release's .debs.
UPGRADE = re.sub(r"[0-9]+$", lambda number: str(int(number.group()) + 1), VERSION)


def source_line(url):
    """The README's source line, with the repository's URL for its placeholder."""
    line, = re.findall(r"deb \[signed-by=[^]]+\] URL/apt [\w-]+ \w+", (ROOT / "README.md").read_text(encoding="utf-8"))
    return line.replace("URL/apt", url)


@pytest.fixture(scope="session")
def publish(tmp_path_factory):
    """The release tool's command that publishes .debs, signed by the release's throwaway key from a copy of
    its keyring: the other checks of the release stop the agent of the keyring itself as they end."""
    home = tmp_path_factory.mktemp("signing") / "gnupg"
    shutil.copytree(SIGNING / "gnupg", home, ignore=shutil.ignore_patterns("S.*"))
    yield functools.partial(publish_debs, home)
    subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"], capture_output=True)


def publish_debs(home, repository, debs, epoch, previous=None):
    # The checks' own Python, Debian's, which has python3-debian.
    return subprocess.run(
        [sys.executable, "-m", "release.tool", "apt-repository", repository, *debs, "--key",
         (SIGNING / "fingerprint").read_text().strip(), "--epoch", str(epoch),
         *(["--previous", previous] if previous else [])],
        cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True, text=True,
        env={**os.environ, "GNUPGHOME": str(home)})


def repacked(deb, folder, fields):
    """The .deb made again with the control fields given."""
    tree = folder / deb.stem
    run("dpkg-deb", "-R", deb, tree)
    control = (tree / "DEBIAN/control").read_text()
    for name, value in fields.items():
        control = re.sub(rf"^{name}: .*$", f"{name}: {value}", control, flags=re.MULTILINE)
    (tree / "DEBIAN/control").write_text(control)
    output = folder / deb.name.replace(f"_{VERSION}_", f"_{fields.get('Version', VERSION)}_")
    run("dpkg-deb", "--root-owner-group", "--build", tree, output)
    return output


def paragraphs(index):
    return [dict(re.findall(r"^(\S+): (.*)$", paragraph, re.MULTILINE))
            for paragraph in index.read_text(encoding="utf-8").split("\n\n") if paragraph.strip()]


class Machine:
    """A throwaway root of one architecture for apt: its sources, keyrings, lists, cache and log, and dpkg's
    database, which apt's dpkg acts on, with the maintainer scripts outside it and DPKG_ROOT naming it (as
    test_packages.py's dpkg does)."""

    def __init__(self, folder, architecture):
        self.root = empty_machine(folder / "root", manual_pages=True)
        self.target = ROWS[architecture]
        folders(self.root, "etc/apt/apt.conf.d", "etc/apt/preferences.d", "etc/apt/sources.list.d",
                "etc/apt/trusted.gpg.d", "var/lib/apt/lists/partial", "var/cache/apt/archives/partial",
                "var/log/apt", "usr/share/keyrings")
        self.config = folder / "apt.conf"
        # apt's methods are this machine's; its own user cannot enter pytest's folders, which are root's alone;
        # no proxy of the environment stands between it and the loopback; dpkg is this machine's, of another
        # architecture than the root's.
        write(self.config, f"""\
Dir "{self.root}/";
Dir::Bin::Methods "/usr/lib/apt/methods";
APT::Architecture "{architecture}";
APT::Architectures {{ "{architecture}"; }};
APT::Sandbox::User "root";
Acquire::http::Proxy "DIRECT";
DPkg::Options {{ "--root={self.root}"; "--force-script-chrootless"; "--log=/dev/null"; "--force-architecture"; }};
""")

    def add_source(self, url):
        """The keyring downloaded from the repository as the README says, and its source line."""
        run("curl", "-fsSLo", str(self.root) + KEYRING, f"{url}/{apt.KEYRING}")
        write(self.root / "etc/apt/sources.list.d/az.list",
              source_line(url).replace(KEYRING, str(self.root) + KEYRING) + "\n")

    def apt_get(self, *words):
        # apt's messages untranslated, as the checks read them.
        return subprocess.run(["apt-get", "-q", "-y", *words], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, env={**os.environ, "APT_CONFIG": str(self.config), "LC_ALL": "C",
                                              "DEBIAN_FRONTEND": "noninteractive"})

    def must(self, *words):
        result = self.apt_get(*words)
        assert result.returncode == 0, \
            f"apt-get {' '.join(words)} exited with {result.returncode}:\n{result.stdout}{result.stderr}"

    def installed(self):
        """The version of az that dpkg has installed, or None."""
        result = subprocess.run(["dpkg-query", f"--admindir={self.root}/var/lib/dpkg", "-W",
                                 "-f=${db:Status-Abbrev}${Version}", "az"], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True)
        if result.returncode != 0:
            return None
        return result.stdout.removeprefix("ii ")

    def assert_az_answers(self):
        assert_links_are_az(self.root)
        answers_every_query(self.root / "usr/lib/az/bin/az", self.target)


@pytest.fixture(scope="session")
def repository(dist):
    folder = dist / "apt"
    if not (folder / "dists/stable/InRelease").is_file():
        pytest.fail(f"{folder} holds no signed repository: run test/release/make_signed_release.sh first")
    return folder


@pytest.fixture(scope="session")
def epoch():
    """The release's time, as the release's first Linux build was given it."""
    return release.epoch_of(release_build(RELEASED_LINUX[0].name))


@pytest.fixture(scope="session")
def upgraded(publish, repository, dist, epoch, tmp_path_factory):
    """The repository with the next version of each .deb published onto it."""
    folder = tmp_path_factory.mktemp("upgrade")
    debs = [repacked(deb, folder, {"Version": UPGRADE}) for deb in sorted(dist.glob("az_*.deb"))]
    result = publish(folder / "apt", debs, epoch, previous=repository)
    assert result.returncode == 0, result.stderr
    return folder / "apt"


@pytest.fixture(scope="session")
def server(tmp_path_factory):
    """An HTTP server on a free port of the loopback that serves pytest's folder, which holds each test's own."""
    top = tmp_path_factory.getbasetemp()
    with serve_http(top) as url:
        yield top, url


def served(folder, transport, server):
    """The URL of a folder under the test's own, by file: or over HTTP."""
    if transport == "file":
        return folder.as_uri()
    top, address = server
    return f"{address}/{folder.relative_to(top)}"


@pytest.mark.parametrize("architecture", ARCHITECTURES)
@pytest.mark.parametrize("transport", ("file", "http"))
def test_apt_installs_upgrades_goes_back_and_removes(transport, architecture, repository, upgraded, server, tmp_path):
    site = tmp_path / "site/apt"
    shutil.copytree(repository, site)
    machine = Machine(tmp_path, architecture)
    machine.add_source(served(site, transport, server))
    machine.must("update")
    machine.must("install", "az")
    assert machine.installed() == VERSION
    machine.assert_az_answers()

    # The site now serves the next release's repository.
    shutil.rmtree(site)
    shutil.copytree(upgraded, site)
    machine.must("update")
    machine.must("upgrade")
    assert machine.installed() == UPGRADE
    machine.assert_az_answers()

    machine.must("install", "--allow-downgrades", f"az={VERSION}")
    assert machine.installed() == VERSION
    machine.assert_az_answers()

    machine.must("remove", "az")
    assert machine.installed() is None
    assert not os.path.lexists(machine.root / "usr/bin/az"), "/usr/bin/az outlives az"
    assert not (machine.root / "usr/lib/az").exists(), "/usr/lib/az outlives az"


@pytest.fixture(scope="session")
def other_keyring(tmp_path_factory):
    """A binary keyring of another key than the release's."""
    folder = tmp_path_factory.mktemp("other-key")
    home = folder / "gnupg"
    home.mkdir(mode=0o700)
    gpg = ["gpg", "--homedir", home, "--batch", "--quiet"]
    run(*gpg, "--passphrase", "", "--quick-generate-key", "another key <other@example.com>", "default", "sign",
        "never")
    run(*gpg, "--export", "--output", folder / apt.KEYRING)
    yield folder / apt.KEYRING
    subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"], capture_output=True)


def signed_by_another_key(site, machine, other_keyring):
    shutil.copyfile(other_keyring, machine.root / KEYRING.lstrip("/"))
    # apt names the key that it lacks, the release's: by its long key ID (gpgv's NO_PUBKEY) or by the whole
    # fingerprint (sqv's), which both end in that ID.
    key_id = (SIGNING / "fingerprint").read_text().strip()[-16:]
    return "update", rf"(?i){key_id}"


def packages_changed_after_signing(site, machine, other_keyring):
    for index in site.glob("dists/stable/main/binary-*/Packages*"):
        opened = gzip.open if index.suffix == ".gz" else open
        with opened(index, "rt") as file:
            text = file.read()
        with opened(index, "wt") as file:
            file.write(text.replace("Section: devel", "Section: misc"))
    return "update", r"Hash Sum mismatch|unexpected size"


def deb_missing_from_the_pool(site, machine, other_keyring):
    for deb in site.glob("pool/main/a/az/*.deb"):
        deb.unlink()
    return "install", r"Failed to fetch"


@pytest.mark.parametrize("damage", (signed_by_another_key, packages_changed_after_signing,
                                    deb_missing_from_the_pool), ids=lambda damage: damage.__name__)
def test_apt_refuses_a_damaged_repository(damage, repository, other_keyring, tmp_path):
    site = tmp_path / "site/apt"
    shutil.copytree(repository, site)
    machine = Machine(tmp_path, ARCHITECTURES[0])
    machine.add_source(site.as_uri())
    refusing, message = damage(site, machine, other_keyring)
    for step, words in (("update", ["update"]), ("install", ["install", "az"])):
        result = machine.apt_get(*words)
        if step == refusing:
            break
        assert result.returncode == 0, f"apt-get {step} exited with {result.returncode}:\n{result.stderr}"
    assert result.returncode != 0 and re.search(message, result.stdout + result.stderr), \
        f"apt-get {refusing} took the repository (exit status {result.returncode}):\n{result.stdout}{result.stderr}"
    machine.apt_get("install", "az")
    assert machine.installed() is None, "az was installed from the damaged repository"


def test_repository_holds_the_release_debs(repository, dist):
    debs = sorted(dist.glob("az_*.deb"))
    assert debs, "dist/ holds no .deb"
    indexed = {}
    for index in repository.glob("dists/stable/main/binary-*/Packages"):
        for paragraph in paragraphs(index):
            indexed[paragraph["Filename"]] = (paragraph["Architecture"], paragraph["SHA256"])
    expected = {f"{apt.POOL}/{deb.name}": (run("dpkg-deb", "-f", deb, "Architecture", text=True).stdout.strip(),
                                          run("sha256sum", deb, text=True).stdout.split()[0]) for deb in debs}
    assert indexed == expected
    assert [deb.name for deb in debs if (repository / apt.POOL / deb.name).read_bytes() != deb.read_bytes()] == []
    architectures = sorted({architecture for architecture, _ in expected.values()})
    assert paragraphs(repository / "dists/stable/Release")[0]["Architectures"].split() == architectures
    assert sorted(str(path.relative_to(repository)) for path in repository.rglob("*") if path.is_file()) == sorted([
        apt.KEYRING, *expected, *(f"dists/stable/{name}" for name in ("Release", "InRelease", "Release.gpg")),
        *(f"dists/stable/main/binary-{architecture}/{name}" for architecture in architectures
          for name in ("Packages", "Packages.gz"))])


def test_keyring_is_the_signing_key_alone(repository, tmp_path):
    home = tmp_path / "gnupg"
    home.mkdir(mode=0o700)
    records = run("gpg", "--homedir", home, "--batch", "--with-colons", "--show-keys", repository / apt.KEYRING,
                  text=True).stdout
    assert re.findall(r"^pub:.*\nfpr:+([0-9A-F]+):$", records, re.MULTILINE) == \
        [(SIGNING / "fingerprint").read_text().strip()]


def test_a_second_run_gives_the_same_release(publish, repository, dist, epoch, tmp_path):
    result = publish(tmp_path / "apt", sorted(dist.glob("az_*.deb")), epoch)
    assert result.returncode == 0, result.stderr
    made = (tmp_path / "apt/dists/stable/Release").read_bytes()
    assert made == (repository / "dists/stable/Release").read_bytes()
    date, = re.findall(r"^Date: (.*)$", made.decode(), re.MULTILINE)
    assert email.utils.parsedate_to_datetime(date).timestamp() == epoch


def lose_a_deb(previous, upgraded, folder):
    """The next release published onto a repository that lost one of its .debs."""
    shutil.copytree(previous, folder / "previous")
    lost = sorted((folder / "previous" / apt.POOL).glob("*.deb"))[0]
    lost.unlink()
    return (folder / "previous", sorted((upgraded / apt.POOL).glob(f"az_{UPGRADE}_*.deb")),
            f"lacks {apt.POOL}/{lost.name}, which its indices list")


def change_a_published_deb(previous, upgraded, folder):
    deb = sorted((previous / apt.POOL).glob("*.deb"))[0]
    return previous, [repacked(deb, folder, {"Section": "misc"})], f"{apt.POOL}/{deb.name} is published already"


@pytest.mark.parametrize("damage", (lose_a_deb, change_a_published_deb), ids=lambda damage: damage.__name__)
def test_publishing_refuses(damage, publish, repository, upgraded, epoch, tmp_path):
    previous, debs, message = damage(repository, upgraded, tmp_path)
    result = publish(tmp_path / "apt", debs, epoch, previous=previous)
    assert result.returncode != 0 and message in result.stderr, \
        f"the publishing exited with {result.returncode}:\n{result.stdout}{result.stderr}"


def indices_changed_after_signing(previous, folder, other_home):
    for index in sorted(previous.glob("dists/stable/main/binary-*/Packages")):
        index.write_text(index.read_text().replace("Section: devel", "Section: misc"))
    return rf"{previous}/dists/stable/main/binary-amd64/Packages: its bytes are other than those that its signed " \
        "Release gives"


def older(previous, folder):
    """An az 0.9.9 for amd64, in the previous repository's pool."""
    deb = repacked(previous / apt.POOL / f"az_{VERSION}_amd64.deb", folder, {"Version": "0.9.9"})
    return shutil.copy(deb, previous / apt.POOL)


def a_deb_and_its_entry_added_after_signing(previous, folder, other_home):
    older(previous, folder)
    index = run("apt-ftparchive", "--arch", "amd64", "packages", "pool", cwd=previous).stdout
    (previous / "dists/stable/main/binary-amd64/Packages").write_bytes(index)
    (previous / "dists/stable/main/binary-amd64/Packages.gz").write_bytes(gzip.compress(index))
    return rf"{previous}/dists/stable/main/binary-amd64/Packages: its bytes are other than those that its signed " \
        "Release gives"


def a_deb_that_no_index_names(previous, folder, other_home):
    return rf"{older(previous, folder)}: no index that its signed Release covers names it"


def an_index_that_the_release_does_not_cover(previous, folder, other_home):
    index = previous / "dists/stable/main/binary-riscv64/Packages"
    index.parent.mkdir()
    shutil.copyfile(previous / "dists/stable/main/binary-amd64/Packages", index)
    return rf"{index}: its signed Release does not cover it"


def signed_by_another_key_only(previous, folder, other_home):
    suite = previous / "dists/stable"
    gpg = ["gpg", "--homedir", other_home, "--batch", "--yes", "--quiet"]
    run(*gpg, "--clearsign", "--output", suite / "InRelease", suite / "Release")
    run(*gpg, "--armor", "--detach-sign", "--output", suite / "Release.gpg", suite / "Release")
    return rf"{suite}/InRelease: it is signed by another key, [0-9A-F]{{40}}, not by " \
        rf"{(SIGNING / 'fingerprint').read_text().strip()}"


def in_release_removed(previous, folder, other_home):
    (previous / "dists/stable/InRelease").unlink()
    (previous / "dists/stable/Release.gpg").unlink()
    return rf"{previous}/dists/stable holds neither InRelease nor Release with Release.gpg: nothing is signed there"


def in_release_removed_and_release_changed(previous, folder, other_home):
    (previous / "dists/stable/InRelease").unlink()
    release = previous / "dists/stable/Release"
    release.write_text(release.read_text().replace("Suite: stable", "Suite: unstable"))
    return rf"{previous}/dists/stable/Release.gpg: its signature by [0-9A-F]{{40}} is of other bytes: " \
        "what it signs was changed after signing"


def in_release_removed_release_gpg_kept(previous, folder, other_home):
    """Release with its detached signature, which apt reads where InRelease is missing: taken."""
    (previous / "dists/stable/InRelease").unlink()


@pytest.mark.parametrize("plant", (
    indices_changed_after_signing, a_deb_and_its_entry_added_after_signing, a_deb_that_no_index_names,
    an_index_that_the_release_does_not_cover, signed_by_another_key_only, in_release_removed,
    in_release_removed_and_release_changed, in_release_removed_release_gpg_kept), ids=lambda plant: plant.__name__)
def test_publishing_takes_a_previous_repository_only_as_the_release_key_signed_it(
        plant, publish, repository, upgraded, epoch, other_keyring, tmp_path):
    previous = tmp_path / "previous"
    shutil.copytree(repository, previous)
    (tmp_path / "debs").mkdir()
    refusal = plant(previous, tmp_path / "debs", other_keyring.parent / "gnupg")
    debs = sorted((upgraded / apt.POOL).glob(f"az_{UPGRADE}_*.deb"))
    result = publish(tmp_path / "apt", debs, epoch, previous=previous)
    if refusal is None:
        assert result.returncode == 0, result.stderr
        assert sorted(path.name for path in (tmp_path / "apt" / apt.POOL).iterdir()) == \
            sorted(path.name for path in (upgraded / apt.POOL).iterdir())
    else:
        assert (result.returncode, result.stdout) == (1, "") and \
            re.fullmatch(f"az: the APT repository cannot be made: {refusal}\n", result.stderr), result.stderr
        assert not (tmp_path / "apt").exists(), "the refused publishing wrote the repository"
