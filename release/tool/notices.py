# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The notices of what is linked into az: NOTICES, plain text shipped beside
LICENSE, and the .deb's copyright file in Debian's machine-readable format.
The project's own words are plain lines; what is quoted from a package's
copyright file is indented by four spaces and unchanged."""
import re
import textwrap

from . import components
from . import project

QUOTE = "    "
# az's own copyright file, in Debian's format, which the .deb's copyright file begins with.
OWN_COPYRIGHT = project.ROOT / "release/debian/copyright"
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
             "package that its objects were linked from, their licenses and copyright holders, and the objects; "
             "then it quotes, unchanged and indented by four spaces, that package's copyright file, whole or the "
             "parts of it that cover those objects.")
    parts = [textwrap.fill(intro, 76)]
    quoted_under = {}   # (package, quoted text) -> the component under which it is quoted
    for item in linked:
        package = item.package
        lines = [f"== {item.component.name}",
                 f"Package: {package.name} {package.version} ({package.architecture}), "
                 f"built from the source package {package.source} {package.source_version}",
                 f"Licenses: {', '.join(item.licenses)}",
                 "Copyright: " + "\n           ".join(item.holders),
                 "Objects:"]
        lines += [f"  {name}" for name in item.objects]
        earlier = quoted_under.setdefault((package.name, item.quoted), item.component.name)
        if earlier != item.component.name:
            lines.append(f"The package's copyright file is quoted above, under {earlier}.")
            parts.append("\n".join(lines))
            continue
        whole = item.component.quotes == (components.WHOLE,)
        lines.append(f"Quoted from the package's copyright file{' (all of it)' if whole else ''}:")
        parts.append("\n".join(lines) + "\n\n" + _quoted(item.quoted))
    return "\n\n".join(parts) + "\n"


def _field_lines(text):
    """A license text as the continuation lines of a field."""
    return "\n".join(" " + line if line.strip() else " ." for line in text.strip("\n").split("\n"))


def _license_text(name, item):
    """The text of a license of the component: that of a License field of
    that name in what it quotes (a paragraph's own or a standalone one),
    else what it quotes itself (GCC's free text), with where Debian keeps
    the GPL."""
    field = re.search(rf"^License: {re.escape(name)}\n((?:[ \t].*(?:\n|$))+)", item.quoted, re.MULTILINE)
    if field:
        return "\n".join("" if line.strip() == "." else line[1:] for line in field.group(1).rstrip("\n").split("\n"))
    return item.quoted + ("\n\n" + GPL_3_POINTER if name.startswith("GPL-3") else "")


def _own_paragraphs(own_copyright):
    """The header, the Files paragraph and the standalone License paragraphs of az's own copyright file."""
    paragraphs = [p.strip("\n") for p in own_copyright.read_text(encoding="utf-8").split("\n\n") if p.strip()]
    texts = {p.split("\n", 1)[0][len("License: "):]: p.split("\n", 1)[1]
             for p in paragraphs if p.startswith("License: ") and "\n" in p}
    return paragraphs[0], next(p for p in paragraphs if p.startswith("Files: *\n")), texts


def debian_copyright(linked, own_copyright=OWN_COPYRIGHT):
    """az's own copyright file (its header, its paragraph for every file and
    the text of its license), with a paragraph for the program's sources
    (modules/az: the format's patterns name paths of the source tree) that
    names every holder and license of what is linked into the program they
    make, usr/lib/az/bin/az, and the text of each license once, under one
    name; GCC's exception with a pointer to the GPL's text on the system."""
    header, own_files, own_texts = _own_paragraphs(own_copyright)
    own_fields = dict(re.findall(r"^(\w+): (.*)$", own_files, re.MULTILINE))
    holders = [own_fields["Copyright"]] + [holder for item in linked for holder in item.holders]
    names = list(dict.fromkeys([own_fields["License"]] + [name for item in linked for name in item.licenses]))
    parts = [header, own_files]
    if linked:
        comment = ["Comment: az's own code, whose program (usr/lib/az/bin/az) is linked statically with code of",
                   " these components:"]
        for item in linked:
            p = item.package
            comment.append(f" {item.component.name}, from the Debian package {p.name} {p.version} "
                           f"(source {p.source} {p.source_version})")
        parts.append("\n".join(["Files: modules/az/*", "Copyright: " + "\n           ".join(dict.fromkeys(holders)),
                                "License: " + " and ".join(names)] + comment))
    for name in names:
        if name in own_texts:
            parts.append(f"License: {name}\n{own_texts[name]}")
        else:
            item = next(item for item in linked if name in item.licenses)
            parts.append(f"License: {name}\n" + _field_lines(_license_text(name, item)))
    return "\n\n".join(parts) + "\n"
