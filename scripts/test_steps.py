# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Runs the steps of the test command, several at a time, each as soon as
the steps it needs have passed, with its output in a log of its own
(build/test-logs/STEP.log). A line says when a step starts and how it ends;
a failed step is named with the end of its log, and the steps that need it
do not run. At the end a table gives each step's wall time and the CPU time
of all its processes, and the whole run's time. A run that made, changed
or removed a file of the sources (outside build/ and dist/) fails.
Usage: python3 scripts/test_steps.py [STEP...]   (all steps by default; a
step named runs with the steps it needs)"""
import ctypes
import dataclasses
import os
import pathlib
import platform
import signal
import struct
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
LOGS = ROOT / "build" / "test-logs"
LOG_TAIL_LINES = 40


@dataclasses.dataclass
class Step:
    name: str
    command: list
    needs: tuple = ()
    background: bool = False


def workflow(preset, background=False):
    return Step(preset, ["cmake", "--workflow", "--preset", preset], background=background)


# The longest chains of work run at the machine's own priority and start
# as soon as the steps they need have passed: the release and the checks of
# it, the Windows build (whose Wine tests wait on the wineserver), the
# emulated arm64 build and the sanitized one. The other steps run in the
# background, at a lower priority (BACKGROUND_NICENESS), in this order,
# while fewer than PARALLEL_STEPS steps run: they take what the chains leave
# of the cores, which keeps them busy whenever a chain waits on a registry,
# an emulator, Wine or a single-process configure or link, and they never
# hold a chain back; once the chains end, they have the cores.
STEPS = [
    Step("packages", ["scripts/check-packages.sh"]),
    workflow("windows"),
    workflow("linux-arm64"),
    workflow("sanitize"),
    Step("ecosystems", ["scripts/check-ecosystems.sh"], ("packages",)),
    Step("image", ["scripts/check-image.sh"], ("packages",)),
    Step("sbom", ["scripts/check-sbom.sh"], ("packages",)),
    Step("elsewhere", ["scripts/check-reproducible.sh", "--build-elsewhere"], background=True),
    workflow("default", background=True),
    workflow("clang", background=True),
    workflow("dynamic", background=True),
    workflow("macos-arm64", background=True),
    workflow("macos-x86_64", background=True),
    Step("licenses", ["reuse", "lint"], background=True),
    Step("reproducible", ["scripts/check-reproducible.sh", "--compare-elsewhere", "--release-is-current"],
         ("elsewhere", "packages", "default", "clang", "linux-arm64", "windows", "macos-arm64", "macos-x86_64")),
]

PARALLEL_STEPS = 3 * (os.cpu_count() or 1)
BACKGROUND_NICENESS = 10
TIME_SLICE_MS = 100
SCHED_SETATTR_GETATTR = {"x86_64": (314, 315), "aarch64": (274, 275)}   # the system calls' numbers


@dataclasses.dataclass
class Outcome:
    status: str = "not run"
    wall: float = 0.0
    cpu: float = 0.0


def selected(names):
    by_name = {step.name: step for step in STEPS}
    unknown = [name for name in names if name not in by_name]
    if unknown:
        sys.exit(f"unknown steps: {' '.join(unknown)}; the steps are: {' '.join(by_name)}")
    wanted, pending = set(), list(names or by_name)
    while pending:
        name = pending.pop()
        if name not in wanted:
            wanted.add(name)
            pending.extend(by_name[name].needs)
    return [step for step in STEPS if step.name in wanted]


def longer_time_slices():
    """Asks the kernel for time slices of TIME_SLICE_MS, the longest it
    grants, for this process and all it starts. With the steps side by side
    each core has several processes to run, and Linux's scheduler (EEVDF,
    which takes the request from 6.12 on) gives each about a millisecond
    and a half before the next: the switches, and the caches that each
    process then finds cold, cost the run a sixth to a fifth of its CPU
    time: two runs took 651 and 626 CPU-s of the machine's (327 and 314 s),
    and beside each, one with these slices 550 and 499 (276 and 250 s).
    An older kernel ignores the request. Returns the slice granted, in
    milliseconds, or None where the kernel names none."""
    numbers = SCHED_SETATTR_GETATTR.get(platform.machine())
    if numbers is None:
        return None
    # struct sched_attr: size, policy, flags, nice, priority, then the runtime,
    # which the fair policy takes as the slice.
    layout = "=IIQiIQQQ"
    attributes = struct.pack(layout, struct.calcsize(layout), os.sched_getscheduler(0), 0,
                             os.getpriority(os.PRIO_PROCESS, 0), 0, TIME_SLICE_MS * 1_000_000, 0, 0)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.syscall(ctypes.c_long(numbers[0]), ctypes.c_long(0), ctypes.c_char_p(attributes), ctypes.c_uint(0))
    granted = ctypes.create_string_buffer(len(attributes))
    if libc.syscall(ctypes.c_long(numbers[1]), ctypes.c_long(0), granted, ctypes.c_uint(len(attributes)),
                    ctypes.c_uint(0)) != 0:
        return None
    slice_ns = struct.unpack(layout, granted.raw)[5]
    return slice_ns / 1_000_000 if slice_ns else None


def lower_priority():
    """The niceness of a background step's process, and of its session's
    scheduling group: where the kernel groups each session's processes
    (autogroup), it shares the cores between the groups, whatever the
    processes' own niceness."""
    os.nice(BACKGROUND_NICENESS)
    try:
        with open("/proc/self/autogroup", "w") as autogroup:
            autogroup.write(str(BACKGROUND_NICENESS))
    except OSError:
        pass  # no autogroup: the process's own niceness is what counts


def source_tree():
    """Each folder and file of the sources, outside build/, dist/ and
    .git/, with each file's time and size: the steps must leave them as
    they are, since the second build's copy of them is made while the
    other steps run."""
    paths = {}
    for folder, folders, files in os.walk(ROOT):
        here = pathlib.Path(folder).relative_to(ROOT)
        if here == pathlib.Path("."):
            folders[:] = [name for name in folders if name not in ("build", "dist", ".git")]
        paths.update((str(here / name), None) for name in folders)
        for name in files:
            status = os.lstat(os.path.join(folder, name))
            paths[str(here / name)] = (status.st_mtime_ns, status.st_size)
    return paths


def tail(path):
    lines = path.read_text(errors="replace").splitlines()
    return "\n".join("    " + line for line in lines[-LOG_TAIL_LINES:]) or "    (the log is empty)"


def run(steps, time_slice_ms):
    LOGS.mkdir(parents=True, exist_ok=True)
    outcomes = {step.name: Outcome() for step in steps}
    waiting, running = list(steps), {}   # running: pid -> (step, start time)
    started = time.monotonic()
    sources = source_tree()
    os.environ["PYTHONPYCACHEPREFIX"] = str(ROOT / "build" / "python-cache")   # not beside the sources

    def stop_all(signum, frame):
        for pid in running:
            os.killpg(pid, signal.SIGTERM)
        sys.exit(128 + signum)
    signal.signal(signal.SIGINT, stop_all)
    signal.signal(signal.SIGTERM, stop_all)

    while waiting or running:
        for step in list(waiting):
            needs = [outcomes[name].status for name in step.needs]
            if any(status in ("failed", "skipped") for status in needs):
                waiting.remove(step)
                outcomes[step.name].status = "skipped"
                print(f"== {step.name}: skipped, since a step it needs failed", flush=True)
            elif all(status == "passed" for status in needs) and (
                    not step.background or len(running) < PARALLEL_STEPS):
                waiting.remove(step)
                with open(LOGS / f"{step.name}.log", "wb") as log:
                    process = subprocess.Popen(
                        step.command, cwd=ROOT, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                        start_new_session=True, preexec_fn=lower_priority if step.background else None)
                running[process.pid] = (step, time.monotonic())
                print(f"== {step.name}: started{' in the background' if step.background else ''} "
                      f"({' '.join(step.command)})", flush=True)
        if not running:
            continue
        pid, status, usage = os.wait4(-1, 0)
        if pid not in running:
            continue
        step, start = running.pop(pid)
        outcome = outcomes[step.name]
        outcome.wall = time.monotonic() - start
        outcome.cpu = usage.ru_utime + usage.ru_stime
        outcome.status = "passed" if os.waitstatus_to_exitcode(status) == 0 else "failed"
        log = LOGS / f"{step.name}.log"
        if outcome.status == "passed":
            print(f"== {step.name}: passed in {outcome.wall:.0f} s", flush=True)
        else:
            print(f"== {step.name}: FAILED after {outcome.wall:.0f} s; the end of {log.relative_to(ROOT)}:\n"
                  f"{tail(log)}", flush=True)

    total = time.monotonic() - started
    slices = f"time slices of {time_slice_ms:g} ms" if time_slice_ms else "the kernel's own time slices"
    print(f"\n{'step':<14}{'result':>9}{'wall s':>9}{'CPU s':>9}")
    for step in steps:
        outcome = outcomes[step.name]
        print(f"{step.name:<14}{outcome.status:>9}{outcome.wall:>9.0f}{outcome.cpu:>9.0f}")
    print(f"{'all':<14}{'':>9}{total:>9.0f}{sum(o.cpu for o in outcomes.values()):>9.0f}"
          f"   ({os.cpu_count()} cores, {slices}, background steps while fewer than {PARALLEL_STEPS} run; "
          f"logs in {LOGS.relative_to(ROOT)})")
    failed = [name for name, outcome in outcomes.items() if outcome.status != "passed"]
    after = source_tree()
    changed = {path for path in after.keys() | sources.keys() if after.get(path, 0) != sources.get(path, 0)}
    changed = sorted(path for path in changed if str(pathlib.Path(path).parent) not in changed)   # a new folder alone
    if changed:
        print(f"made, changed or removed beside the sources while the steps ran: {' '.join(changed)}")
        failed.append("sources")
    if failed:
        print(f"not passed: {' '.join(failed)}")
    return 1 if failed else 0


if __name__ == "__main__":
    steps = selected(sys.argv[1:])
    sys.exit(run(steps, longer_time_slices() if sys.platform == "linux" else None))
