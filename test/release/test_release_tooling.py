# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Unit tests of the release tooling (release/tool) on small fixtures:
maps of each linker (one with an object that no component claims),
copyright files in Debian 12's and Debian 13's layouts and without what a
component of the table needs, a machine without dpkg-query, the documents
it writes and the packages it makes."""
import base64
import hashlib
import importlib
import importlib.util
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from unittest import mock

from debian import deb822

from release.tool import archives
from release.tool import components
from release.tool import debian
from release.tool import linkmap
from release.tool import notices
from release.tool import npm
from release.tool import oci
from release.tool import project
from release.tool import release
from release.tool import rpm
from release.tool import sbom
from release.tool import targets
from release.tool import tools
from release.tool import wheel

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE / "fixtures"
ROOT = HERE.parents[1]



def package(name, copyright_file, source="musl", version="1.2.3-1", architecture="arm64"):
    return debian.Package(name, version, architecture, source, version, FIXTURES / copyright_file)


def packages(**copyright_files):
    """packages_of for resolve: each object's package by its kind (musl, gcc, mingw), with the copyright file given."""
    chosen = {"musl": package("musl-dev", copyright_files.get("musl", "musl-copyright")),
              "gcc": package("libgcc-12-dev", copyright_files.get("gcc", "gcc-copyright"), source="gcc-12",
                             version="12.2.0-14"),
              "mingw": package("mingw-w64-x86-64-dev", copyright_files.get("mingw", "mingw-w64-copyright"),
                               source="mingw-w64", version="10.0.0-3", architecture="all")}
    def kind(path):
        return "mingw" if "/x86_64-w64-mingw32/lib/" in path else "musl" if "-linux-musl" in path else "gcc"
    return lambda paths: {path: chosen[kind(path)] for path in paths}


# What each target links, as its map names it.
LINUX_ARM64 = ["/usr/lib/aarch64-linux-musl/Scrt1.o", "/usr/lib/aarch64-linux-musl/crti.o",
               "/usr/lib/aarch64-linux-musl/libc.a(memcpy.lo)", "/usr/lib/aarch64-linux-musl/libc.a(write.lo)",
               "/usr/lib/gcc-cross/aarch64-linux-gnu/12/crtbeginS.o",
               "/usr/lib/gcc-cross/aarch64-linux-gnu/12/crtendS.o"]
LINUX_X86_64 = ["/usr/lib/x86_64-linux-musl/Scrt1.o", "/usr/lib/x86_64-linux-musl/libc.a(__set_thread_area.lo)",
                "/usr/lib/gcc/x86_64-linux-gnu/12/crtbeginS.o"]
WINDOWS = ["/usr/lib/gcc/x86_64-w64-mingw32/12-posix/crtbegin.o",
           "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc.a(_chkstk_ms.o)",
           "/usr/x86_64-w64-mingw32/lib/crt2u.o",
           "/usr/x86_64-w64-mingw32/lib/libmingw32.a(lib64_libmingw32_a-gccmain.o)",
           "/usr/x86_64-w64-mingw32/lib/libkernel32.a(libkernel32s00282.o)",
           "/usr/x86_64-w64-mingw32/lib/libmingwex.a(lib64_libmingwex_a-mingw_matherr.o)",
           "/usr/x86_64-w64-mingw32/lib/libmsvcrt.a(libmsvcrt_defs00083.o)"]
# The standalone License paragraph of MinGW-w64's fixtures that its start-up code's paragraph names.
MINGW_PUBLIC_DOMAIN = "License: public-domain\n This file has no copyright assigned and is placed in the Public\n Domain."


class LinkMaps(unittest.TestCase):
    def test_gnu_ld_map_gives_every_object_of_others_and_no_own_object(self):
        self.assertEqual(linkmap.linked_objects(FIXTURES / "gnu-ld.map"), [
            "/usr/lib/aarch64-linux-musl/crt1.o",
            "/usr/lib/aarch64-linux-musl/crti.o",
            "/usr/lib/aarch64-linux-musl/crtn.o",
            "/usr/lib/aarch64-linux-musl/libc.a(__libc_start_main.lo)",
            "/usr/lib/aarch64-linux-musl/libc.a(memcpy.lo)",
            "/usr/lib/aarch64-linux-musl/libc.a(write.lo)",
            "/usr/lib/gcc-cross/aarch64-linux-gnu/12/crtbeginT.o",
            "/usr/lib/gcc-cross/aarch64-linux-gnu/12/crtend.o",
        ])

    def test_a_macho_map_names_the_objects_of_others_but_no_dynamic_library(self):
        self.assertEqual(linkmap.linked_objects(FIXTURES / "ld64.map"), [])
        with tempfile.NamedTemporaryFile("w", suffix=".map") as file:
            file.write((FIXTURES / "ld64.map").read_text().replace(
                "# Sections:", "[  3] /opt/toolchain/lib/darwin/libclang_rt.osx.a(udivti3.o)\n# Sections:"))
            file.flush()
            self.assertEqual(linkmap.linked_objects(file.name),
                             ["/opt/toolchain/lib/darwin/libclang_rt.osx.a(udivti3.o)"])

    def test_other_linkers_maps_are_refused_by_name(self):
        for name, linker in (("gold.map", "gold"), ("lld.map", "lld")):
            with self.subTest(linker), self.assertRaisesRegex(linkmap.MapError, f"a map of {linker}"):
                linkmap.linked_objects(FIXTURES / name)

    def test_a_file_that_is_no_map_is_refused(self):
        with tempfile.NamedTemporaryFile("w", suffix=".map") as file:
            file.write("nothing of a linker\n")
            file.flush()
            with self.assertRaisesRegex(linkmap.MapError, "no known map format"):
                linkmap.linked_objects(file.name)


class Table(unittest.TestCase):
    def test_each_object_that_a_target_links_is_claimed_by_its_component(self):
        cases = [
            ("/usr/lib/x86_64-linux-musl/Scrt1.o", "musl's start files"),
            ("/usr/lib/aarch64-linux-musl/crtn.o", "musl's start files"),
            ("/usr/lib/aarch64-linux-musl/libc.a(memcpy.lo)", "musl's C library"),
            ("/usr/lib/gcc/x86_64-linux-gnu/12/crtbeginS.o", "GCC's runtime library (libgcc, crtbegin and crtend)"),
            ("/usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc.a(_ctors.o)",
             "GCC's runtime library (libgcc, crtbegin and crtend)"),
            ("/usr/x86_64-w64-mingw32/lib/crt2u.o", "MinGW-w64's start-up code"),
            ("/usr/x86_64-w64-mingw32/lib/libmingw32.a(lib64_libmingw32_a-tlssup.o)", "MinGW-w64's start-up code"),
            ("/usr/x86_64-w64-mingw32/lib/libmsvcrt.a(libmsvcrt_deft.o)", "MinGW-w64's runtime and import libraries"),
            ("/usr/x86_64-w64-mingw32/lib/libmingwex.a(lib64_libmingwex_a-mingw_matherr.o)",
             "MinGW-w64's runtime and import libraries"),
        ]
        for obj, name in cases:
            with self.subTest(obj):
                self.assertEqual(components.claimant(obj).name, name)

    def test_an_object_that_no_component_claims_stops_naming_it(self):
        cases = ["/usr/lib/x86_64-linux-gnu/libc.a(write.o)", "/usr/lib/x86_64-linux-musl/libm.a(sin.lo)",
                 # Of libmingwex, only the member whose source the quoted paragraphs cover.
                 "/usr/x86_64-w64-mingw32/lib/libmingwex.a(lib64_libmingwex_a-strtod.o)"]
        for obj in cases:
            with self.subTest(obj), self.assertRaisesRegex(components.NoticeError,
                                                           f"no component claims {re.escape(obj)}, which is linked"):
                components.resolve([obj], packages())

    def test_a_map_with_an_object_that_no_component_claims_stops_the_notices_and_the_release(self):
        with self.assertRaisesRegex(components.NoticeError, r"no component claims /usr/lib/aarch64-linux-gnu/libc\.a"):
            components.resolve(linkmap.linked_objects(FIXTURES / "gnu-ld-unclaimed.map"), packages())
        with tempfile.TemporaryDirectory() as work:
            build = pathlib.Path(work, "package-linux-aarch64")
            (build / "modules/az").mkdir(parents=True)
            shutil.copy(FIXTURES / "gnu-ld-unclaimed.map", build / "modules/az/az.map")
            (build / release.BUILD_FACTS).write_text(
                '{"target": "linux-aarch64", "system_name": "Linux-aarch64", "deb_components": [], '
                '"epoch": 1767225600, "tools": {}}\n')
            result = run_tool("release", str(pathlib.Path(work, "dist")), str(build))
        self.assertEqual(result.returncode, 1)
        self.assertIn("az: the release cannot be made: no component claims "
                      "/usr/lib/aarch64-linux-gnu/libc.a(write.o), which is linked into az", result.stderr)

    def test_musls_copyright_file_is_quoted_whole_with_the_holders_of_each_cpu(self):
        cases = [(LINUX_ARM64, "2012-2018 Arm Limited.", "2011-2012 Nicholas J. Kain"),
                 (LINUX_X86_64, "2011-2012 Nicholas J. Kain", "2012-2018 Arm Limited.")]
        for objects, holder, other_cpus in cases:
            with self.subTest(holder):
                linked = {item.component.name: item for item in components.resolve(objects, packages())}
                library = linked["musl's C library"]
                self.assertEqual(library.quoted, (FIXTURES / "musl-copyright").read_text().strip("\n"))
                self.assertEqual(library.holders, ["2005-2020 Rich Felker <dalias@aerifal.cx>",
                                                   "2005-2020 Many other contributors", holder])
                self.assertNotIn(other_cpus, library.holders)
                self.assertEqual(linked["musl's start files"].licenses, ["public-domain"])

    def test_musl_for_32_bit_arm_names_the_memcpy_of_the_android_open_source_project_or_stops(self):
        arm = ["/usr/lib/arm-linux-musleabi/Scrt1.o", "/usr/lib/arm-linux-musleabi/libc.a(memcpy.lo)",
               "/usr/lib/arm-linux-musleabi/libc.a(write.lo)"]
        with self.assertRaisesRegex(components.NoticeError,
                                    "the Files paragraph that covers src/string/arm/memcpy.S, a source of musl's C "
                                    "library, has it under 'MIT', not 'BSD-2-clause'$"):
            components.resolve(arm, packages())
        with tempfile.TemporaryDirectory() as work:
            copyright_file = pathlib.Path(work, "musl-copyright-with-arm")
            copyright_file.write_text((FIXTURES / "musl-copyright").read_text() + "\nFiles: src/string/arm/memcpy.S\n"
                                      "Copyright: 2008 The Android Open Source Project\nLicense: BSD-2-clause\n\n"
                                      "License: BSD-2-clause\n Redistribution and use are permitted.\n")
            library = next(item for item in components.resolve(arm, packages(musl=copyright_file))
                           if item.component.name == "musl's C library")
        self.assertIn("2008 The Android Open Source Project", library.holders)
        self.assertEqual(library.licenses, ["MIT", "BSD-2-clause"])

    def test_mingw_w64s_paragraphs_are_found_by_the_paths_of_its_sources_in_debian_12s_and_13s_layouts(self):
        for fixture, start_up in (("mingw-w64-copyright", "Files: mingw-w64-crt/crt/*"),
                                  ("mingw-w64-copyright-debian13", "Files: mingw-w64-crt/cfguard/*")):
            with self.subTest(fixture):
                linked = {item.component.name: item for item in components.resolve(WINDOWS, packages(mingw=fixture))}
                crt, runtime = linked["MinGW-w64's start-up code"], linked["MinGW-w64's runtime and import libraries"]
                first_lines = [paragraph.split("\n", 1)[0] for paragraph in runtime.quoted.split("\n\n")]
                self.assertEqual(first_lines, ["Files: *", start_up, "License: public-domain",
                                               "Files: mingw-w64-crt/gdtoa/*"])
                self.assertIn("\n       mingw-w64-crt/misc/*\n", runtime.quoted)
                self.assertEqual(runtime.licenses, ["ZPL-2.1", "public-domain", "Lucent"])
                self.assertEqual(runtime.holders,
                                 ["2009-2016 the mingw-w64 project", "public-domain", "1997-2001 Lucent Technologies"])
                self.assertTrue(crt.quoted.startswith(start_up + "\n"))
                self.assertTrue(crt.quoted.endswith("\nLicense: public-domain\n\n" + MINGW_PUBLIC_DOMAIN))
                self.assertEqual(crt.quoted.count("\n\n"), 1)
                self.assertEqual((crt.licenses, crt.holders, crt.texts["public-domain"]),
                                 (["public-domain"], ["public-domain"],
                                  "This file has no copyright assigned and is placed in the Public\nDomain."))
                for other in ("Keith Marshall", "LGPL"):
                    self.assertNotIn(other, runtime.quoted + crt.quoted)

    def test_a_copyright_file_without_what_a_component_needs_stops_in_one_line_naming_it(self):
        with tempfile.TemporaryDirectory() as work:
            def variant(fixture, old, new):
                path = pathlib.Path(work, f"{fixture}-{len(os.listdir(work))}")
                text = (FIXTURES / fixture).read_text()
                self.assertIn(old, text)
                path.write_text(text.replace(old, new))
                return path
            cases = [
                (WINDOWS, {"mingw": "mingw-w64-copyright-without-start-up-code"},
                 "the Files paragraph that covers mingw-w64-crt/crt/crtexe.c, a source of MinGW-w64's start-up code, "
                 "has it under 'ZPL-2.1', not 'public-domain'"),
                (LINUX_ARM64, {"musl": "musl-copyright-without-every-file"},
                 "no Files paragraph covers src/exit/exit.c, a source of musl's C library"),
                (WINDOWS, {"mingw": variant("mingw-w64-copyright-debian13", f"\n\n{MINGW_PUBLIC_DOMAIN}\n", "\n")},
                 "no License paragraph gives the text of 'public-domain', the license of mingw-w64-crt/crt/crtexe.c, "
                 "a source of MinGW-w64's start-up code"),
                (LINUX_X86_64, {"musl": variant("musl-copyright", "License: MIT\n\nFiles: crt/*", "\nFiles: crt/*")},
                 "Files paragraph missing License field"),
                (LINUX_X86_64, {"gcc": "musl-copyright"},
                 "is in Debian's machine-readable format, and the table of components names no source file of "
                 r"GCC's runtime library \(libgcc, crtbegin and crtend\) to find in it"),
                (LINUX_X86_64, {"musl": "gcc-copyright"},
                 "is not in Debian's machine-readable format, and the table of components quotes nothing of a "
                 "free-text file for musl's start files"),
                (LINUX_X86_64, {"gcc": variant("gcc-copyright", "Free Software Foundation, Inc.", "Someone")},
                 r"does not name 'Free Software Foundation, Inc\.', a holder of GCC's runtime library"),
            ]
            for objects, copyright_files, message in cases:
                with self.subTest(message):
                    with self.assertRaises(components.NoticeError) as caught:
                        components.resolve(objects, packages(**copyright_files))
                    path = str(FIXTURES / next(iter(copyright_files.values())))
                    self.assertTrue(str(caught.exception).startswith(path), caught.exception)
                    self.assertRegex(str(caught.exception), message)
                    self.assertNotIn("\n", str(caught.exception))

    def test_gccs_statement_library_list_and_exception_are_quoted_and_nothing_else(self):
        gcc = next(item for item in components.resolve(LINUX_X86_64, packages())
                   if item.component.name.startswith("GCC"))
        self.assertTrue(gcc.quoted.startswith("GCC is Copyright (C) 1986, 1987 Free Software Foundation, Inc.\n\n"
                                              "The following runtime libraries are licensed"))
        self.assertIn("\n - libatomic\n\nGCC RUNTIME LIBRARY EXCEPTION\n", gcc.quoted)
        self.assertTrue(gcc.quoted.endswith("requirements of the license of GCC."))
        for other in ("/usr/share", "libbacktrace", "libffi", "prepackaged"):
            self.assertNotIn(other, gcc.quoted)

    def test_gccs_copyright_file_without_the_exception_stops(self):
        with self.assertRaisesRegex(components.NoticeError, "0 paragraphs that begin 'GCC RUNTIME LIBRARY EXCEPTION'"):
            components.resolve(LINUX_X86_64, packages(gcc="gcc-copyright-without-exception"))

    def test_a_quote_is_of_one_paragraph_and_ends_where_the_table_says(self):
        text = "A one\n\nA ones\n\nA two\nlines\n\nB\n"
        with self.assertRaisesRegex(components.NoticeError, "2 paragraphs that begin 'A one'"):
            components.quote("A one\n\nA one more\n", components.Quote("A one"), "f")
        self.assertEqual(components.quote(text, components.Quote("A one"), "f"), "A one")
        self.assertEqual(components.quote(text, components.Quote("A two", "B"), "f"), "A two\nlines\n\nB")
        with self.assertRaisesRegex(components.NoticeError, "no paragraph that begins 'C' follows 'A one'"):
            components.quote(text, components.Quote("A one", "C"), "f")

    def test_licenses_become_spdx_expressions(self):
        self.assertEqual(components.spdx("GPL-3+ with GCC-exception-3.1"), "GPL-3.0-or-later WITH GCC-exception-3.1")
        self.assertEqual(components.spdx("Lucent"), "LicenseRef-Lucent")
        self.assertEqual(components.expression(["MIT", "public-domain"]), "MIT AND LicenseRef-public-domain")
        self.assertEqual(components.expression(["GPL-3+ with GCC-exception-3.1", "MIT"]),
                         "(GPL-3.0-or-later WITH GCC-exception-3.1) AND MIT")


def sources_copy(folder):
    """A copy of the sources in FOLDER, without the builds, dist/ and git's folder."""
    def ignored(path, names):
        return [name for name in names if pathlib.Path(path) == ROOT and name in ("build", "dist", ".git")]
    shutil.copytree(ROOT, folder, ignore=ignored, symlinks=True)
    return pathlib.Path(folder)


def edit_json(path, change):
    document = json.loads(path.read_text())
    change(document)
    path.write_text(json.dumps(document, indent=2))


def preset(presets, name):
    return next(preset for preset in presets["configurePresets"] if preset["name"] == name)


# A row that a contributor adds for a CPU of a known instruction set, as HACKING.md's recipe says: the row, its
# toolchain file and its presets. Debian's i686 compiler makes i586 code, which no other row's package, wheel,
# npm package or image platform holds.
I586_ROW = """\
  "linux-i586": {
    "system": "Linux", "processor": "i586",
    "presets": ["linux-i586"],
    "packages": ["g++-i686-linux-gnu", "musl-dev:i386"],
    "emulator": "qemu-i386-static",
    "isa": "i386", "objdump": "elf32-i386", "musl": "i386-linux-musl",
    "elf": {"machine": 3, "align": 4096},
    "start_up": ["set_thread_area", "set_tid_address"],
    "debian": ["i586"],
    "rpm": "i586",
    "wheel": [["manylinux_2_17_i586"]],
    "npm": {"os": "linux", "cpu": ["x32"]},
    "oci": [{"architecture": "386", "variant": "i586", "tag": "386-i586"}]
  },
"""
I586_TOOLCHAIN = """\
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Linux on the Pentium (i586), with Debian's i686 compiler.
set(az_cross_triple i686-linux-gnu)
set(az_cross_processor i586)
set(az_cross_multiarch i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_C_FLAGS_INIT -march=i586)
set(CMAKE_CXX_FLAGS_INIT -march=i586)
"""
# Each line of CMakePresets.json after which the row's presets go, and what goes there.
I586_PRESETS = [
    ('      "toolchainFile": "${sourceDir}/cmake/s390x-linux-gnu.cmake"\n    }',
     ',\n    {\n      "name": "linux-i586", "inherits": ["dev", "musl"],\n'
     '      "displayName": "Linux on the Pentium (i586), GCC, az linked statically against musl, tested under qemu",\n'
     '      "toolchainFile": "${sourceDir}/cmake/i586-linux-gnu.cmake"\n    }'),
    ('    {"name": "linux-s390x", "configurePreset": "linux-s390x"},\n',
     '    {"name": "linux-i586", "configurePreset": "linux-i586"},\n'),
    ('    {"name": "linux-s390x", "inherits": "test", "configurePreset": "linux-s390x"},\n',
     '    {"name": "linux-i586", "inherits": "test", "configurePreset": "linux-i586"},\n'),
    ('      {"type": "test", "name": "linux-s390x"}]},\n',
     '    {"name": "linux-i586", "steps": [\n'
     '      {"type": "configure", "name": "linux-i586"}, {"type": "build", "name": "linux-i586"},\n'
     '      {"type": "test", "name": "linux-i586"}]},\n'),
]


def add_i586(root, row=I586_ROW):
    """Adds the linux-i586 row to the sources at ROOT, in the three files that a new row touches."""
    table = root / "targets.json"
    table.write_text(table.read_text().replace('  "windows-x86_64": {\n', row + '  "windows-x86_64": {\n', 1))
    (root / "cmake/i586-linux-gnu.cmake").write_text(I586_TOOLCHAIN)
    presets = (root / "CMakePresets.json").read_text()
    for after, added in I586_PRESETS:
        assert presets.count(after) == 1, f"CMakePresets.json has not one {after!r}"
        presets = presets.replace(after, after + added)
    (root / "CMakePresets.json").write_text(presets)


class TargetsTable(unittest.TestCase):
    """The table of targets and the presets, with each fault that its readers refuse planted in a copy: the line
    that names it."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.root = sources_copy(pathlib.Path(cls.work.name, "sources"))
        cls.table = (cls.root / "targets.json").read_text()
        cls.presets = (cls.root / "CMakePresets.json").read_text()

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def faults(self, rows=None, presets=None, text=None):
        """The lines of the refusal of the table, changed by ROWS and the presets by PRESETS, or of TEXT as the
        table."""
        (self.root / "targets.json").write_text(self.table if text is None else text)
        (self.root / "CMakePresets.json").write_text(self.presets)
        if rows:
            edit_json(self.root / "targets.json", rows)
        if presets:
            edit_json(self.root / "CMakePresets.json", presets)
        with self.assertRaises(targets.TableError) as refusal:
            targets.load(self.root)
        return str(refusal.exception).splitlines()

    def test_the_table_of_the_sources_is_taken(self):
        self.assertEqual([target.name for target in targets.load(ROOT)], [target.name for target in targets.TARGETS])

    def test_each_fault_is_refused_in_a_line_that_names_it(self):
        def rows(change):
            return {"rows": change}

        def presets(change):
            return {"presets": change}

        def rename(name, new):
            return lambda rows: rows.update({new: rows.pop(name)})

        def toolchain_of(name, path):
            return lambda document: preset(document, name).update(toolchainFile="${sourceDir}/" + path)

        cases = [
            (rows(lambda r: [r["linux-s390x"].pop(key) for key in ("rpm", "oci")]),
             "targets.json: the row linux-s390x names no rpm, oci"),
            (rows(lambda r: r["windows-x86_64"].pop("npm")), "targets.json: the row windows-x86_64 names no npm"),
            (rows(lambda r: r["macos-arm64"].pop("deployment_target")),
             "targets.json: the row macos-arm64 names no deployment_target"),
            (rows(lambda r: r["linux-s390x"].update(isa="mips64el")),
             "targets.json: the row linux-s390x is of the instruction set mips64el, which the checks do not know: "
             "describe it in test/binaries/isa/mips64el.py"),
            (rows(lambda r: r["linux-arm"].update(presets="linux-arm")),
             "targets.json: the row linux-arm names its presets as a string, not as a list"),
            (rows(lambda r: r.update({"linux-sparc": []})),
             "targets.json: the row linux-sparc is a list, not an object"),
            (rows(lambda r: r["linux-arm"]["presets"].append("linux-armv4")),
             "targets.json: the row linux-arm names the presets linux-armv4, which CMakePresets.json has not"),
            (rows(lambda r: r["linux-x86_64"]["presets"].remove("clang")),
             "CMakePresets.json: the preset clang is named by no row of targets.json"),
            (rows(lambda r: r["linux-arm"]["presets"].append("linux-i686")),
             "targets.json: the preset linux-i686 is named by two rows, linux-arm and linux-i686"),
            (rows(lambda r: r["linux-s390x"].update(presets=[])), "targets.json: the row linux-s390x names no preset"),
            (rows(lambda r: r["linux-arm"].update(toolchain="cmake/arm-linux-gnueabi.cmake")),
             "targets.json: the row linux-arm names a toolchain file, which is its presets' to name"),
            (presets(toolchain_of("clang", "cmake/i686-linux-gnu.cmake")),
             'CMakePresets.json: the presets of the row linux-x86_64 take two toolchain files: default takes "", '
             'clang "cmake/i686-linux-gnu.cmake"'),
            (presets(toolchain_of("linux-s390x", "cmake/s390x.cmake")),
             "CMakePresets.json: the presets of the row linux-s390x take the toolchain file cmake/s390x.cmake, "
             "which does not exist"),
            (presets(toolchain_of("linux-s390x", "cmake/i686-linux-gnu.cmake")),
             'CMakePresets.json: the presets of the rows linux-i686 and linux-s390x take one toolchain file, '
             '"cmake/i686-linux-gnu.cmake", which describes one target'),
            (presets(lambda p: preset(p, "default").update(cacheVariables={"CMAKE_SYSTEM_PROCESSOR": "i686"})),
             "CMakePresets.json: the preset default sets CMAKE_SYSTEM_PROCESSOR, which its toolchain file sets: a "
             "preset names a toolchain file (toolchainFile), which says what the target is"),
            (presets(lambda p: preset(p, "dev").update(inherits="default")),
             "CMakePresets.json: the presets dev, default inherit one another"),
            (presets(lambda p: preset(p, "default").update(inherits=["dev", "static"])),
             "CMakePresets.json: the preset default inherits static, which it has not"),
            (rows(rename("linux-s390x", "linux-z")), "targets.json: the row linux-z is of Linux on s390x: name it "
                                                     "linux-s390x"),
            (rows(lambda r: r["linux-s390x"].update(processor="i686")),
             "targets.json: the rows linux-i686 and linux-s390x share the system and processor Linux on i686"),
            (rows(lambda r: r["linux-s390x"].update(system="FreeBSD")),
             "targets.json: the row linux-s390x is of the system FreeBSD, which the release does not package: one "
             "of Linux, Windows, Darwin"),
            (rows(lambda r: r["linux-s390x"]["debian"].append("i386")),
             "targets.json: the rows linux-i686 and linux-s390x share the Debian architecture i386"),
            (rows(lambda r: r["linux-arm"]["debian"].append("armhf")),
             "targets.json: the row linux-arm names the Debian architecture armhf twice"),
            (rows(lambda r: r["linux-s390x"].update(rpm="i686")),
             "targets.json: the rows linux-i686 and linux-s390x share the RPM architecture i686"),
            (rows(lambda r: r["macos-x86_64"].update(npm={"os": "win32", "cpu": ["arm64"]})),
             "targets.json: the rows windows-x86_64 and macos-x86_64 share the npm os and cpu win32 arm64"),
            (rows(lambda r: r["linux-s390x"]["wheel"][0].extend(["manylinux2014_aarch64", "musllinux_1_1_aarch64"])),
             "targets.json: the rows linux-aarch64 and linux-s390x share the wheel tags manylinux2014_aarch64, "
             "musllinux_1_1_aarch64"),
            (rows(lambda r: r["linux-s390x"]["oci"][0].update(architecture="arm", variant="v7")),
             "targets.json: the rows linux-arm and linux-s390x share the image platform linux/arm/v7"),
            (rows(lambda r: r["linux-s390x"]["oci"][0].update(tag="armv6")),
             "targets.json: the rows linux-arm and linux-s390x share the image tag armv6"),
        ]
        for change, line in cases:
            with self.subTest(line):
                self.assertIn(line, self.faults(**change))

    def test_a_row_named_twice_or_a_table_that_is_not_json_is_refused_in_a_line(self):
        twice = self.table.replace('"linux-i686": {', '"linux-arm": {', 1)
        self.assertEqual(self.faults(text=twice), ["targets.json: linux-arm named twice"])
        self.assertEqual(len(self.faults(text=self.table[:-3])), 1)
        self.assertRegex(self.faults(text=self.table[:-3])[0], "^targets.json: Expecting")

    def test_a_toolchain_file_that_builds_for_another_row_is_refused(self):
        toolchain = ROOT / "cmake/i686-linux-gnu.cmake"
        self.assertEqual(targets.toolchain_faults("Linux", "i686", toolchain), [])
        self.assertEqual(targets.toolchain_faults("Linux", "x86_64", ""), [])
        self.assertEqual(targets.toolchain_faults("Linux", "i586", toolchain),
                         ["targets.json: the toolchain file cmake/i686-linux-gnu.cmake of the row linux-i686, which "
                          "is of Linux on i686, builds for Linux on i586"])


class NewTarget(unittest.TestCase):
    """linux-i586 added to a copy of the sources as HACKING.md's recipe says: the table's checks take it, the
    release checks find its packages and program by its names and its build, and the documents' checks pass
    unchanged; the row sharing linux-i686's names, or added without its presets, ends each reader of the table
    in one line."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.root = sources_copy(pathlib.Path(cls.work.name, "sources"))
        add_i586(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def run_in(self, root, *command):
        return subprocess.run([str(word) for word in command], cwd=root, stdin=subprocess.DEVNULL, text=True,
                              capture_output=True, env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"})

    def check_targets(self, root, *definitions):
        return self.run_in(root, "cmake", f"-DROOT={root}", *definitions, "-P", root / "test/steps/check_targets.cmake")

    def test_the_table_check_takes_the_row_and_its_toolchain_file(self):
        presets = [preset for target in targets.TARGETS for preset in target.presets]
        presets.insert(presets.index("linux-s390x") + 1, "linux-i586")
        done = self.check_targets(self.root)
        self.assertEqual((done.returncode, done.stdout.split()), (0, presets), done.stderr)
        toolchain = self.root / "cmake/i586-linux-gnu.cmake"
        done = self.check_targets(self.root, "-DSYSTEM=Linux", "-DPROCESSOR=i586", f"-DTOOLCHAIN={toolchain}")
        self.assertEqual(done.returncode, 0, done.stderr)
        done = self.check_targets(self.root, "-DSYSTEM=Linux", "-DPROCESSOR=i686", f"-DTOOLCHAIN={toolchain}")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("targets.json: the toolchain file cmake/i586-linux-gnu.cmake of the row linux-i586, which is of "
                      "Linux on i586, builds for Linux on i686", done.stderr)

    def test_the_release_tool_lists_the_row(self):
        done = self.run_in(self.root, sys.executable, "-m", "release.tool", "targets", "name", "toolchain", "presets",
                           "release_build")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("linux-i586 cmake/i586-linux-gnu.cmake linux-i586 build/package-linux-i586\n", done.stdout)

    def test_the_release_checks_find_its_packages_and_program_by_its_row(self):
        names = ["az_1.0.0_i586.deb", "az-1.0.0-1.i586.rpm", "az-1.0.0-Linux-i586.tar.gz", "az_1.0.0_i386.deb",
                 "az-1.0.0-1.i686.rpm", "az-1.0.0-Linux-i686.tar.gz"]
        script = ("import sys; sys.path.insert(0, 'test/release'); import helpers; "
                  "print(*(helpers.package_target(name).name for name in sys.argv[1:])); "
                  "print(helpers.release_program('linux-i586'))")
        done = self.run_in(self.root, sys.executable, "-c", script, *names)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines(), [" ".join(["linux-i586"] * 3 + ["linux-i686"] * 3),
                                                    str(self.root / "build/package-linux-i586/stage/bin/az")])

    def test_the_documents_checks_pass_unchanged(self):
        done = self.run_in(self.root, sys.executable, "-m", "pytest", "-q", "test/release/test_documented_commands.py",
                           "-k", "readme_names_the_cpus or readme_names_debs or every_preset_is_a_step or hacking "
                                 "or deployment_target")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertRegex(done.stdout, r"\b[1-9][0-9]* passed")

    def test_a_row_that_takes_anothers_names_or_a_missing_preset_ends_each_reader_in_a_line(self):
        # The row, whether its presets are added, and the line that refuses it.
        cases = [
            (I586_ROW.replace('"debian": ["i586"]', '"debian": ["i386"]'), True,
             "targets.json: the rows linux-i686 and linux-i586 share the Debian architecture i386"),
            (I586_ROW, False,
             "targets.json: the row linux-i586 names the presets linux-i586, which CMakePresets.json has not"),
        ]
        for number, (row, with_presets, line) in enumerate(cases):
            with self.subTest(line):
                root = sources_copy(pathlib.Path(self.work.name, f"broken-{number}"))
                add_i586(root, row)
                if not with_presets:
                    shutil.copy(ROOT / "CMakePresets.json", root)
                done = self.run_in(root, sys.executable, "-m", "release.tool", "targets", "packages")
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (1, "", f"az: the project's facts cannot be read: {line}\n"))
                done = self.run_in(root, sys.executable, "-m", "pytest", "test/release/test_release_tooling.py")
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (4, "", f"ERROR: the project's facts cannot be read: {line}\n\n"))
                done = self.check_targets(root)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(f"\n    az: the project's facts cannot be read: {line}\n", done.stderr)


class PackageDatabase(unittest.TestCase):
    """dpkg-query reads every package's file list on each start: the files
    are asked of it in one query, and each owner's fields in one more."""
    ANSWERS = {
        "-S": "diversion by dash from: /usr/lib/x86_64-linux-musl/crt1.o\n"
              "musl-dev:amd64: /usr/lib/x86_64-linux-musl/crt1.o\n"
              "musl-dev:amd64: /usr/lib/x86_64-linux-musl/libc.a\n"
              "libgcc-12-dev:amd64: /usr/lib/gcc/x86_64-linux-gnu/12/crtbegin.o\n",
        "-W": {"musl-dev:amd64": "musl-dev\t1.2.3-1\tamd64\tmusl\t1.2.3-1",
               "libgcc-12-dev:amd64": "libgcc-12-dev\t12.2.0-14\tamd64\tgcc-12\t12.2.0-14"},
    }

    def test_all_files_are_one_query_and_a_diversion_is_no_owner(self):
        calls = []

        def dpkg_query(option, *arguments):
            calls.append((option, *arguments))
            return self.ANSWERS["-S"] if option == "-S" else self.ANSWERS["-W"][arguments[-1]]
        paths = ["/usr/lib/x86_64-linux-musl/libc.a", "/usr/lib/x86_64-linux-musl/crt1.o",
                 "/usr/lib/gcc/x86_64-linux-gnu/12/crtbegin.o", "/usr/lib/x86_64-linux-musl/libc.a"]
        with mock.patch.object(debian, "_dpkg_query", dpkg_query):
            packages = debian.packages_of(paths)
        self.assertEqual({path: package.name for path, package in packages.items()}, {
            "/usr/lib/x86_64-linux-musl/libc.a": "musl-dev", "/usr/lib/x86_64-linux-musl/crt1.o": "musl-dev",
            "/usr/lib/gcc/x86_64-linux-gnu/12/crtbegin.o": "libgcc-12-dev"})
        self.assertEqual([call[0] for call in calls], ["-S", "-W", "-W"])
        self.assertEqual(len(calls[0]), 4)

    def test_a_file_of_no_package_stops(self):
        with mock.patch.object(debian, "_dpkg_query", lambda *arguments: self.ANSWERS["-S"]), \
                self.assertRaisesRegex(debian.DebianError, "no package holds /usr/lib/other.a"):
            debian.packages_of(["/usr/lib/other.a", "/usr/lib/x86_64-linux-musl/libc.a"])


def run_tool(*arguments, env=None):
    # -B: with no environment, the tooling would write its compiled modules beside its sources.
    return subprocess.run([sys.executable, "-B", "-m", "release.tool", *arguments], capture_output=True, text=True,
                          env=env or {**os.environ, "PYTHONDONTWRITEBYTECODE": "1"}, cwd=ROOT)


class WithoutDpkgQuery(unittest.TestCase):
    def test_no_package_database_stops_the_notices(self):
        with mock.patch.dict(os.environ, {"PATH": ""}), \
                self.assertRaisesRegex(debian.DebianError, "dpkg-query is missing: apt-get install dpkg"):
            debian.packages_of(["/usr/lib/x86_64-linux-musl/crt1.o"])

    def test_the_notices_stop_with_a_message_and_write_nothing(self):
        with tempfile.TemporaryDirectory() as output:
            result = run_tool("notices", str(FIXTURES / "gnu-ld.map"), output, env={"PATH": ""})
            self.assertEqual((result.returncode, os.listdir(output)), (1, []))
        self.assertIn("the notices cannot be made: dpkg-query is missing", result.stderr)

    def test_a_program_that_links_nothing_of_others_needs_no_package_database(self):
        with tempfile.TemporaryDirectory() as output:
            result = run_tool("notices", str(FIXTURES / "ld64.map"), output, env={"PATH": ""})
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("No code of others", pathlib.Path(output, "NOTICES").read_text())


def write_files(folder, files):
    """Writes the files (name below FOLDER -> mode, bytes) with their modes."""
    for name, (mode, data) in files.items():
        path = pathlib.Path(folder, name)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        path.chmod(mode)


# What a small build installs into its stage, by system, and the .deb's components beside it.
STAGED = {"Linux": {"bin/az": (0o755, b"az"), "share/doc/az/LICENSE": (0o644, b"license"),
                    "share/doc/az/README.md": (0o644, b"readme")},
          "windows": {"LICENSE": (0o644, b"license"), "README.md": (0o644, b"readme"), "bin/az.exe": (0o755, b"MZ")}}
DEBIAN_STAGED = {"az_DebianRuntime": {"lib/az/bin/az": (0o755, b"az")},
                 "az_Debian": {"share/doc/az/copyright": (0o644, b"az's own copyright file\n")}}


def stage(build, files, component=None):
    """Installs the files (name below the stage -> mode, bytes) into the build's stage, with the manifest that
    cmake --install writes (of COMPONENT's install)."""
    write_files(build / "stage", files)
    manifest = build / (f"install_manifest_{component}.txt" if component else "install_manifest.txt")
    manifest.write_text("".join(f"{build / 'stage' / name}\n" for name in files))


def small_build(folder, target, map_name="ld64.map"):
    """A build as the release reads it, of a few bytes: its row and time, its map and its stage."""
    row = targets.BY_NAME[target]
    system = {"Linux": "Linux", "Windows": "windows"}[row.system]
    build = pathlib.Path(folder, f"package-{target}")
    (build / "modules/az").mkdir(parents=True)
    shutil.copy(FIXTURES / map_name, build / "modules/az/az.map")
    (build / release.BUILD_FACTS).write_text(json.dumps({
        "target": target, "system_name": f"{system}-{row.processor}",
        "deb_components": list(DEBIAN_STAGED) if system == "Linux" else [], "epoch": 1767225600,
        "tools": {}}))
    stage(build, STAGED[system])
    if system == "Linux":
        for component, files in DEBIAN_STAGED.items():
            stage(build, files, component)
    return build


@unittest.skipUnless(all(shutil.which(program) for program in ("dpkg-deb", "rpmbuild", "wixl")),
                     "the tools that the release runs are not here")
class FailingPrograms(unittest.TestCase):
    """Each program that a command of the release tooling runs, made to fail
    or missing: the command stops with one line that names it, exit status 1."""
    # The command and the program that it runs; the programs that the
    # command runs before it, where they would need a signing key, succeed.
    CASES = [
        ("notices", "dpkg-query", ()),
        ("release", "dpkg-gencontrol", ()),
        ("release", "dpkg-deb", ()),
        ("release", "rpmbuild", ()),
        ("release", "faketime", ()),
        ("release", "wixl", ()),
        ("release", "msibuild", ()),
        ("release", "msiinfo", ()),
        ("apt-repository", "dpkg-deb", ()),
        ("apt-repository", "apt-ftparchive", ()),
        ("apt-repository", "gpg", ()),
        ("rpm-repository", "rpmsign", ()),
        ("rpm-repository", "createrepo_c", ("rpmsign",)),
    ]
    MISSING = [("notices", "dpkg-query"), ("release", "dpkg-deb"), ("release", "dpkg-gencontrol"),
               ("release", "msiinfo"), ("release", "rpmbuild"), ("apt-repository", "apt-ftparchive")]

    @classmethod
    def setUpClass(cls):
        cls.work = pathlib.Path(tempfile.mkdtemp())
        cls.builds = [small_build(cls.work, "linux-x86_64"), small_build(cls.work, "windows-x86_64")]
        linux = release.load_build(cls.builds[0])
        cls.deb = release.make_deb(linux, release.debian_files(linux), cls.work / "az.deb", 1767225600,
                                   project.version(), "amd64")
        cls.rpms = cls.work / "rpms"
        cls.rpms.mkdir()
        rpm.package(release.staged_files(linux), "linux-x86_64", project.version(), 1767225600, cls.rpms)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def arguments(self, command):
        dist = self.work / "dist"
        return {"notices": ["notices", FIXTURES / "gnu-ld.map", dist],
                "release": ["release", dist, *self.builds, "--targets", "linux-x86_64", "windows-x86_64"],
                "apt-repository": ["apt-repository", dist, self.deb, "--key", "K",
                                   "--epoch", "1767225600"],
                "rpm-repository": ["rpm-repository", self.rpms, "K", "file:///nowhere",
                                   "--epoch", "1767225600"]}[command]

    def assert_one_line(self, result, message):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertRegex(result.stderr, message)

    def test_a_program_that_fails_stops_the_command_with_one_line_naming_it_and_what_it_printed(self):
        for command, program, succeeding in self.CASES:
            with self.subTest(f"{command} {program}"), tempfile.TemporaryDirectory() as bin:
                for name, status in [(program, 1), *((name, 0) for name in succeeding)]:
                    path = pathlib.Path(bin, name)
                    path.write_text(f"#!/bin/sh\necho 'planted {name} failure' >&2\nexit {status}\n")
                    path.chmod(0o755)
                result = run_tool(*map(str, self.arguments(command)),
                                  env={**os.environ, "PATH": f"{bin}:{os.environ['PATH']}",
                                       "PYTHONDONTWRITEBYTECODE": "1"})
                self.assert_one_line(result, rf"^az: .*\b{re.escape(program)}\b.* exited with 1: "
                                             rf"planted {re.escape(program)} failure\n$")

    def test_a_missing_python_module_stops_the_release_naming_its_package(self):
        # The first module of each package that the release imports.
        for package, module, debian_package in (("wheel", r"wheel\.wheelfile", "python3-wheel"),
                                                ("debian", r"debian\.copyright", "python3-debian")):
            with self.subTest(package), tempfile.TemporaryDirectory() as shadow:
                # A package of that name that cannot be imported, found before Debian's.
                pathlib.Path(shadow, package).mkdir()
                pathlib.Path(shadow, package, "__init__.py").write_text("raise ImportError('planted')\n")
                result = run_tool(*map(str, self.arguments("release")),
                                  env={**os.environ, "PYTHONPATH": shadow, "PYTHONDONTWRITEBYTECODE": "1"})
                self.assert_one_line(result, rf"^az: the release cannot be made: {module} is missing for \S+: "
                                             rf"apt-get install {debian_package}, and run Debian's python3\n$")

    def test_a_missing_program_stops_the_command_naming_it_and_its_package(self):
        for command, program in self.MISSING:
            with self.subTest(f"{command} {program}"), tempfile.TemporaryDirectory() as bin:
                for folder in os.environ["PATH"].split(os.pathsep):
                    for path in pathlib.Path(folder).glob("*") if os.path.isdir(folder) else ():
                        if path.name != program and not pathlib.Path(bin, path.name).exists():
                            os.symlink(path, pathlib.Path(bin, path.name))
                result = run_tool(*map(str, self.arguments(command)), env={"PATH": bin})
                self.assert_one_line(result, rf"^az: .*: {re.escape(program)} is missing: "
                                             rf"apt-get install {re.escape(tools.PACKAGES[program])}\n$")


@unittest.skipUnless(all(shutil.which(program) for program in ("dpkg-deb", "rpmbuild", "wixl")),
                     "the tools that the release runs are not here")
class SomeRows(unittest.TestCase):
    """A release is made of a build of every row of the table, or of the rows that it is told, which dist/
    then names; without Windows it has no MSI."""

    def test_a_release_without_a_build_of_each_row_it_is_made_for_stops(self):
        with tempfile.TemporaryDirectory() as work:
            builds = [str(small_build(work, "linux-x86_64")), str(small_build(work, "windows-x86_64"))]
            every = ", ".join(target.name for target in targets.TARGETS)
            for rows, wanted in [((), every), (("linux-x86_64",), "linux-x86_64"),
                                 (("linux-x86_64", "windows-x86_64", "linux-s390x"),
                                  "linux-x86_64, windows-x86_64, linux-s390x")]:
                with self.subTest(rows):
                    result = run_tool("release", f"{work}/dist", *builds, *(("--targets", *rows) if rows else ()))
                    self.assertEqual((result.returncode, result.stderr),
                                     (1, f"az: the release cannot be made: the release is made of a build of each "
                                         f"of {wanted}; it is given builds of linux-x86_64, windows-x86_64\n"))

    def test_a_release_of_some_rows_names_them_and_holds_theirs_alone(self):
        with tempfile.TemporaryDirectory() as work:
            result = run_tool("release", f"{work}/dist", str(small_build(work, "linux-x86_64")),
                              "--targets", "linux-x86_64")
            self.assertEqual(result.returncode, 0, result.stderr)
            dist = pathlib.Path(work, "dist")
            self.assertEqual((dist / release.SOME_TARGETS).read_text(), "linux-x86_64\n")
            self.assertEqual(list(dist.glob("*.msi")), [])
            self.assertEqual([path.name for path in dist.glob("az_*.deb")], [f"az_{project.version()}_amd64.deb"])
            self.assertIn(f"  {release.SOME_TARGETS}\n", (dist / "SHA256SUMS").read_text())


def has_line(pattern, text):
    """Whether a line of the text is the pattern whole (as grep -x sees it)."""
    return any(re.fullmatch(pattern, line) for line in text.split("\n"))


def copyright_paragraphs(text):
    """The fields of each paragraph of a copyright file, continuation lines joined with newlines."""
    return [dict(paragraph) for paragraph in deb822.Deb822.iter_paragraphs(text)]


class Documents(unittest.TestCase):
    def linked(self):
        return components.resolve(["/usr/lib/aarch64-linux-musl/crt1.o",
                                   "/usr/lib/aarch64-linux-musl/libc.a(memcpy.lo)"], packages())

    def test_notices_quote_the_copyright_file_indented_once_and_speak_their_own_words_plainly(self):
        text = notices.notices_text(self.linked(), "1.0.0")
        self.assertIn("\n== musl's start files\nPackage: musl-dev 1.2.3-1 (arm64)", text)
        self.assertIn("\n== musl's C library\nPackage: musl-dev 1.2.3-1 (arm64)", text)
        self.assertIn("\n    Files: src/string/aarch64/*\n    Copyright: 2012-2018 Arm Limited.\n", text)
        self.assertEqual(text.count("    Files: crt/*\n"), 1, "the package's file is quoted once")
        self.assertIn("\nThe package's copyright file is quoted above, under musl's start files.\n", text)
        self.assertNotIn("/usr/share", text)
        self.assertFalse(any(line.endswith(" ") for line in text.split("\n")))

    def test_each_targets_notices_have_the_lines_that_its_packages_are_checked_for(self):
        # Patterns of whole lines, as the check of the made packages has them.
        cases = [
            ("linux-aarch64", LINUX_ARM64,
             ["== musl's start files", "== musl's C library", r".*2012-2018 Arm Limited\."], []),
            ("linux-x86_64", LINUX_X86_64, ["== musl's start files", "== musl's C library", ".*Rich Felker.*"], []),
            ("windows-x86_64", WINDOWS, ["== MinGW-w64's start-up code",
                                         r"== GCC's runtime library \(libgcc, crtbegin and crtend\)",
                                         "== MinGW-w64's runtime and import libraries"],
             ["/usr/share", "Debian systems", "Debian GNU/Linux systems"]),
            ("macos-arm64", [], [".*No code of others is linked into it.*"], ["=="]),
        ]
        for target, objects, patterns, absent in cases:
            with self.subTest(target):
                text = notices.notices_text(components.resolve(objects, packages()), "1.0.0")
                for pattern in patterns:
                    self.assertTrue(has_line(pattern, text), pattern)
                for word in absent:
                    self.assertNotIn(word, text)

    def test_debian_copyright_names_paths_and_one_name_for_each_license(self):
        text = notices.debian_copyright(self.linked(), project.ROOT / "release/debian/copyright")
        paragraphs = copyright_paragraphs(text)
        self.assertEqual([p["Files"] for p in paragraphs if "Files" in p], ["*", "modules/az/*"])
        self.assertTrue(list(project.ROOT.glob("modules/az/*")))
        binary = next(p for p in paragraphs if p.get("Files") == "modules/az/*")
        self.assertIn("usr/lib/az/bin/az", binary["Comment"])
        self.assertEqual(binary["License"], "MIT and public-domain")
        self.assertIn("2012-2018 Arm Limited.", binary["Copyright"])
        standalone = {p["License"].split("\n", 1)[0]: p["License"] for p in paragraphs if "Files" not in p
                      and "License" in p}
        self.assertEqual(list(standalone), ["MIT", "public-domain"])
        self.assertEqual(standalone["public-domain"], "public-domain\n These files are in the public domain.")
        self.assertNotIn("Expat", text)

    def test_the_debs_copyright_has_the_lines_that_the_package_is_checked_for(self):
        for objects, cpu_pattern in ((LINUX_ARM64, r".*2012-2018 Arm Limited\."), (LINUX_X86_64, ".*Rich Felker.*")):
            with self.subTest(cpu_pattern):
                text = notices.debian_copyright(components.resolve(objects, packages()),
                                                project.ROOT / "release/debian/copyright")
                for pattern in (r"Files: modules/az/\*", cpu_pattern,
                                r" On Debian systems, the complete text of the GNU General Public License version 3 "
                                r"can be found in /usr/share/common-licenses/GPL-3\.",
                                " musl's start files, from the Debian package .*",
                                " musl's C library, from the Debian package .*",
                                "License: MIT and public-domain and GPL-3\\+ with GCC-exception-3.1"):
                    self.assertTrue(has_line(pattern, text), pattern)
                self.assertFalse(any(line.endswith(" ") for line in text.split("\n")))

    def test_sbom_lists_artefacts_programs_and_linked_packages(self):
        document = json.loads(sbom.document("1.0.0", 1767225600, {"az.tar.gz": b"archive"},
                                            [sbom.Program("linux-aarch64", b"program", self.linked(),
                                                          ["az.tar.gz"])]))
        self.assertEqual(document["specVersion"], "1.5")
        refs = {c["bom-ref"]: c for c in document["components"]}
        release = debian.distribution()[1]
        purl = f"pkg:deb/debian/musl-dev@1.2.3-1?arch=arm64&distro=debian-{release}"
        self.assertEqual(refs[purl]["licenses"], [{"expression": "LicenseRef-public-domain AND MIT"}])
        self.assertEqual(refs[f"os:debian-{release}"]["type"], "operating-system")
        dependencies = {d["ref"]: d["dependsOn"] for d in document["dependencies"]}
        self.assertEqual(dependencies["file:az.tar.gz"], [])
        self.assertEqual([c["bom-ref"] for c in refs["file:az.tar.gz"]["components"]], ["az-linux-aarch64:az.tar.gz"])
        self.assertEqual(dependencies["az-linux-aarch64:az.tar.gz"], [purl])
        self.assertEqual(dependencies[f"os:debian-{release}"], [purl])

    def test_the_wheels_and_npm_packages_have_package_urls(self):
        self.assertEqual(sbom.artefact_purl("az_stand_in-1.0.0-py3-none-win_arm64.whl", "1.0.0"),
                         "pkg:pypi/az-stand-in@1.0.0?file_name=az_stand_in-1.0.0-py3-none-win_arm64.whl")
        self.assertEqual(sbom.artefact_purl("az-stand-in-linux-x64-1.0.0.tgz", "1.0.0"),
                         "pkg:npm/az-stand-in-linux-x64@1.0.0")
        self.assertIsNone(sbom.artefact_purl("az-1.0.0-Linux-x86_64.tar.gz", "1.0.0"))

    def test_the_image_is_the_same_bytes_each_time_with_both_indexes_and_root_owned_entries(self):
        platforms = [oci.Platform("amd64", "", "amd64", b"az", b"notices"),
                     oci.Platform("arm64", "v8", "arm64", b"az64", b"n")]
        made = [oci.image_archive(platforms, b"license", b"{}", "1.0.0", 1767225600, "abc") for _ in range(2)]
        self.assertEqual(made[0], made[1])
        with tarfile.open(fileobj=io.BytesIO(made[0])) as tar:
            names = tar.getnames()
            self.assertIn("manifest.json", names)
            self.assertTrue(all((m.uid, m.gid, m.uname, m.mtime) == (0, 0, "", 1767225600) for m in tar))
            index = json.loads(tar.extractfile("index.json").read())
            docker = json.loads(tar.extractfile("manifest.json").read())
        annotations = index["manifests"][0]["annotations"]
        self.assertEqual({annotations["io.containerd.image.name"], annotations["org.opencontainers.image.ref.name"]},
                         {"docker.io/library/az:1.0.0"})
        self.assertEqual([entry["RepoTags"] for entry in docker], [["az:1.0.0", "az:1.0.0-amd64"], ["az:1.0.0-arm64"]])


class Channels(unittest.TestCase):
    def test_a_wheel_holds_the_program_as_its_script_with_a_record_that_pip_checks(self):
        with tempfile.TemporaryDirectory() as work:
            path = wheel.write(pathlib.Path(work), "1.0.0", "linux-aarch64", targets.BY_NAME["linux-aarch64"].wheel[0],
                               b"\x7fELF program", b"license", b"notices", 1767225600)
            with zipfile.ZipFile(path) as archive:
                script = archive.getinfo("az_stand_in-1.0.0.data/scripts/az")
                self.assertEqual(archive.read(script), b"\x7fELF program")
                self.assertEqual(script.external_attr >> 16 & 0o777, 0o755)
                self.assertEqual({info.date_time for info in archive.infolist()}, {(2026, 1, 1, 0, 0, 0)})
                record = archive.read("az_stand_in-1.0.0.dist-info/RECORD").decode()
                tags = archive.read("az_stand_in-1.0.0.dist-info/WHEEL").decode()
        self.assertEqual(path.name, "az_stand_in-1.0.0-py3-none-manylinux_2_17_aarch64.manylinux2014_aarch64."
                                    "musllinux_1_1_aarch64.whl")
        digest = base64.urlsafe_b64encode(hashlib.sha256(b"\x7fELF program").digest()).rstrip(b"=").decode()
        self.assertIn(f"az_stand_in-1.0.0.data/scripts/az,sha256={digest},12\n", record)
        self.assertIn("Tag: py3-none-manylinux2014_aarch64\nTag: py3-none-musllinux_1_1_aarch64\n", tags)
        self.assertEqual([wheel.file_name("1.0.0", tags) for tags in targets.BY_NAME["windows-x86_64"].wheel],
                         ["az_stand_in-1.0.0-py3-none-win_amd64.whl", "az_stand_in-1.0.0-py3-none-win_arm64.whl"])

    def test_the_wheel_library_reads_every_file_of_a_wheel_against_its_record(self):
        wheelfile = importlib.import_module("wheel.wheelfile")
        for target in ("linux-x86_64", "windows-x86_64"):
            tags = targets.BY_NAME[target].wheel[0]
            with self.subTest(target), tempfile.TemporaryDirectory() as work:
                path = wheel.write(pathlib.Path(work), "1.0.0", target, tags, b"program", b"license", b"notices",
                                   1767225600)
                with wheelfile.WheelFile(str(path)) as archive:
                    names = [info.filename for info in archive.infolist()]
                    # Each read is checked against RECORD's hash, and a file that RECORD leaves out is refused.
                    contents = {name: archive.read(name) for name in names}
                self.assertEqual(names[-1], "az_stand_in-1.0.0.dist-info/RECORD")
                self.assertEqual(contents["az_stand_in-1.0.0.dist-info/NOTICES"], b"notices")

    def test_the_npm_package_installs_anywhere_and_its_launcher_knows_every_platform_package(self):
        def files(tarball):
            with tarfile.open(fileobj=io.BytesIO(tarball)) as tar:
                return {member.name: (member.mode, tar.extractfile(member).read()) for member in tar if member.isfile()}
        main = files(npm.main_package("1.0.0", b"license", b"readme", 1767225600))
        manifest = json.loads(main["package/package.json"][1])
        self.assertNotIn("os", manifest)
        self.assertNotIn("cpu", manifest)
        self.assertEqual(manifest["bin"], {"az": "az"})
        self.assertEqual(main["package/az"][0], 0o755)
        self.assertTrue(main["package/az"][1].startswith(b"#!/usr/bin/env node\n"))
        platforms = {target: json.loads(files(npm.platform_package("1.0.0", target, b"az", b"l", b"n", 1767225600))
                                        ["package/package.json"][1]) for target in npm.PLATFORMS}
        self.assertEqual(sorted(manifest["optionalDependencies"]), sorted(p["name"] for p in platforms.values()))
        self.assertFalse(any("bin" in p for p in platforms.values()))
        table = json.loads(main["package/platforms.json"][1])
        self.assertEqual(set(table), {f"{o}-{c}" for p in platforms.values() for o in p["os"] for c in p["cpu"]})
        for key, entry in table.items():
            package = next(p for p in platforms.values() if p["name"] == entry["package"])
            self.assertIn(key.split("-")[0], package["os"])
            self.assertEqual(package["files"][0], entry["program"])


class Packages(unittest.TestCase):
    """The release makes each archive of the staged files, with NOTICES beside LICENSE."""

    def test_notices_go_beside_license_in_each_kind_of_archive(self):
        version = project.version()
        cases = [
            ("linux-x86_64", "Linux", archives.read_tar_gz,
             [(f"az-{version}-Linux-x86_64/bin", 0o755, None), (f"az-{version}-Linux-x86_64/bin/az", 0o755, b"az"),
              (f"az-{version}-Linux-x86_64/share", 0o755, None),
              (f"az-{version}-Linux-x86_64/share/doc", 0o755, None),
              (f"az-{version}-Linux-x86_64/share/doc/az", 0o755, None),
              (f"az-{version}-Linux-x86_64/share/doc/az/LICENSE", 0o644, b"license"),
              (f"az-{version}-Linux-x86_64/share/doc/az/NOTICES", 0o644, b"the notices\n"),
              (f"az-{version}-Linux-x86_64/share/doc/az/README.md", 0o644, b"readme")]),
            ("windows-x86_64", "windows", archives.read_zip,
             [(f"az-{version}-windows-x86_64/LICENSE", 0o644, b"license"),
              (f"az-{version}-windows-x86_64/NOTICES", 0o644, b"the notices\n"),
              (f"az-{version}-windows-x86_64/README.md", 0o644, b"readme"),
              (f"az-{version}-windows-x86_64/bin/az.exe", 0o755, b"MZ")]),
        ]
        for target, system, read, expected in cases:
            with self.subTest(target), tempfile.TemporaryDirectory() as work:
                # Modes as a umask of 077 leaves them: the archive's are those of the files' kinds.
                stage(pathlib.Path(work), {name: (mode & 0o700, data) for name, (mode, data) in STAGED[system].items()})
                build = release.Build(pathlib.Path(work), target, f"{system}-x86_64", [], b"the notices\n")
                made = release.archive(build, release.staged_files(build), pathlib.Path(work), 1767225600, version)
                self.assertEqual(read(made), expected)

    @unittest.skipUnless(shutil.which("dpkg-gencontrol"), "dpkg-dev, which the release needs, is not here")
    def test_the_debs_copyright_names_what_is_linked_and_its_sum_follows(self):
        with tempfile.TemporaryDirectory() as work:
            build = small_build(work, "linux-aarch64")
            linked = components.resolve(LINUX_ARM64, packages())
            tools = {"C compiler": debian.Package("gcc-12-aarch64-linux-gnu", "12.2.0-14cross1", "amd64",
                                                  "gcc-12-cross", "14cross1"),
                     "C library": debian.Package("musl-dev", "1.2.3-1", "arm64", "musl", "1.2.3-1")}
            build = release.Build(build, "linux-aarch64", "Linux-aarch64", linked, b"notices", tools)
            release.make_deb(build, release.debian_files(build), pathlib.Path(work, "az.deb"), 1767225600,
                             project.version(), "arm64")
            subprocess.run(["dpkg-deb", "-R", f"{work}/az.deb", f"{work}/made"], check=True)
            made = pathlib.Path(work, "made")
            text = (made / "usr/share/doc/az/copyright").read_bytes()
            self.assertEqual(text.decode(), notices.debian_copyright(linked, project.ROOT / "release/debian/copyright"))
            self.assertEqual((made / "DEBIAN/md5sums").read_text(),
                             f"{hashlib.md5(b'az').hexdigest()}  usr/lib/az/bin/az\n"
                             f"{hashlib.md5(text).hexdigest()}  usr/share/doc/az/copyright\n")
            control = (made / "DEBIAN/control").read_text()
        self.assertIn("\nArchitecture: arm64\n", control)
        self.assertIn("\nStatic-Built-Using: gcc-12 (= 12.2.0-14), musl (= 1.2.3-1)\n", control)
        self.assertIn("\nBuilt-With: gcc-12-aarch64-linux-gnu:amd64 (= 12.2.0-14cross1), musl-dev:arm64 (= 1.2.3-1)\n",
                      control)

    def test_an_archive_without_one_license_or_with_notices_already_stops(self):
        cases = [([("top/README.md", 0o644, b"readme")], "holds 0 files named LICENSE"),
                 ([("top/LICENSE", 0o644, b"l"), ("top/NOTICES", 0o644, b"old")], "holds top/NOTICES already")]
        for entries, message in cases:
            with self.subTest(message), self.assertRaisesRegex(release.ReleaseError, message):
                release.with_notices(entries, b"the notices\n")


class Version(unittest.TestCase):
    def test_the_debian_changelog_names_the_projects_version(self):
        first = (project.ROOT / "release/debian/changelog").read_text().split("\n", 1)[0]
        self.assertTrue(first.startswith(f"az ({project.version()}) "), first)

    def test_the_rpm_changelog_has_each_debian_entry_newest_first_and_a_broken_one_stops(self):
        with tempfile.TemporaryDirectory() as work:
            changelog = pathlib.Path(work, "changelog")
            changelog.write_text(
                "az (1.1.0) unstable; urgency=medium\n\n  * Second release: a change\n    on two lines.\n\n"
                "  * Another one.\n\n -- Someone Else <else@example.com>  Thu, 31 Dec 2026 23:30:00 -0100\n\n"
                + (project.ROOT / "release/debian/changelog").read_text())
            with mock.patch.object(rpm, "CHANGELOG", changelog):
                self.assertEqual(rpm.changelog(),
                                 "* Fri Jan 01 2027 Someone Else <else@example.com> - 1.1.0-1\n"
                                 "- Second release: a change\n  on two lines.\n\n- Another one.\n\n"
                                 "* Wed Dec 16 2026 The az developers <az@example.com> - 1.0.0-1\n"
                                 "- First release: fixed answers to version, account show and\n"
                                 "  account get-access-token; silence and exit status 0 for everything else.")
                changelog.write_text("az 1.1.0 without parentheses\n")
                with self.assertRaisesRegex(rpm.RpmError, f"^{re.escape(str(changelog))}: Could not parse changelog"):
                    rpm.changelog()

    def test_archives_keep_modes_and_order(self):
        with tempfile.TemporaryDirectory() as work:
            path = pathlib.Path(work, "a.tar.gz")
            archives.write_tar_gz(path, [("top", 0o755, None), ("top/bin", 0o755, None),
                                         ("top/bin/az", 0o755, b"x")], 1767225600)
            self.assertEqual(archives.read_tar_gz(path), [("top", 0o755, None), ("top/bin", 0o755, None),
                                                          ("top/bin/az", 0o755, b"x")])


if __name__ == "__main__":
    unittest.main()
