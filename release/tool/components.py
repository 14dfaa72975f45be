# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The components of others that the linker puts into az, and for each
linked object the parts of its Debian package's copyright file that can
apply to it.

A copyright file in Debian's format gives each source path the last Files
paragraph that matches it. An object of a static library names only the
stem of its source file, so each component says where in its source tree
such a file can lie: every paragraph that governs one of those paths can
apply to the object and is quoted. A path that no paragraph governs, an
object that no component claims, or a copyright file that is not in that
format (GCC's, whose runtime library exception is quoted by its anchors)
without the expected text stops the notices."""
import dataclasses
import fnmatch
import functools
import os
import re

from . import debian


class NoticeError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class Component:
    name: str
    claims: tuple         # patterns over an object's real path, or archive(member)
    stem: str = r"^(.+)\.(?:lo|o)$"  # the source file's stem, from the object's name
    sources: tuple = ()   # where its source can lie: {stem}, {arch}, and {dir} for one unknown folder
    quote: str = "dep5"   # how its copyright file is read: "dep5", or "gcc"


COMPONENTS = (
    Component("musl's start files",
              ("*-linux-musl/crt1.o", "*-linux-musl/Scrt1.o", "*-linux-musl/rcrt1.o", "*-linux-musl/crti.o",
               "*-linux-musl/crtn.o"),
              sources=("crt/{stem}.c", "crt/{arch}/{stem}.s")),
    Component("musl's C library", ("*-linux-musl/libc.a(*)",),
              sources=("src/{dir}/{stem}.c", "src/{dir}/{arch}/{stem}.s", "src/{dir}/{arch}/{stem}.S",
                       "src/{dir}/{arch}/{stem}.c", "compat/{dir}/{stem}.c")),
    Component("GCC's runtime library (libgcc, crtbegin and crtend)",
              ("*/crtbegin.o", "*/crtend.o", "*/crtbeginS.o", "*/crtendS.o", "*/crtbeginT.o", "*/crtendT.o",
               "*/libgcc.a(*)", "*/libgcc_eh.a(*)"),
              quote="gcc"),
    Component("MinGW-w64's start-up code",
              ("*/x86_64-w64-mingw32/lib/crt2u.o", "*/x86_64-w64-mingw32/lib/crt2.o",
               "*/x86_64-w64-mingw32/lib/libmingw32.a(*)"),
              stem=r"^(?:lib\w+?_a-)?(.+)\.o$", sources=("mingw-w64-crt/crt/{stem}.c",)),
    # The import libraries' members are made from the .def files, which name no stem.
    Component("MinGW-w64's runtime and import libraries",
              ("*/x86_64-w64-mingw32/lib/libmingwex.a(*)", "*/x86_64-w64-mingw32/lib/libmsvcrt.a(*)",
               "*/x86_64-w64-mingw32/lib/libkernel32.a(*)"),
              stem=r"^lib\w+?_a-(.+)\.o$", sources=("mingw-w64-crt/{dir}/{stem}.c", "mingw-w64-crt/{dir}/{library}.def")),
)

# Debian's short names of licenses, as SPDX expressions.
SPDX = {
    "MIT": "MIT",
    "Expat": "MIT",
    "public-domain": "LicenseRef-public-domain",
    "GPL-3+ with GCC-exception-3.1": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "ZPL-2.1": "ZPL-2.1",
    "BSD-2-clause": "BSD-2-Clause",
    "BSD-3-clause": "BSD-3-Clause",
    "ISC": "ISC",
}


def spdx(license_name, where):
    """The SPDX expression of a Debian license expression: the names that
    SPDX lists by their SPDX identifiers, any other as a LicenseRef."""
    if license_name in SPDX:
        return SPDX[license_name]
    if not license_name:
        raise NoticeError(f"{where}: a paragraph names no license")
    for word in (" or ", " and "):
        if word in license_name:
            parts = [spdx(part, where) for part in license_name.split(word)]
            return f" {word.strip().upper()} ".join(f"({p})" if " " in p else p for p in parts)
    if " with " in license_name:
        raise NoticeError(f"{where}: the license {license_name!r} names an exception that SPDX has no name for here")
    return "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", license_name)


def expression(license_names, where):
    """The SPDX expression of all the licenses named, each of which applies."""
    names = [spdx(name, where) for name in license_names]
    return " AND ".join(f"({name})" if " " in name and len(names) > 1 else name for name in names)


@dataclasses.dataclass
class Linked:
    """A component as linked into one program."""
    component: Component
    package: debian.Package
    objects: list                       # as archive(member) or file name
    quotes: list                        # texts quoted from the copyright file, in its order
    licenses: list                      # Debian short names, in order
    holders: list                       # copyright holders, in order



@functools.lru_cache(maxsize=None)
def _regex(pattern):
    parts, i = [], 0
    while i < len(pattern):
        c = pattern[i]
        if c == "\\" and i + 1 < len(pattern):
            parts.append(re.escape(pattern[i + 1]))
            i += 2
            continue
        parts.append(".*" if c == "*" else "." if c == "?" else re.escape(c))
        i += 1
    return re.compile("".join(parts) + r"\Z", re.DOTALL)


def governing(paragraphs, path):
    """The last Files paragraph that matches the path, or None."""
    found = None
    for paragraph in paragraphs:
        if any(_regex(pattern).match(path) for pattern in paragraph.files):
            found = paragraph
    return found


def possible_sources(component, display_name, arch, folders):
    """Every path where the object's source can lie: {dir} is each folder
    that the copyright file names, and "*" for any folder it does not."""
    member = display_name[display_name.find("(") + 1:].rstrip(")") if "(" in display_name else display_name
    library = re.sub(r"^lib|\.a\(.*$", "", display_name) if "(" in display_name else ""
    match = re.match(component.stem, member)
    paths = set()
    for template in component.sources:
        if "{stem}" in template and not match:
            continue
        if "{library}" in template and match:
            continue
        filled = template.format(stem=match.group(1) if match else "", arch=arch, library=library, dir="{dir}")
        if "{dir}" in filled:
            paths.update(filled.replace("{dir}", folder) for folder in folders)
        else:
            paths.add(filled)
    return sorted(paths)


def _folders(paragraphs):
    names = {"*"}
    for paragraph in paragraphs:
        for pattern in paragraph.files:
            names.update(part for part in pattern.split("/")[:-1] if part and not set(part) & set("*?\\"))
    return names


def _standalone_licenses(paragraphs):
    return {p.license_name: p for p in paragraphs if "Files" not in p.fields and "License" in p.fields
            and len(p.fields) == 1}


def _dep5(component, package, objects, arch):
    path = package.copyright_file
    if not path.is_file():
        raise NoticeError(f"{package.name} has no copyright file at {path}")
    text = path.read_text(encoding="utf-8")
    if not debian.is_machine_readable(text):
        raise NoticeError(f"{path} is not in Debian's machine-readable format")
    all_paragraphs = debian.paragraphs(text)
    files_paragraphs = [p for p in all_paragraphs if "Files" in p.fields]
    standalone = _standalone_licenses(all_paragraphs)
    folders = _folders(files_paragraphs)
    applying = set()
    for name in objects:
        sources = possible_sources(component, name, arch, folders)
        if not sources:
            raise NoticeError(f"{component.name}: no source path is known for {name}")
        for source in sources:
            paragraph = governing(files_paragraphs, source)
            if paragraph is None:
                raise NoticeError(f"{path} has no Files paragraph for {source}, a possible source of {name}")
            applying.add(id(paragraph))
    quotes, licenses, holders = [], [], []
    for paragraph in files_paragraphs:
        if id(paragraph) not in applying:
            continue
        quotes.append(paragraph.text)
        name = paragraph.license_name
        if not paragraph.has_license_text:
            if name not in standalone:
                raise NoticeError(f"{path} gives the text of no license {name!r}")
            if standalone[name].text not in quotes:
                quotes.append(standalone[name].text)
        if name not in licenses:
            licenses.append(name)
        for holder in paragraph.fields.get("Copyright", "").split("\n"):
            if holder.strip() and holder.strip() not in holders:
                holders.append(holder.strip())
    for name in licenses:
        spdx(name, str(path))
    return quotes, licenses, holders


# GCC's copyright file is free text: its copyright statement, the list of
# runtime libraries under the exception, and the exception itself are found
# by the lines that begin and end them.
_GCC_PARTS = (
    ("GCC is Copyright (C)", None),
    ("The following runtime libraries are licensed under the terms of the", None),
    ("GCC RUNTIME LIBRARY EXCEPTION", "requirements of the license of GCC."),
)


def _gcc(package):
    path = package.copyright_file
    if not path.is_file():
        raise NoticeError(f"{package.name} has no copyright file at {path}")
    lines = path.read_text(encoding="utf-8").split("\n")
    quotes = []
    for first, last in _GCC_PARTS:
        try:
            start = lines.index(first) if last else next(i for i, l in enumerate(lines) if l.startswith(first))
        except (ValueError, StopIteration):
            raise NoticeError(f"{path} has no line that begins {first!r}") from None
        if last is None:
            # The part goes on over blank lines as long as indented lines (a list) follow.
            end = start
            while end < len(lines) and (lines[end].strip() or
                                        (end + 1 < len(lines) and lines[end + 1].startswith(" "))):
                end += 1
        else:
            end = next((i + 1 for i in range(start, len(lines)) if lines[i].strip() == last), None)
            if end is None:
                raise NoticeError(f"{path}: the text that begins {first!r} has no line {last!r}")
        quotes.append("\n".join(lines[start:end]).strip("\n"))
    holder = re.search(r"Free Software Foundation, Inc\.", quotes[0])
    if not holder:
        raise NoticeError(f"{path}: GCC's copyright statement names no Free Software Foundation")
    return quotes, ["GPL-3+ with GCC-exception-3.1"], ["Free Software Foundation, Inc."]


def _display_name(obj):
    if "(" in obj:
        archive, member = obj[:-1].split("(", 1)
        return f"{os.path.basename(archive)}({member})"
    return os.path.basename(obj)


def _musl_arch(path):
    match = re.search(r"/([a-z0-9_]+)-linux-musl/", path)
    return match.group(1) if match else ""


def resolve(objects, packages_of=debian.packages_of):
    """The components linked, in the table's order, from the objects' real paths."""
    claimed = {}
    for obj in objects:
        for index, component in enumerate(COMPONENTS):
            if any(fnmatch.fnmatchcase(obj, pattern) for pattern in component.claims):
                claimed.setdefault(index, []).append(obj)
                break
        else:
            raise NoticeError(f"no component claims {obj}, which is linked into az: add it to the release tooling")
    package_of = packages_of(obj.split("(", 1)[0] for obj in objects)
    result = []
    for index in sorted(claimed):
        component, paths = COMPONENTS[index], claimed[index]
        packages = {package_of[path.split("(", 1)[0]] for path in paths}
        if len(packages) != 1:
            raise NoticeError(f"{component.name} comes from several packages: {sorted(p.name for p in packages)}")
        package = packages.pop()
        names = sorted({_display_name(p) for p in paths})
        if component.quote == "gcc":
            quotes, licenses, holders = _gcc(package)
        else:
            quotes, licenses, holders = _dep5(component, package, names, _musl_arch(paths[0]))
        result.append(Linked(component, package, names, quotes, licenses, holders))
    return result
