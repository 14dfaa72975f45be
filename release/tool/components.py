# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The components of others that the linker can put into az, and what the
notices quote for each of them from the copyright file of the Debian
package that its objects come from.

Every object of a build's link map must be claimed by a component of the
table, else the release stops naming it: a new object is looked at by a
person, who adds it where its license is the component's. What a component
quotes is found by what the copyright file says, not by how it is laid out:
of a file in Debian's machine-readable format, the Files paragraphs that
cover the source files that the component's objects are built from, with
the holders and licenses that they name (musl's file is quoted whole, as it
covers any object of musl); of GCC's free-text file, the paragraphs that
begin with the table's words. MinGW-w64's and GCC's files mostly speak of
other programs and point at licenses in /usr/share (which is no path on
Windows): only what covers the runtime objects is quoted. A source that the
file has under another license than the table's, or a paragraph, text or
holder that it lacks, stops the release in one line: the file has changed,
and the table with it."""
import dataclasses
import fnmatch
import re

from . import debian
from . import targets
from . import tools


class NoticeError(tools.Failure):
    pass


@dataclasses.dataclass(frozen=True)
class Quote:
    """The paragraphs of a free-text copyright file (blocks between blank
    lines) from the one whose first line begins with the words `first`
    through the one whose first line begins with `last` (that one alone
    where last is None)."""
    first: str
    last: str = None


@dataclasses.dataclass(frozen=True)
class Source:
    """Files of a component's source tree that its objects are built from:
    a path among them, which the Files patterns of a machine-readable
    copyright file match, and the license that they are under; of the
    objects of one CPU alone where cpu is given."""
    path: str
    license: str
    cpu: str = ""


@dataclasses.dataclass(frozen=True)
class Component:
    """What the linker can put into az of one component: the objects that it
    claims (fnmatch patterns over an object's real path, or archive(member)),
    and what the notices take of a machine-readable copyright file (the
    paragraphs that cover its sources, or the whole file, and the holders and
    licenses that those paragraphs name) or of a free-text one (its quotes,
    with the holders and licenses of the table, which they must name)."""
    name: str
    claims: tuple
    sources: tuple = ()
    whole: bool = False
    quotes: tuple = ()
    holders: tuple = ()
    licenses: tuple = ()


# Debian's folders of musl, one for each Linux target's CPU.
MUSL_FOLDERS = sorted({target.musl for target in targets.LINUX})

COMPONENTS = (
    Component("musl's start files",
              tuple(f"*/{folder}/{name}" for folder in MUSL_FOLDERS
                    for name in ("crt1.o", "Scrt1.o", "rcrt1.o", "crti.o", "crtn.o")),
              (Source("crt/crt1.c", "public-domain"),), whole=True),
    # musl's string functions for arm64 are Arm Limited's; its thread pointer on x86-64 Nicholas J. Kain's; its
    # memcpy for 32-bit Arm The Android Open Source Project's, under another license.
    Component("musl's C library", tuple(f"*/{folder}/libc.a(*)" for folder in MUSL_FOLDERS),
              (Source("src/exit/exit.c", "MIT"),
               Source("src/string/aarch64/memcpy.S", "MIT", "aarch64"),
               Source("src/thread/x86_64/__set_thread_area.s", "MIT", "x86_64"),
               Source("src/string/arm/memcpy.S", "BSD-2-clause", "arm")), whole=True),
    # GCC's copyright file is free text: its copyright statement, the list of the runtime libraries under the
    # exception, and the exception.
    Component("GCC's runtime library (libgcc, crtbegin and crtend)",
              ("*/crtbegin.o", "*/crtend.o", "*/crtbeginS.o", "*/crtendS.o", "*/crtbeginT.o", "*/crtendT.o",
               "*/libgcc.a(*)", "*/libgcc_eh.a(*)"),
              quotes=(Quote("GCC is Copyright (C)"),
                      Quote("The following runtime libraries are licensed under the terms of the", " - libgcc"),
                      Quote("GCC RUNTIME LIBRARY EXCEPTION", "The availability of this Exception does not imply any")),
              holders=("Free Software Foundation, Inc.",), licenses=("GPL-3+ with GCC-exception-3.1",)),
    # The start-up objects and libmingw32 are built from mingw-w64-crt/crt alone.
    Component("MinGW-w64's start-up code",
              ("*/x86_64-w64-mingw32/lib/crt2u.o", "*/x86_64-w64-mingw32/lib/crt2.o",
               "*/x86_64-w64-mingw32/lib/libmingw32.a(*)"),
              (Source("mingw-w64-crt/crt/crtexe.c", "public-domain"),)),
    # The import libraries are made from .def files, under the project's license; libmsvcrt's own C objects are
    # of mingw-w64-crt/stdio and mingw-w64-crt/misc, and may draw on gdtoa; libmingwex's member is
    # mingw-w64-crt/crt/mingw_matherr.c.
    Component("MinGW-w64's runtime and import libraries",
              ("*/x86_64-w64-mingw32/lib/libmsvcrt.a(*)", "*/x86_64-w64-mingw32/lib/libkernel32.a(*)",
               "*/x86_64-w64-mingw32/lib/libmingwex.a(lib64_libmingwex_a-mingw_matherr.o)"),
              (Source("mingw-w64-crt/lib-common/kernel32.def.in", "ZPL-2.1"),
               Source("mingw-w64-crt/stdio/acrt_iob_func.c", "ZPL-2.1"),
               Source("mingw-w64-crt/misc/invalid_parameter_handler.c", "public-domain"),
               Source("mingw-w64-crt/crt/mingw_matherr.c", "public-domain"),
               Source("mingw-w64-crt/gdtoa/gdtoa.c", "Lucent"))),
)

# Debian's short names of licenses, as SPDX expressions; any other is a LicenseRef.
SPDX = {
    "MIT": "MIT",
    "public-domain": "LicenseRef-public-domain",
    "GPL-3+ with GCC-exception-3.1": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "ZPL-2.1": "ZPL-2.1",
    "BSD-2-clause": "BSD-2-Clause",
}


def spdx(license_name):
    return SPDX.get(license_name) or "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", license_name)


def expression(license_names):
    """The SPDX expression of all the licenses named, each of which applies."""
    names = [spdx(name) for name in license_names]
    return " AND ".join(f"({name})" if " " in name and len(names) > 1 else name for name in names)


@dataclasses.dataclass
class Linked:
    """A component as linked into one program."""
    component: Component
    package: debian.Package
    objects: list         # as archive(member) or file name
    quoted: str           # what is quoted of the package's copyright file
    holders: list
    licenses: list
    texts: dict           # license -> its text, as the machine-readable copyright file gives it


def _begins(paragraph, words):
    first = paragraph.split("\n", 1)[0]
    return first == words or first.startswith(words + " ")


def quote(text, selector, where):
    """The text of the free-text copyright file that the Quote selects."""
    paragraphs = [p.strip("\n") for p in text.replace("\r\n", "\n").split("\n\n") if p.strip("\n")]
    starts = [i for i, p in enumerate(paragraphs) if _begins(p, selector.first)]
    if len(starts) != 1:
        raise NoticeError(f"{where} has {len(starts)} paragraphs that begin {selector.first!r}, not one")
    start = end = starts[0]
    if selector.last is not None:
        end = next((i for i in range(start, len(paragraphs)) if _begins(paragraphs[i], selector.last)), None)
        if end is None:
            raise NoticeError(f"{where}: no paragraph that begins {selector.last!r} follows {selector.first!r}")
    return "\n\n".join(paragraphs[start:end + 1])


def _from_free_text(component, text, where):
    """(quoted, holders, licenses, texts) of a free-text copyright file: its quotes, which name every holder."""
    if not component.quotes:
        raise NoticeError(f"{where} is not in Debian's machine-readable format, and the table of components quotes "
                          f"nothing of a free-text file for {component.name}")
    quoted = "\n\n".join(quote(text, selector, where) for selector in component.quotes)
    for holder in component.holders:
        if holder not in quoted:
            raise NoticeError(f"{where}: what the notices quote of it does not name {holder!r}, a holder of "
                              f"{component.name}")
    return quoted, list(component.holders), list(component.licenses), {}


def _from_machine_readable(component, parsed, text, cpu, where):
    """(quoted, holders, licenses, texts) of a machine-readable copyright
    file: the Files paragraph that covers each source of the component
    (the last whose patterns match, as the format has it), which must have it
    under the table's license, and the standalone License paragraph of a
    license whose text such a paragraph does not give; the whole file where
    the component quotes it whole."""
    if not component.sources:
        raise NoticeError(f"{where} is in Debian's machine-readable format, and the table of components names no "
                          f"source file of {component.name} to find in it")
    standalone = {p.license.synopsis: p for p in parsed.all_license_paragraphs()}
    quoted, holders, licenses, texts = {}, {}, {}, {}
    for source in (s for s in component.sources if s.cpu in ("", cpu)):
        paragraph = parsed.find_files_paragraph(source.path)
        if paragraph is None:
            raise NoticeError(f"{where}: no Files paragraph covers {source.path}, a source of {component.name}")
        name = paragraph.license.synopsis
        if name != source.license:
            raise NoticeError(f"{where}: the Files paragraph that covers {source.path}, a source of {component.name}, "
                              f"has it under {name!r}, not {source.license!r}")
        quoted.setdefault(paragraph.dump().strip("\n"))
        holders.update(dict.fromkeys(line.strip() for line in paragraph.copyright.splitlines() if line.strip()))
        licenses.setdefault(name)
        if not paragraph.license.text:
            if name not in standalone:
                raise NoticeError(f"{where}: no License paragraph gives the text of {name!r}, the license of "
                                  f"{source.path}, a source of {component.name}")
            quoted.setdefault(standalone[name].dump().strip("\n"))
        texts.setdefault(name, paragraph.license.text or standalone[name].license.text)
    return (text.strip("\n") if component.whole else "\n\n".join(quoted)), list(holders), list(licenses), texts


def _display_name(obj):
    if "(" in obj:
        archive, member = obj[:-1].split("(", 1)
        return f"{archive.rsplit('/', 1)[-1]}({member})"
    return obj.rsplit("/", 1)[-1]


def _cpu(objects):
    """The CPU of the objects, from the folder of their target triplet."""
    match = re.search(r"/([a-z0-9_]+)-(?:linux|w64)-", " ".join(objects))
    return match.group(1) if match else ""


def claimant(obj):
    """The component that claims the object (its real path, or archive(member))."""
    for component in COMPONENTS:
        if any(fnmatch.fnmatchcase(obj, pattern) for pattern in component.claims):
            return component
    raise NoticeError(f"no component claims {obj}, which is linked into az: add it to the table of "
                      "release/tool/components.py, with the notices that it needs")


def resolve(objects, packages_of=None):
    """The components linked, in the table's order, from the objects' real
    paths, each with the Debian package that holds its objects and what it
    quotes of that package's copyright file."""
    claimed = {}
    for obj in objects:
        claimed.setdefault(claimant(obj), []).append(obj)
    package_of = (packages_of or debian.packages_of)(obj.split("(", 1)[0] for obj in objects)
    result = []
    for component in (c for c in COMPONENTS if c in claimed):
        paths = claimed[component]
        packages = {package_of[path.split("(", 1)[0]] for path in paths}
        if len(packages) != 1:
            raise NoticeError(f"{component.name} comes from several packages: {sorted(p.name for p in packages)}")
        package = packages.pop()
        path = package.copyright_file
        if not path.is_file():
            raise NoticeError(f"{package.name} has no copyright file at {path}")
        text = path.read_text(encoding="utf-8")
        dep5 = tools.python_module("debian.copyright", "python3-debian", NoticeError)
        try:
            parsed = dep5.Copyright(text.splitlines(keepends=True))
            found = _from_machine_readable(component, parsed, text, _cpu(paths), path)
        except dep5.NotMachineReadableError:
            found = _from_free_text(component, text, path)
        except (dep5.Error, ValueError) as error:
            raise NoticeError(f"{path}: {error}") from None
        result.append(Linked(component, package, sorted({_display_name(p) for p in paths}), *found))
    return result
