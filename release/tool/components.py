# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The components of others that the linker can put into az, and what the
notices quote for each of them from the copyright file of the Debian
package that its objects come from.

Every object of a build's link map must be claimed by a component of the
table, else the release stops naming it: a new object is looked at by a
person, who adds it where its license is the component's. What a component
quotes is right for every object it claims: musl's whole copyright file,
which covers any object of musl; of GCC's and MinGW-w64's, whose files
mostly speak of other programs and point at licenses in /usr/share (which
is no path on Windows), the paragraphs that cover the runtime objects that
they claim. A quoted paragraph, holder or text that the copyright file
lacks stops the release too: the file has changed, and the table with it."""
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
    """The paragraphs of a copyright file (blocks between blank lines) from
    the one whose first line begins with the words `first` through the one
    whose first line begins with `last` (that one alone where last is None);
    the whole file where first is None."""
    first: str = None
    last: str = None


WHOLE = Quote()


@dataclasses.dataclass(frozen=True)
class Component:
    name: str
    claims: tuple         # fnmatch patterns over an object's real path, or archive(member)
    licenses: tuple       # Debian's short names, of what the component's objects are under
    holders: tuple        # the copyright holders of those objects, as the copyright file names them
    quotes: tuple         # what the notices quote of the copyright file
    cpu_holders: tuple = ()  # (CPU, holder): a holder of the objects of that CPU alone
    cpu_licenses: tuple = ()  # (CPU, license): a license of the objects of that CPU alone


# Debian's folders of musl, one for each Linux target's CPU.
MUSL_FOLDERS = sorted({target.musl for target in targets.LINUX})

COMPONENTS = (
    Component("musl's start files",
              tuple(f"*/{folder}/{name}" for folder in MUSL_FOLDERS
                    for name in ("crt1.o", "Scrt1.o", "rcrt1.o", "crti.o", "crtn.o")),
              ("public-domain",), ("2005-2014 Rich Felker <dalias@aerifal.cx>",), (WHOLE,)),
    Component("musl's C library", tuple(f"*/{folder}/libc.a(*)" for folder in MUSL_FOLDERS), ("MIT",),
              ("2005-2020 Rich Felker <dalias@aerifal.cx>", "2005-2020 Many other contributors"), (WHOLE,),
              # musl's string functions for arm64 are Arm Limited's; its thread pointer on x86-64 Nicholas J. Kain's;
              # its memcpy for 32-bit Arm The Android Open Source Project's, under another license.
              cpu_holders=(("aarch64", "2012-2018 Arm Limited."), ("x86_64", "2011-2012 Nicholas J. Kain"),
                           ("arm", "2008 The Android Open Source Project")),
              cpu_licenses=(("arm", "BSD-2-clause"),)),
    # GCC's copyright file is free text: its copyright statement, the list of the runtime libraries under the
    # exception, and the exception.
    Component("GCC's runtime library (libgcc, crtbegin and crtend)",
              ("*/crtbegin.o", "*/crtend.o", "*/crtbeginS.o", "*/crtendS.o", "*/crtbeginT.o", "*/crtendT.o",
               "*/libgcc.a(*)", "*/libgcc_eh.a(*)"),
              ("GPL-3+ with GCC-exception-3.1",), ("Free Software Foundation, Inc.",),
              (Quote("GCC is Copyright (C)"),
               Quote("The following runtime libraries are licensed under the terms of the", " - libgcc"),
               Quote("GCC RUNTIME LIBRARY EXCEPTION", "The availability of this Exception does not imply any"))),
    # The start-up objects and libmingw32 are built from mingw-w64-crt/crt alone.
    Component("MinGW-w64's start-up code",
              ("*/x86_64-w64-mingw32/lib/crt2u.o", "*/x86_64-w64-mingw32/lib/crt2.o",
               "*/x86_64-w64-mingw32/lib/libmingw32.a(*)"),
              ("public-domain",), ("public-domain",),
              (Quote("Files: mingw-w64-crt/crt/*"), Quote("License: public-domain"))),
    # The import libraries are made from .def files, under the project's license; libmingwex's member is
    # mingw-w64-crt/crt/mingw_matherr.c; libmsvcrt's C objects (stdio, misc) may draw on gdtoa.
    Component("MinGW-w64's runtime and import libraries",
              ("*/x86_64-w64-mingw32/lib/libmsvcrt.a(*)", "*/x86_64-w64-mingw32/lib/libkernel32.a(*)",
               "*/x86_64-w64-mingw32/lib/libmingwex.a(lib64_libmingwex_a-mingw_matherr.o)"),
              ("ZPL-2.1", "public-domain", "Lucent"),
              ("2009-2016 the mingw-w64 project", "public-domain", "1997-2001 Lucent Technologies"),
              (Quote("Files: *"), Quote("Files: mingw-w64-crt/crt/*"), Quote("License: public-domain"),
               Quote("Files: mingw-w64-crt/gdtoa/*"))),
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


def _begins(paragraph, words):
    first = paragraph.split("\n", 1)[0]
    return first == words or first.startswith(words + " ")


def quote(text, selector, where):
    """The text of the copyright file that the Quote selects."""
    if selector.first is None:
        return text.strip("\n")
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
        quoted = "\n\n".join(quote(text, selector, path) for selector in component.quotes)
        holders = list(component.holders) + [holder for cpu, holder in component.cpu_holders if cpu == _cpu(paths)]
        cpu_licenses = [name for cpu, name in component.cpu_licenses if cpu == _cpu(paths)]
        for holder in holders:
            if holder not in quoted:
                raise NoticeError(f"{path}: what the notices quote of it does not name {holder!r}, a holder of "
                                  f"{component.name}")
        for name in cpu_licenses:
            if f"License: {name}" not in quoted:
                raise NoticeError(f"{path}: what the notices quote of it does not hold the license {name!r} of "
                                  f"{component.name}")
        result.append(Linked(component, package, sorted({_display_name(p) for p in paths}), quoted, holders,
                             list(component.licenses) + cpu_licenses))
    return result
