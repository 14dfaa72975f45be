# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The release's Python wheels and npm packages as test suites get them.

Python: twine check passes; Debian's pip installs the wheel into a fresh
virtual environment offline from dist/, and its bin/az is the release's az,
byte for byte, and answers; pip download chooses each wheel for its
platforms (glibc and musl alike) and none for another platform.

npm: the packages are published to a registry started here on a port of
127.0.0.1 that the kernel chooses (verdaccio, with its storage in build/; it
and the package managers are installed from their lock files by
test/release/test-tools.sh); then with each package manager (this machine's npm,
Debian 12's npm 9.2, pnpm, yarn 1, yarn 4 with PnP and with node_modules,
all but the first from the lock file in test/release/ecosystems/managers),
a fresh project adds az-stand-in as a dev dependency, its test script starts
az from the PATH and checks the bytes, and the manager's exec starts az; npx
az-stand-in answers in the project and outside any. Without its platform
package, az says so in one line.

Everything is made in build/ecosystems-check, afresh at each run; the
projects stay there after it, where scripts/bench.sh times az through each
manager. Run after scripts/package.sh:
  pytest-3 test/release/test_ecosystems.py [-k yarn4]
"""
import dataclasses
import json
import os
import shutil
import subprocess
import time
import urllib.request

import pytest

from helpers import (QUERIES, RELEASED, ROOT, SOME_ROWS, answers_version, emptied, needs_row, npm_tools, run, run_az,
                     stop)

# Each manager installs this machine's az, and starts it.
pytestmark = needs_row("linux-x86_64")
WORK = ROOT / "build/ecosystems-check"
ECOSYSTEMS = ROOT / "test/release/ecosystems"
INSTALL_TIMEOUT = 900
RUN_TIMEOUT = 300

# Platform tags that no wheel of the release may serve, each given as the machine's only one: a CPU or a
# system that the table has no row for, a glibc older than the oldest a wheel's tags name, a macOS older than
# its deployment target, an Arm older than the one the glibc wheel is for.
REFUSED = ["manylinux2010_aarch64", "manylinux2014_ppc64", "manylinux2014_armv6l", "musllinux_1_1_riscv64",
           "linux_x86_64", "win32", "macosx_10_13_x86_64"]
# A macOS later than every macOS row's deployment target, whose pip takes the wheels of older ones.
LATER_MACOS = "macosx_14_0"

# Each platform tag, given as the machine's only one, and the wheel (its platform tags) that pip must choose
# for it, or None where it must choose none: every tag of every wheel of the release's rows chooses its
# wheel, and a later macOS chooses the wheel of its CPU. pip download takes the platform tags given as
# they are, where pip on such a machine lists its own and every older one (glibc 2.31 gives 2.17 too).
PLATFORMS = {
    **{tag: tags for target in RELEASED for tags in target.wheel for tag in tags},
    **{f"{LATER_MACOS}_{target.processor}": target.wheel[0] for target in RELEASED if target.system == "Darwin"},
    **dict.fromkeys(REFUSED),
}

# The words that the project's test script starts az with, each a case of its own there: each query, one
# with an option after it, and words that az answers with silence.
ANSWERED_WORDS = [" ".join(words) for words in QUERIES] + ["version --output tsv", "", "Version", "account list"]


def tail(data, limit=2000):
    return data[-limit:].decode(errors="replace")


@pytest.fixture(scope="session")
def work():
    return emptied(WORK)


@pytest.fixture(scope="session")
def release_az(work, dist, version):
    """The release's own az for this machine, from its archive."""
    subprocess.run(["tar", "-C", work, "-xzf", dist / f"az-{version}-Linux-x86_64.tar.gz"], check=True)
    return work / f"az-{version}-Linux-x86_64/bin/az"


@pytest.fixture(scope="session")
def wheels(dist, version):
    return sorted(dist.glob(f"az_stand_in-{version}-*.whl"))


# Python's wheels.

def test_the_release_az_answers_the_version_document(release_az, version_output):
    assert run_az(release_az, "version").stdout == version_output, \
        "the release's az version is not the version document"


def test_dist_holds_a_wheel_for_each_platform_of_the_table_of_targets(wheels):
    count = sum(len(target.wheel) for target in RELEASED)
    assert len(wheels) == count, f"dist/ holds {len(wheels)} wheels, not {count}"


def test_twine_check_passes(wheels):
    run("twine", "check", "--strict", *wheels, cwd=ROOT, timeout=RUN_TIMEOUT)


@pytest.fixture(scope="session")
def venv(work, dist):
    """A fresh virtual environment of Debian's Python with az-stand-in installed by its pip, offline from dist/."""
    folder = work / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", folder], check=True)
    run(folder / "bin/pip", "install", "--quiet", "--no-index", "--find-links", dist, "az-stand-in", cwd=work,
        timeout=INSTALL_TIMEOUT)
    return folder


def test_the_venv_bin_az_is_the_release_az(venv, release_az):
    assert (venv / "bin/az").read_bytes() == release_az.read_bytes(), \
        "the virtual environment's bin/az is not the release's az"


def test_the_venv_az_answers(venv, version_output):
    assert run_az(venv / "bin/az", "version").stdout == version_output, "the wheel's az does not answer"


@pytest.fixture(scope="session")
def pip_choices(work, dist, venv):
    """What the virtual environment's pip downloads for each platform tag, all in one process of it."""
    output = work / "pip-choices.json"
    run(venv / "bin/python", "-B", ECOSYSTEMS / "pip_choices.py", dist, work / "download", output, *PLATFORMS,
        cwd=work, timeout=RUN_TIMEOUT)
    return json.loads(output.read_text())


@pytest.mark.parametrize("platform", PLATFORMS)
def test_pip_chooses_the_wheel_for_its_platform(pip_choices, platform, version):
    wanted = PLATFORMS[platform]
    choice = pip_choices[platform]
    chosen = choice["files"] if choice["status"] == 0 else []
    # A wheel's file name joins its platform tags with dots.
    wanted_files = [f"az_stand_in-{version}-py3-none-{'.'.join(wanted)}.whl"] if wanted else []
    assert chosen == wanted_files, \
        f"{platform}: {', '.join(chosen) or 'no wheel'}, where it should be {', '.join(wanted_files) or 'none'}"


# npm's packages, in a registry on the loopback.

def listening_port(pid):
    """The TCP port on which the process PID listens, from the kernel's table of listening sockets; or None."""
    sockets = set()
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return None
    for descriptor in descriptors:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
        except OSError:
            continue
        if target.startswith("socket:["):
            sockets.add(target[len("socket:["):-1])
    with open("/proc/net/tcp") as table:
        for line in table.read().splitlines()[1:]:
            fields = line.split()
            if fields[3] == "0A" and fields[9] in sockets:  # 0A: listening
                return int(fields[1].split(":")[1], 16)
    return None


# The loopback is reached directly, whatever proxy the environment names.
DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def answers_ping(url):
    try:
        with DIRECT.open(f"{url}-/ping", timeout=5) as response:
            return response.status == 200
    except OSError:
        return False


@pytest.fixture(scope="session")
def registry(work):
    """The registry's address: verdaccio, on a port of 127.0.0.1 that the kernel chooses. It is stopped and its
    folder removed at the end of the session, however the cases ended."""
    registry_tools = npm_tools("test/release/ecosystems/registry")
    folder = work / "registry"
    folder.mkdir()
    (folder / "config.yaml").write_text(f"""\
storage: {folder}/storage
auth:
  htpasswd:
    file: {folder}/htpasswd
    max_users: -1
uplinks: {{}}
packages:
  '**':
    access: $all
    publish: $anonymous
log: {{type: stdout, format: pretty, level: warn}}
""")
    log_path = folder / "log"
    log = open(log_path, "wb")
    process = None
    try:
        # The registry takes a port that the kernel chooses, which no other step can take between a choice
        # and the bind, and names it nowhere: it is read from the kernel's table of listening sockets, the
        # one of the registry's.
        process = subprocess.Popen([registry_tools / "node_modules/.bin/verdaccio", "--config", folder / "config.yaml",
                                    "--listen", "127.0.0.1:0"], stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT)
        port = None
        for _ in range(300):
            if process.poll() is not None:
                pytest.fail(f"the registry did not start: {log_path.read_text()}")
            port = listening_port(process.pid)
            if port is not None and answers_ping(f"http://127.0.0.1:{port}/"):
                break
            time.sleep(0.2)
        if port is None:
            pytest.fail(f"the registry listens on no port: {log_path.read_text()}")
        url = f"http://127.0.0.1:{port}/"
        if not answers_ping(url):
            pytest.fail(f"the registry does not answer: {log_path.read_text()}")
        yield url
    finally:
        if process is not None:
            stop(process)
        log.close()
        shutil.rmtree(folder, ignore_errors=True)


class Environment(dict):
    """An environment that a failure's report names by its npm settings alone, not with every variable."""

    def __repr__(self):
        return f"<the environment, with NPM_CONFIG_USERCONFIG={self['NPM_CONFIG_USERCONFIG']}>"


@pytest.fixture(scope="session")
def npm_env(work, registry):
    """The environment of every package manager: npm's settings name the registry, with a token, which npm
    wants all the same where the registry takes anonymous packages, and a cache of this run's own."""
    port = registry.split(":")[2].rstrip("/")
    npmrc = work / "npmrc"
    npmrc.write_text(f"//127.0.0.1:{port}/:_authToken=loopback\nregistry={registry}\n")
    return Environment(os.environ, NPM_CONFIG_USERCONFIG=str(npmrc), NPM_CONFIG_CACHE=str(work / "npm-cache"))


@pytest.fixture(scope="session")
def published(work, dist, version, npm_env):
    """The release's npm packages, in the registry: the platform packages first, as az-stand-in names them."""
    platform_packages = sorted(dist.glob(f"az-stand-in-*-{version}.tgz"))
    if not platform_packages:
        pytest.fail(f"dist/ holds no platform package az-stand-in-*-{version}.tgz")
    for package in [*platform_packages, dist / f"az-stand-in-{version}.tgz"]:
        run("npm", "publish", "--loglevel=error", package, cwd=work, env=npm_env, timeout=INSTALL_TIMEOUT)


@pytest.fixture(scope="session")
def expected_answers(work, release_az):
    """What the release's az answers to each of the words that the project's test script starts it with."""
    answers = {}
    for words in ANSWERED_WORDS:
        done = run_az(release_az, *words.split())
        assert done.returncode == 0, f"the release's az {words} exited with {done.returncode}"
        answers[words] = done.stdout.decode("latin1")
    path = work / "expected.json"
    path.write_text(json.dumps(answers, indent=2))
    return path


def new_project(folder, expected_answers):
    """A fresh project, as test/release/ecosystems/project is: its test script starts az from the PATH."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(ECOSYSTEMS / "project", folder)
    shutil.copyfile(expected_answers, folder / "test/expected.json")


# The package managers.

@dataclasses.dataclass(frozen=True)
class Manager:
    id: str
    name: str
    # The command that starts the manager, where {managers} is the node_modules of the managers' folder.
    command: tuple
    # The package in that folder whose package.json gives the manager's version; None for the machine's npm.
    package: str = None
    # The words that add az-stand-in as a dev dependency, after the command, where {work} is the work folder
    # and {registry} the registry's address.
    add: tuple = ()
    linker: str = None

    def words(self, managers):
        return [word.format(managers=managers) for word in self.command]

    def label(self, managers, env):
        """The manager's name and version, from its package.json: asked for it, each would start node and load
        itself."""
        if self.package is None:
            version = run(*self.words(managers), "--version", cwd=WORK, env=env,
                          timeout=RUN_TIMEOUT).stdout.decode().strip()
        else:
            version = json.loads((managers / self.package / "package.json").read_text())["version"]
        return f"{self.name} {version}" + (f" ({self.linker})" if self.linker else "")


NPM_ADD = ("install", "--save-dev", "--no-audit", "--no-fund", "--loglevel=error", "az-stand-in")
NPM9 = ("node", "{managers}/npm/bin/npm-cli.js")
# pnpm's command is a script without a #! line, for sh.
PNPM = ("sh", "{managers}/.bin/pnpm")
YARN1 = ("node", "{managers}/yarn/bin/yarn.js", "--silent")
YARN4 = ("node", "{managers}/@yarnpkg/cli-dist/bin/yarn.js")
MANAGERS = [
    Manager("npm", "npm", ("npm",), add=NPM_ADD),
    Manager("npm9", "npm", NPM9, "npm", NPM_ADD),
    Manager("pnpm", "pnpm", PNPM, "pnpm",
            ("add", "-D", "--store-dir", "{work}/pnpm-store", "--cache-dir", "{work}/pnpm-cache", "az-stand-in")),
    Manager("yarn1", "yarn", YARN1, "yarn",
            ("add", "-D", "--registry", "{registry}", "--cache-folder", "{work}/yarn1-cache", "--no-progress",
             "az-stand-in")),
    Manager("yarn4-pnp", "yarn", YARN4, "@yarnpkg/cli-dist", ("add", "-D", "az-stand-in"), "pnp"),
    Manager("yarn4-node-modules", "yarn", YARN4, "@yarnpkg/cli-dist", ("add", "-D", "az-stand-in"), "node-modules"),
]
MANAGER = {manager.id: manager for manager in MANAGERS}


def yarnrc(linker, registry, work):
    """yarn 4's settings. It takes a version only a day after it was published (npmMinimalAgeGate), and under
    the test command's CI=true it would refuse to write the lock file. Its global folder, where it keeps the
    registry's answers across projects, is this run's own: another run's registry listened on another port,
    and its tarball addresses would be taken from there."""
    return "".join(f"{line}\n" for line in [
        f"nodeLinker: {linker}", f'npmRegistryServer: "{registry.rstrip("/")}"', 'unsafeHttpWhitelist: ["127.0.0.1"]',
        "enableGlobalCache: false", f'globalFolder: "{work}/yarn4-global"', "enableTelemetry: false",
        "npmMinimalAgeGate: 0", "enableImmutableInstalls: false"])


class Projects:
    """The project of each manager, build/ecosystems-check/project-ID, into which the manager added az-stand-in:
    made once, on first use, its failure kept for each later case."""

    def __init__(self, managers, registry, env, expected_answers):
        self.managers, self.registry, self.env, self.expected_answers = managers, registry, env, expected_answers
        self.made = {}

    def __call__(self, manager):
        if manager.name == "yarn" and SOME_ROWS:
            pytest.skip(f"yarn fetches every optional dependency of az-stand-in, a package of each row: {SOME_ROWS}")
        if manager.id not in self.made:
            try:
                self.made[manager.id] = self.make(manager)
            except (OSError, subprocess.SubprocessError) as error:
                self.made[manager.id] = None, f"{manager.id} did not add az-stand-in: {error}"
        folder, failure = self.made[manager.id]
        if failure:
            pytest.fail(failure)
        return folder

    def make(self, manager):
        folder = WORK / f"project-{manager.id}"
        new_project(folder, self.expected_answers)
        if manager.linker:
            (folder / ".yarnrc.yml").write_text(yarnrc(manager.linker, self.registry, WORK))
            (folder / "yarn.lock").touch()
        add = [word.format(work=WORK, registry=self.registry) for word in manager.add]
        done = run(*manager.words(self.managers), *add, check=False, cwd=folder, env=self.env, timeout=INSTALL_TIMEOUT)
        if done.returncode != 0:
            return folder, (f"{manager.label(self.managers, self.env)} did not add az-stand-in:\n"
                            f"{tail(done.stdout)}{tail(done.stderr)}")
        return folder, None


@pytest.fixture(scope="session")
def managers():
    """The node_modules of the package managers that test/release/ecosystems/managers names."""
    return npm_tools("test/release/ecosystems/managers") / "node_modules"


@pytest.fixture(scope="session")
def projects(managers, registry, npm_env, published, expected_answers):
    return Projects(managers, registry, npm_env, expected_answers)


@pytest.mark.parametrize("manager", MANAGERS, ids=lambda manager: manager.id)
def test_the_project_names_az_stand_in_as_a_dev_dependency(projects, managers, npm_env, manager, version):
    package = json.loads((projects(manager) / "package.json").read_text())
    assert package.get("devDependencies", {}).get("az-stand-in") == f"^{version}", \
        f"{manager.label(managers, npm_env)}: package.json does not name az-stand-in as a devDependency"


@pytest.mark.parametrize("manager", MANAGERS, ids=lambda manager: manager.id)
def test_the_project_test_script_passes_its_seven_cases(projects, managers, npm_env, manager):
    done = run(*manager.words(managers), "test", check=False, cwd=projects(manager), env=npm_env, timeout=RUN_TIMEOUT)
    log = (done.stdout + done.stderr).decode(errors="replace")
    label = manager.label(managers, npm_env)
    status = done.returncode
    assert status == 0, f"{label}: the test script failed:\n{log}"
    assert "# pass 7" in log.splitlines(), f"{label}: the test script did not pass 7 cases:\n{log}"


# Each manager's ways to start az in its project; npx also outside any project, where it installs az-stand-in
# for the run.
EXECS = [
    ("npm-exec", "npm", ("exec", "--", "az"), False),
    ("npm-npx", "npm", ("npx", "az-stand-in"), False),
    ("npm-npx-anywhere", "npm", ("npx", "--yes", "az-stand-in"), True),
    ("npm9-exec", "npm9", ("exec", "--", "az"), False),
    ("pnpm-exec", "pnpm", ("exec", "az"), False),
    ("yarn1-exec", "yarn1", ("exec", "az"), False),
    ("yarn4-pnp-exec", "yarn4-pnp", ("exec", "az"), False),
    ("yarn4-pnp-run", "yarn4-pnp", ("run", "az"), False),
    ("yarn4-node-modules-exec", "yarn4-node-modules", ("exec", "az"), False),
    ("yarn4-node-modules-run", "yarn4-node-modules", ("run", "az"), False),
]


@pytest.mark.parametrize("manager_id, words, anywhere", [case[1:] for case in EXECS], ids=[case[0] for case in EXECS])
def test_the_manager_starts_az(projects, managers, npm_env, version_output, manager_id, words, anywhere):
    manager = MANAGER[manager_id]
    # npx is a program of its own, beside npm.
    command = list(words) if words[0] == "npx" else [*manager.words(managers), *words]
    if anywhere:
        folder = WORK / "anywhere"
        folder.mkdir(exist_ok=True)
    else:
        folder = projects(manager)
    answers_version(command, version_output, cwd=folder, env=npm_env, timeout=RUN_TIMEOUT)


def test_yarn4_with_pnp_makes_no_node_modules(projects):
    assert not (projects(MANAGER["yarn4-pnp"]) / "node_modules").exists(), "yarn 4 with PnP made a node_modules"


# Where the optional dependencies were left out, or no package fits, az-stand-in installs all the same, and az
# says why in one line on standard error and exits with 1, printing nothing.

@pytest.fixture(scope="session")
def project_without_platform_package(npm_env, published, expected_answers):
    folder = WORK / "project-without-platform-package"
    new_project(folder, expected_answers)
    run("npm", "install", "--save-dev", "--omit=optional", "--no-audit", "--no-fund", "--loglevel=error",
        "az-stand-in", cwd=folder, env=npm_env, timeout=INSTALL_TIMEOUT)
    return folder


def test_omit_optional_leaves_out_the_platform_package(project_without_platform_package):
    assert not (project_without_platform_package / "node_modules/az-stand-in-linux-x64").exists(), \
        "--omit=optional installed the platform package"


NO_PROGRAM = [
    ("platform-package-left-out", ("node_modules/.bin/az",),
     "az-stand-in-linux-x64, the az for this platform (linux-x64), is not installed"),
    # The launcher as it would start on a platform that has no package.
    ("platform-without-a-package",
     ("node", "-e", "Object.defineProperty(process, 'platform', {value: 'freebsd'}); "
                    "require('./node_modules/az-stand-in/az')"),
     "az-stand-in has no az for this platform, freebsd-x64; it has one for linux-x64, linux-arm64"),
]


@pytest.mark.parametrize("command, why", [case[1:] for case in NO_PROGRAM], ids=[case[0] for case in NO_PROGRAM])
def test_without_an_az_for_the_platform_az_says_why(project_without_platform_package, npm_env, command, why):
    done = run(*command, "version", check=False, cwd=project_without_platform_package, env=npm_env, timeout=RUN_TIMEOUT)
    status, printed, said = done.returncode, done.stdout, done.stderr.decode(errors="replace")
    says_why = said.count("\n") == 1 and said.endswith("\n") and said.startswith(f"az: {why}")
    assert status == 1 and printed == b"" and says_why, \
        f"{' '.join(command)} version: exit status {status}, printed {printed!r}, said {said!r}"
