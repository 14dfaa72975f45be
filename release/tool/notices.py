# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The notices of what is linked into az: NOTICES, plain text shipped beside
LICENSE, and the .deb's copyright file in Debian's machine-readable format.
The project's own words are plain lines; what is quoted from a package's
copyright file is indented by four spaces and unchanged."""
import textwrap

from . import components
from . import project
from . import tools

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
        lines.append(f"Quoted from the package's copyright file{' (all of it)' if item.component.whole else ''}:")
        parts.append("\n".join(lines) + "\n\n" + _quoted(item.quoted))
    return "\n\n".join(parts) + "\n"


def _license_text(name, item):
    """The text of a license of the component: that which its
    machine-readable copyright file gives, else what it quotes of its
    free-text one (GCC's), with where Debian keeps the GPL."""
    if name in item.texts:
        return item.texts[name]
    return item.quoted + ("\n\n" + GPL_3_POINTER if name.startswith("GPL-3") else "")


def debian_copyright(linked, own_copyright=OWN_COPYRIGHT):
    """az's own copyright file (its header, its paragraph for every file and
    the text of its license), read and written by python3-debian's
    debian.copyright, with a paragraph for the program's sources
    (modules/az: the format's patterns name paths of the source tree) that
    names every holder and license of what is linked into the program they
    make, usr/lib/az/bin/az, and the text of each license once, under one
    name; GCC's exception with a pointer to the GPL's text on the system."""
    dep5 = tools.python_module("debian.copyright", "python3-debian", components.NoticeError)
    result = dep5.Copyright(own_copyright.read_text(encoding="utf-8").splitlines(keepends=True))
    own_files = next(p for p in result.all_files_paragraphs() if p.files == ("*",))
    own_licenses = {p.license.synopsis for p in result.all_license_paragraphs()}
    holders = [own_files.copyright] + [holder for item in linked for holder in item.holders]
    names = list(dict.fromkeys([own_files.license.synopsis] + [name for item in linked for name in item.licenses]))
    if linked:
        # The format leaves a field's continuation lines to the writer: the holders are aligned under the first.
        paragraph = dep5.FilesParagraph.create(["modules/az/*"], "\n           ".join(dict.fromkeys(holders)),
                                               dep5.License(" and ".join(names)))
        paragraph.comment = "\n".join(
            ["az's own code, whose program (usr/lib/az/bin/az) is linked statically with code of", " these components:"]
            + [f" {item.component.name}, from the Debian package {item.package.name} {item.package.version} "
               f"(source {item.package.source} {item.package.source_version})" for item in linked])
        result.add_files_paragraph(paragraph)
    for name in names:
        if name not in own_licenses:
            item = next(item for item in linked if name in item.licenses)
            result.add_license_paragraph(dep5.LicenseParagraph.create(dep5.License(name, _license_text(name, item))))
    return result.dump()
