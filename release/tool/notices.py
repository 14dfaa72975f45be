# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The notices of what is linked into az: NOTICES, plain text shipped beside
LICENSE, and the .deb's copyright file in Debian's machine-readable format.
The project's own words are plain lines; what is quoted from a package's
copyright file is indented by four spaces and unchanged."""
import textwrap

from . import components
from . import debian

QUOTE = "    "
# GCC's runtime library exception is an exception to the GPL, version 3, which Debian keeps on every system.
GPL_3_POINTER = ("On Debian systems, the complete text of the GNU General Public License version 3 can be found "
                 "in /usr/share/common-licenses/GPL-3.")


def _quoted(text):
    return "\n".join(QUOTE + line if line.strip() else "" for line in text.split("\n"))


def notices_text(linked, version):
    if not linked:
        return textwrap.fill(
            f"az {version} is the az developers' own code, under the MIT license in LICENSE. No code of others "
            "is linked into it: its C library is the operating system's own, which the system loads when az "
            "starts.", 76) + "\n"
    intro = (f"az {version} is the az developers' own code, under the MIT license in LICENSE, linked "
             "statically with code of the components below. For each component, this file names the Debian "
             "package that its objects were linked from, the objects, and the licenses; then it quotes, "
             "unchanged and indented by four spaces, every part of that package's copyright file that can "
             "apply to those objects.")
    parts = [textwrap.fill(intro, 76)]
    for item in linked:
        package = item.package
        lines = [f"== {item.component.name}",
                 f"Package: {package.name} {package.version} ({package.architecture}), "
                 f"built from the source package {package.source} {package.source_version}",
                 f"Licenses: {', '.join(item.licenses)}",
                 "Objects:"]
        lines += [f"  {name}" for name in item.objects]
        lines.append("Quoted from the package's copyright file:")
        parts.append("\n".join(lines) + "\n\n" + "\n\n".join(_quoted(quote) for quote in item.quotes))
    return "\n\n".join(parts) + "\n"


def _field_lines(text):
    """A license text as the continuation lines of a field."""
    return "\n".join(" " + line if line.strip() else " ." for line in text.strip("\n").split("\n"))


def debian_copyright(linked, own_copyright):
    """az's own copyright file (its header, its paragraph for every file and
    the text of its license), with a paragraph for the program's sources
    (modules/az: the format's patterns name paths of the source tree) that
    names every holder and license of what is linked into the program they
    make, usr/lib/az/bin/az, and the text of each license once, under one
    name; GCC's exception with a pointer to the GPL's text on the system."""
    own = debian.paragraphs(own_copyright.read_text(encoding="utf-8"))
    header, own_files = own[0], next(p for p in own if p.files == ["*"])
    texts = {p.license_name: p.license_text for p in own if "Files" not in p.fields and p.license_name}
    names = [own_files.license_name]
    holders = own_files.fields["Copyright"].split("\n")
    for item in linked:
        holders += item.holders
        names += item.licenses
        for quote in item.quotes:
            paragraph = debian.paragraphs(quote)[0]
            if paragraph.license_name and paragraph.has_license_text:
                texts.setdefault(paragraph.license_name, paragraph.license_text)
        if item.component.quote == "gcc":
            texts.setdefault(item.licenses[0], "\n\n".join(item.quotes[1:] + [GPL_3_POINTER]))
    holders = [h.strip() for h in dict.fromkeys(holders)]
    names = list(dict.fromkeys(names))
    parts = [header.text, own_files.text]
    if linked:
        comment = ["Comment: az's own code, whose program (usr/lib/az/bin/az) is linked statically with code of",
                   " these components:"]
        for item in linked:
            p = item.package
            comment.append(f" {item.component.name}, from the Debian package {p.name} {p.version} "
                           f"(source {p.source} {p.source_version})")
        parts.append("\n".join(["Files: modules/az/*", "Copyright: " + "\n           ".join(holders),
                                "License: " + " and ".join(names)] + comment))
    for name in names:
        if name not in texts:
            raise components.NoticeError(f"no text of the license {name!r} was found")
        parts.append(f"License: {name}\n" + _field_lines(texts[name]))
    return "\n\n".join(parts) + "\n"
