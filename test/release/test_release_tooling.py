# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Unit tests of the release tooling (release/tool) on small fixtures:
maps of each linker, copyright files with and without the paragraphs they
should have, a machine without dpkg-query, and the documents it writes."""
import base64
import hashlib
import io
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from unittest import mock

from release.tool import archives
from release.tool import components
from release.tool import debian
from release.tool import linkmap
from release.tool import notices
from release.tool import npm
from release.tool import oci
from release.tool import project
from release.tool import sbom
from release.tool import wheel

HERE = pathlib.Path(__file__).resolve().parent
FIXTURES = HERE / "fixtures"
ROOT = HERE.parents[1]



def package(name, copyright_file, source="musl", version="1.2.3-1", architecture="arm64"):
    return debian.Package(name, version, architecture, source, version, FIXTURES / copyright_file)


def musl_package(copyright_file="musl-copyright"):
    return lambda paths: {path: package("musl-dev", copyright_file) for path in paths}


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


class Paragraphs(unittest.TestCase):
    def test_aarch64_string_functions_get_arm_limiteds_paragraph(self):
        linked = components.resolve(["/usr/lib/aarch64-linux-musl/libc.a(memcpy.lo)"], musl_package())
        self.assertEqual(len(linked), 1)
        self.assertTrue(any("Arm Limited" in quote for quote in linked[0].quotes))
        self.assertIn("2012-2018 Arm Limited.", linked[0].holders)
        self.assertFalse(any("mips64" in quote for quote in linked[0].quotes), "another CPU's paragraph")

    def test_x86_64_objects_get_no_aarch64_paragraph(self):
        linked = components.resolve(["/usr/lib/x86_64-linux-musl/libc.a(memcpy.lo)"], musl_package())
        self.assertFalse(any("Arm Limited" in quote for quote in linked[0].quotes))
        self.assertEqual(linked[0].licenses, ["MIT"])

    def test_start_files_get_their_own_paragraph_alone(self):
        linked = components.resolve(["/usr/lib/aarch64-linux-musl/crt1.o"], musl_package())
        self.assertEqual(linked[0].component.name, "musl's start files")
        self.assertEqual(linked[0].licenses, ["public-domain"])

    def test_a_copyright_file_without_the_paragraph_that_covers_an_object_stops(self):
        with self.assertRaisesRegex(components.NoticeError, "has no Files paragraph for (src|compat)/"):
            components.resolve(["/usr/lib/x86_64-linux-musl/libc.a(write.lo)"],
                               musl_package("musl-copyright-without-every-file"))

    def test_an_object_no_component_claims_stops(self):
        with self.assertRaisesRegex(components.NoticeError, "no component claims /usr/lib/x86_64-linux-gnu/libc.a"):
            components.resolve(["/usr/lib/x86_64-linux-gnu/libc.a(write.o)"], musl_package())

    def test_gccs_copyright_file_without_the_exception_stops(self):
        gcc = lambda paths: {path: package("libgcc-12-dev", "gcc-copyright-without-exception", source="gcc-12")
                             for path in paths}
        with self.assertRaisesRegex(components.NoticeError, "GCC RUNTIME LIBRARY EXCEPTION"):
            components.resolve(["/usr/lib/gcc/x86_64-linux-gnu/12/crtbeginS.o"], gcc)

    def test_licenses_become_spdx_expressions(self):
        self.assertEqual(components.spdx("GPL-3+ with GCC-exception-3.1", "x"),
                         "GPL-3.0-or-later WITH GCC-exception-3.1")
        self.assertEqual(components.spdx("BSD-2-clause-NetBSD and ISC", "x"),
                         "LicenseRef-BSD-2-clause-NetBSD AND ISC")
        self.assertEqual(components.expression(["MIT", "public-domain"], "x"), "MIT AND LicenseRef-public-domain")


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


class WithoutDpkgQuery(unittest.TestCase):
    def test_no_package_database_stops_the_notices(self):
        with mock.patch("shutil.which", return_value=None), \
                self.assertRaisesRegex(debian.DebianError, "dpkg-query is missing"):
            debian.packages_of(["/usr/lib/x86_64-linux-musl/crt1.o"])

    def run_notices(self, *options):
        output = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, output)
        for name in ("NOTICES", "copyright"):
            pathlib.Path(output, name).write_text("left by an earlier build\n")
        # -B: with no environment, the tooling would write its compiled modules beside its sources.
        result = subprocess.run([sys.executable, "-B", "-m", "release.tool", "notices", str(FIXTURES / "gnu-ld.map"),
                                 output, *options], capture_output=True, text=True, env={"PATH": ""}, cwd=ROOT)
        return result, sorted(os.listdir(output))

    def test_a_plain_build_gets_no_notices_and_one_line(self):
        result, files = self.run_notices("--optional")
        self.assertEqual((result.returncode, files), (0, []))
        self.assertRegex(result.stdout, r"^az: no NOTICES, since they cannot be made correctly: dpkg-query is missing")
        self.assertEqual(result.stdout.count("\n"), 1)

    def test_the_release_stops_with_a_message(self):
        result, _ = self.run_notices()
        self.assertEqual(result.returncode, 1)
        self.assertIn("the notices cannot be made: dpkg-query is missing", result.stderr)


class Documents(unittest.TestCase):
    def linked(self):
        return components.resolve(["/usr/lib/aarch64-linux-musl/crt1.o",
                                   "/usr/lib/aarch64-linux-musl/libc.a(memcpy.lo)"], musl_package())

    def test_notices_quote_the_copyright_file_indented_and_speak_their_own_words_plainly(self):
        text = notices.notices_text(self.linked(), "1.0.0")
        self.assertIn("\n== musl's C library\nPackage: musl-dev 1.2.3-1 (arm64)", text)
        self.assertIn("\n    Files: src/string/aarch64/*\n    Copyright: 2012-2018 Arm Limited.\n", text)
        self.assertNotIn("/usr/share", text)
        self.assertFalse(any(line.endswith(" ") for line in text.split("\n")))

    def test_debian_copyright_names_paths_and_one_name_for_each_license(self):
        text = notices.debian_copyright(self.linked(), project.ROOT / "release/debian/copyright")
        paragraphs = debian.paragraphs(text)
        self.assertEqual([p.files for p in paragraphs if p.files], [["*"], ["modules/az/*"]])
        self.assertTrue(list(project.ROOT.glob("modules/az/*")))
        binary = next(p for p in paragraphs if p.files == ["modules/az/*"])
        self.assertIn("usr/lib/az/bin/az", binary.fields["Comment"])
        self.assertEqual(binary.license_name, "MIT and public-domain")
        self.assertIn("2012-2018 Arm Limited.", binary.fields["Copyright"])
        standalone = [p.license_name for p in paragraphs if "Files" not in p.fields and "License" in p.fields]
        self.assertEqual(standalone, ["MIT", "public-domain"])
        self.assertNotIn("Expat", text)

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
        platforms = [oci.Platform("amd64", "", b"az", b"notices"), oci.Platform("arm64", "v8", b"az64", b"n")]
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
        data = wheel.wheel("1.0.0", "linux-aarch64", wheel.PLATFORMS["linux-aarch64"][0], b"\x7fELF program", b"license",
                           b"notices", 1767225600)
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            script = archive.getinfo("az_stand_in-1.0.0.data/scripts/az")
            self.assertEqual(archive.read(script), b"\x7fELF program")
            self.assertEqual(script.external_attr >> 16 & 0o777, 0o755)
            record = archive.read("az_stand_in-1.0.0.dist-info/RECORD").decode()
            tags = archive.read("az_stand_in-1.0.0.dist-info/WHEEL").decode()
        digest = base64.urlsafe_b64encode(hashlib.sha256(b"\x7fELF program").digest()).rstrip(b"=").decode()
        self.assertIn(f"az_stand_in-1.0.0.data/scripts/az,sha256={digest},12\n", record)
        self.assertIn("Tag: py3-none-manylinux2014_aarch64\nTag: py3-none-musllinux_1_1_aarch64\n", tags)
        self.assertEqual([wheel.file_name("1.0.0", tags) for tags in wheel.PLATFORMS["windows-x86_64"]],
                         ["az_stand_in-1.0.0-py3-none-win_amd64.whl", "az_stand_in-1.0.0-py3-none-win_arm64.whl"])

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


class Version(unittest.TestCase):
    def test_the_debian_changelog_names_the_projects_version(self):
        first = (project.ROOT / "release/debian/changelog").read_text().split("\n", 1)[0]
        self.assertTrue(first.startswith(f"az ({project.version()}) "), first)

    def test_archives_keep_modes_and_order(self):
        with tempfile.TemporaryDirectory() as work:
            path = pathlib.Path(work, "a.tar.gz")
            archives.write_tar_gz(path, [("top", 0o755, None), ("top/bin", 0o755, None),
                                         ("top/bin/az", 0o755, b"x")], 1767225600)
            self.assertEqual(archives.read_tar_gz(path), [("top", 0o755, None), ("top/bin", 0o755, None),
                                                          ("top/bin/az", 0o755, b"x")])


if __name__ == "__main__":
    unittest.main()
