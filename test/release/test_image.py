# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The release's container image, dist/az-VERSION-oci.tar, with a real
engine and a real registry, all on the loopback: podman loads it and runs
each query, plain and with --read-only --network none --cap-drop all as
the image's own user; a job image made FROM scratch with COPY --from takes
az out of it and answers; skopeo pushes the whole index to Debian's
docker-registry, started on a free port of 127.0.0.1, and podman pulls it
back by digest and runs it; skopeo reads the archive as Docker's own
archive format, as docker load does. Then the archive itself: the release
tool checks its tar headers and each layer's (owner 0:0, modes, the
release's time), the platforms (linux/amd64, linux/arm64/v8) and the names
for Docker and containerd; each image is one layer holding only az and its
documents, with az's user, entry point and annotations, and each az is the
release's build of that CPU. The arm64 image cannot run as a container
here (the machine has no binfmt_misc), so its az answers under qemu's
user-mode emulator instead.
podman runs with a configuration and storage of its own in the build tree
(runc, cgroupfs, resource limits no higher than this process's, the vfs
driver), leaving the machine's own container configuration alone. Its run
root, which holds sockets and whose path podman limits to 50 characters,
and its temporary folder, otherwise the /run/libpod of every run on the
machine, are in a folder of their own under the system's temporary folder,
wherever the sources are.
  pytest-3 test/release/test_image.py [-k CASE]   (after scripts/package.sh)"""
import collections
import json
import os
import pathlib
import re
import resource
import shutil
import subprocess
import tarfile
import tempfile
import time

import pytest

import dist_checks
from helpers import QUERIES, RELEASED_LINUX, ROOT, needs_row, release_build, run, run_az, stop
from release.tool import release

# Each query alone and, once, with options after it, and words that az answers with silence.
OPTIONS = ["--output tsv --query x", "-o none --subscription y", "--resource z --help"]
ANSWERED = [" ".join(words) for words in QUERIES] + [" ".join(words + (options,))
                                                     for words, options in zip(QUERIES, OPTIONS)]
SILENT = ["", "Version", "--version", "account", "account list", "show version"]
WORDS = ANSWERED + SILENT

# The engine runs the image of this machine's platform.
pytestmark = needs_row("linux-x86_64")
# Each way that a caller runs the image: a name for the case, the fixture
# that gives the image's reference, and podman run's options. All but the
# first give the container no network: az needs none, and setting one up
# costs a container more than az's run.
Run = collections.namedtuple("Run", "name image options")
RUNS = [
    Run("by-name", "image", ()),
    Run("short-name", "short_name", ("--network", "none")),
    Run("confined", "image", ("--read-only", "--network", "none", "--cap-drop", "all")),
    Run("job", "job_image", ("--network", "none")),
    Run("registry", "pulled", ("--network", "none")),
]
# Each image of the index by Docker's tag of it (amd64, arm64, armv6, ...): its platform and its Linux target.
PLATFORMS = {platform["tag"]: (platform["architecture"], platform["variant"], target)
             for target in RELEASED_LINUX for platform in target.oci}
ARCHITECTURES = list(PLATFORMS)
LAYER_FILES = ["usr/", "usr/bin/", "usr/bin/az", "usr/share/", "usr/share/doc/", "usr/share/doc/az/",
               "usr/share/doc/az/LICENSE", "usr/share/doc/az/NOTICES", "usr/share/doc/az/az.cdx.json"]
USER = "65534:65534"
TIMEOUT = 300


def words_id(words):
    return words or "no words"


@pytest.fixture(scope="session")
def archive(dist, version):
    path = dist / f"az-{version}-oci.tar"
    if not path.is_file():
        pytest.fail(f"{path} is missing: run scripts/package.sh first")
    return path


@pytest.fixture(scope="session")
def work():
    """build/image-check, made afresh and removed at the end, whatever the
    cases gave: podman's storage and the registry's folder are in it."""
    folder = ROOT / "build/image-check"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    yield folder
    shutil.rmtree(folder)


@pytest.fixture(scope="session")
def releases(dist, version, work):
    """The release's own az of each CPU, whose answers the image's must be."""
    folders = {}
    for tag, (_, _, target) in PLATFORMS.items():
        folders[tag] = work / f"release-{tag}"
        folders[tag].mkdir()
        run("tar", "-C", folders[tag], "--strip-components=1", "-xzf",
            dist / f"az-{version}-Linux-{target.processor}.tar.gz", timeout=TIMEOUT)
    return folders


def limit(kind):
    """A soft limit of this process, at most 1024: the limits that containers
    get may not exceed this process's own, since raising one needs a
    capability that the machine's processes lack."""
    soft = resource.getrlimit(kind)[0]
    return 1024 if soft == resource.RLIM_INFINITY else min(soft, 1024)


class Podman:
    """podman and skopeo with the configuration and storage in FOLDER, the
    run root and temporary folder in RUN_FOLDER."""

    def __init__(self, folder, run_folder):
        nofile, nproc = limit(resource.RLIMIT_NOFILE), limit(resource.RLIMIT_NPROC)
        (folder / "containers.conf").write_text(
            "[containers]\n"
            f'default_ulimits = ["nofile={nofile}:{nofile}", "nproc={nproc}:{nproc}"]\n'
            "[engine]\n"
            'runtime = "runc"\n'
            'cgroup_manager = "cgroupfs"\n'
            'events_logger = "file"\n'
            f'tmp_dir = {json.dumps(str(run_folder / "tmp"))}\n')
        (folder / "storage.conf").write_text(
            "[storage]\n"
            'driver = "vfs"\n'
            f'graphroot = {json.dumps(str(folder / "storage"))}\n'
            f'runroot = {json.dumps(str(run_folder / "root"))}\n')
        (folder / "registries.conf").write_text("unqualified-search-registries = []\n")
        self.env = {**os.environ, "CONTAINERS_CONF": str(folder / "containers.conf"),
                    "CONTAINERS_STORAGE_CONF": str(folder / "storage.conf"),
                    "CONTAINERS_REGISTRIES_CONF": str(folder / "registries.conf"),
                    # Podman 5 warns on every command of a machine whose cgroups are version 1: of the machine, not
                    # of the image, whose commands' standard error the checks hold empty.
                    "PODMAN_IGNORE_CGROUPSV1_WARNING": "1"}
        self.command = ["podman", "--root", folder / "storage", "--runroot", run_folder / "root",
                        "--storage-driver", "vfs"]

    def __call__(self, *arguments):
        return run(*self.command, *arguments, env=self.env, timeout=TIMEOUT).stdout.decode()

    def run(self, *arguments):
        return run(*self.command, "run", "--rm", *arguments, check=False, env=self.env, timeout=TIMEOUT)

    def skopeo(self, *arguments):
        return run("skopeo", *arguments, env=self.env, timeout=TIMEOUT).stdout.decode()


@pytest.fixture(scope="session")
def podman(work):
    run_folder = pathlib.Path(tempfile.mkdtemp(prefix="az-podman-"))
    yield Podman(work, run_folder)
    shutil.rmtree(run_folder)


@pytest.fixture(scope="session")
def image(podman, archive, version):
    podman("load", "-q", "-i", archive)
    return f"docker.io/library/az:{version}"


@pytest.fixture(scope="session")
def short_name(image, version):
    """The name that Docker and the README use, which podman resolves to the loaded image."""
    return f"az:{version}"


@pytest.fixture(scope="session")
def job_image(podman, short_name, work):
    (work / "job").mkdir()
    (work / "job/Containerfile").write_text(
        f'FROM scratch\nCOPY --from={short_name} /usr/bin/az /usr/bin/az\nENTRYPOINT ["/usr/bin/az"]\n')
    podman("build", "-q", "--pull=never", "-t", "localhost/job", work / "job")
    return "localhost/job"


@pytest.fixture(scope="session")
def registry(work):
    """Debian's docker-registry on a free port of 127.0.0.1: its port. It is
    stopped at the end, unless it has stopped by then."""
    (work / "registry.yml").write_text(
        "version: 0.1\n"
        "log:\n"
        "  level: info\n"
        "storage:\n"
        "  filesystem:\n"
        f"    rootdirectory: {json.dumps(str(work / 'registry'))}\n"
        "http:\n"
        "  addr: 127.0.0.1:0\n")
    log = work / "registry.log"
    with open(log, "wb") as output:
        process = subprocess.Popen(["docker-registry", "serve", work / "registry.yml"], stdin=subprocess.DEVNULL,
                                   stdout=output, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 60
        while True:
            found = re.search(r'msg="listening on 127\.0\.0\.1:([0-9]+)"', log.read_text(errors="replace"))
            if found:
                break
            if process.poll() is not None:
                pytest.fail(f"the registry did not start (status {process.returncode}): {log.read_text()}")
            if time.monotonic() > deadline:
                pytest.fail(f"the registry names no port: {log.read_text()}")
            time.sleep(0.1)
        yield int(found.group(1))
    finally:
        stop(process)


@pytest.fixture(scope="session")
def pushed(podman, registry, archive, version, work):
    """skopeo pushes the whole index to the registry: the digest it pushed."""
    podman.skopeo("--insecure-policy", "copy", "-q", "--all", "--dest-tls-verify=false",
                  "--digestfile", work / "digest", f"oci-archive:{archive}",
                  f"docker://127.0.0.1:{registry}/az:{version}")
    return (work / "digest").read_text()


@pytest.fixture(scope="session")
def pulled(podman, registry, pushed):
    """The image that podman pulls back from the registry by the digest of the archive's index."""
    reference = f"127.0.0.1:{registry}/az@{pushed}"
    podman("pull", "-q", "--tls-verify=false", reference)
    return reference


@pytest.fixture(scope="session")
def layout(archive):
    """The archive's files by name."""
    with tarfile.open(archive) as tar:
        return {member.name: tar.extractfile(member).read() for member in tar if member.isfile()}


def blob(layout, digest):
    return layout["blobs/sha256/" + digest.split(":", 1)[1]]


@pytest.fixture(scope="session")
def index_digest(layout):
    return json.loads(layout["index.json"])["manifests"][0]["digest"]


@pytest.fixture(scope="session")
def index(layout, index_digest):
    return json.loads(blob(layout, index_digest))


Image = collections.namedtuple("Image", "manifest config manifest_bytes config_bytes layer root")


@pytest.fixture(scope="session")
def images(layout, index, work):
    """The image of a CPU: its manifest and config, as read and as bytes,
    its layer and the folder that the layer is unpacked in."""
    made = {}

    def image_of(architecture):
        if architecture not in made:
            wanted = PLATFORMS[architecture][:2]
            digests = [descriptor["digest"] for descriptor in index["manifests"]
                       if (descriptor["platform"]["architecture"], descriptor["platform"].get("variant", "")) == wanted]
            assert len(digests) == 1, f"the index lists {len(digests)} images of {architecture}: {index}"
            manifest_bytes = blob(layout, digests[0])
            manifest = json.loads(manifest_bytes)
            config_bytes = blob(layout, manifest["config"]["digest"])
            layer = work / f"layer-{architecture}.tar.gz"
            layer.write_bytes(blob(layout, manifest["layers"][0]["digest"]))
            root = work / f"root-{architecture}"
            with tarfile.open(layer) as tar:
                tar.extractall(root)
            made[architecture] = Image(manifest, json.loads(config_bytes), manifest_bytes, config_bytes, layer, root)
        return made[architecture]
    return image_of


def git(*arguments):
    process = subprocess.run(["git", *arguments], cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True,
                             text=True)
    return process.stdout.strip() if process.returncode == 0 else None


def test_the_release_az_prints_the_version_document(releases, version_output):
    answer = run_az(releases["amd64"] / "bin/az", "version")
    assert (answer.returncode, answer.stdout, answer.stderr) == (0, version_output, b"")


@pytest.mark.parametrize("words", WORDS, ids=words_id)
@pytest.mark.parametrize("way", RUNS, ids=lambda way: way.name)
def test_podman_runs_the_image(request, podman, releases, way, words):
    """The exact bytes of the release's az on standard output, nothing on standard error, status 0."""
    reference = request.getfixturevalue(way.image)
    expected = run_az(releases["amd64"] / "bin/az", *words.split()).stdout
    answer = podman.run(*way.options, reference, *words.split())
    assert (answer.returncode, answer.stdout, answer.stderr.decode(errors="replace")) == (0, expected, "")


def test_the_image_runs_az_as_nobody_with_no_default_words(podman, image):
    assert podman("image", "inspect", "--format", "{{.Config.User}} {{.Config.Entrypoint}} {{.Config.Cmd}}",
                  image) == f"{USER} [/usr/bin/az] []\n"


def test_the_registry_holds_the_index_of_the_archive(pushed, index_digest):
    assert pushed == index_digest


@pytest.mark.parametrize("suffix, platform", [("", "linux/amd64")] + [
    (f"-{tag}", f"linux/{architecture}") for tag, (architecture, _, _) in PLATFORMS.items()],
    ids=["az:VERSION"] + [f"az:VERSION-{tag}" for tag in PLATFORMS])
def test_skopeo_reads_the_archive_as_a_docker_archive(podman, archive, version, suffix, platform):
    assert podman.skopeo("inspect", "--format", "{{.Os}}/{{.Architecture}}",
                         f"docker-archive:{archive}:az:{version}{suffix}") == platform + "\n"


def test_the_release_tool_checks_tar_headers_platforms_and_names(archive):
    dist_checks.check_image(archive, release.epoch_of(release_build("linux-x86_64")))


def test_index_json_names_one_image(layout):
    manifests = json.loads(layout["index.json"])["manifests"]
    assert len(manifests) == 1, f"index.json names {len(manifests)} images"


def test_the_index_lists_the_platform_of_every_linux_target(index):
    assert sorted("/".join(filter(None, (d["platform"]["os"], d["platform"]["architecture"],
                                         d["platform"].get("variant")))) for d in index["manifests"]) == \
        sorted("/".join(filter(None, ("linux", architecture, variant))) for architecture, variant, _ in
               PLATFORMS.values()), f"the index lists other platforms: {index}"


@pytest.mark.parametrize("architecture", ARCHITECTURES)
def test_each_image_is_one_layer(images, architecture):
    assert len(images(architecture).manifest["layers"]) == 1


@pytest.mark.parametrize("architecture", ARCHITECTURES)
def test_the_layer_holds_az_and_its_documents_only(images, architecture):
    with tarfile.open(images(architecture).layer) as tar:
        files = sorted(member.name + "/" if member.isdir() else member.name for member in tar)
    assert files == LAYER_FILES


@pytest.mark.parametrize("architecture", ARCHITECTURES)
def test_the_image_does_not_name_the_build_folder(images, architecture):
    image = images(architecture)
    for name, data in (("manifest", image.manifest_bytes), ("config", image.config_bytes)):
        assert str(ROOT).encode() not in data, f"the {name} names the build folder {ROOT}"


@pytest.mark.parametrize("architecture", ARCHITECTURES)
def test_the_config_runs_az_of_its_cpu_as_nobody(images, architecture):
    config = images(architecture).config
    assert [config.get("architecture"), config.get("os"), config["config"].get("User"),
            config["config"].get("Entrypoint"), config["config"].get("Cmd")] == \
        [PLATFORMS[architecture][0], "linux", USER, ["/usr/bin/az"], None]


@pytest.mark.parametrize("where", ["config labels", "manifest annotations"])
@pytest.mark.parametrize("architecture", ARCHITECTURES)
def test_the_annotations_say_what_az_is_and_when(images, version, architecture, where):
    image = images(architecture)
    labels = image.config["config"].get("Labels") if where == "config labels" else image.manifest.get("annotations")
    labels = labels or {}
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or git("log", "-1", "--format=%ct"))
    expected = {"title": "az", "version": version, "licenses": "MIT", "revision": git("rev-parse", "HEAD") or "unknown",
                "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))}
    assert {key: labels.get(f"org.opencontainers.image.{key}") for key in expected} == expected
    description = labels.get("org.opencontainers.image.description")
    assert isinstance(description, str) and description, f"no description in {labels}"


@pytest.mark.parametrize("name, release_file", [
    ("usr/bin/az", "{release}/bin/az"),
    ("usr/share/doc/az/LICENSE", "{root}/LICENSE"),
    ("usr/share/doc/az/NOTICES", "{release}/share/doc/az/NOTICES"),
    ("usr/share/doc/az/az.cdx.json", "{dist}/az-{version}.cdx.json"),
], ids=["az", "LICENSE", "NOTICES", "az.cdx.json"])
@pytest.mark.parametrize("architecture", ARCHITECTURES)
def test_the_layer_holds_the_release_files(images, releases, dist, version, architecture, name, release_file):
    """The release's build of that CPU, the sources' LICENSE, the notices of
    that az, the release's bill of materials."""
    expected = release_file.format(release=releases[architecture], root=ROOT, dist=dist, version=version)
    assert (images(architecture).root / name).read_bytes() == pathlib.Path(expected).read_bytes(), \
        f"{architecture}: /{name} is not {expected}"


@pytest.mark.parametrize("architecture", [tag for tag in PLATFORMS if tag != "amd64"])
def test_each_other_image_az_answers_under_its_emulator(images, version_output, architecture):
    answer = run_az(images(architecture).root / "usr/bin/az", "version", target=PLATFORMS[architecture][2])
    assert (answer.returncode, answer.stdout, answer.stderr) == (0, version_output, b"")
