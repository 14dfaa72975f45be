# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The checks of the release's bill of materials, dist/az-VERSION.cdx.json:
the CycloneDX project's own library (from the npm registry, installed from
test/release/sbom's lock file by test/release/test-tools.sh) validates it
strictly against its schema, and the release tooling checks it against the
files of dist/ and the link maps of the package builds, so that a
component linked into an az and missing from the document fails; the
tools of its metadata are the packages of the files that each build names
as its compilers, linker and C library."""
import json
import subprocess

import pytest

import dist_checks
from helpers import RELEASED, build_tools, npm_tools, release_build

BUILD_TARGETS = [target.name for target in RELEASED]


@pytest.fixture(scope="session")
def document(dist, version):
    path = dist / f"az-{version}.cdx.json"
    if not path.is_file():
        pytest.fail(f"{path} is missing: run test/release/make_signed_release.sh first")
    return path


@pytest.fixture(scope="session")
def validator():
    return npm_tools("test/release/sbom") / "validate.mjs"


@pytest.fixture(params=BUILD_TARGETS)
def package_build(request):
    folder = release_build(request.param)
    if not folder.is_dir():
        pytest.fail(f"{folder} is missing: run test/release/make_signed_release.sh first")
    return folder


def check(document, builds):
    try:
        dist_checks.check_sbom(document, builds)
    except dist_checks.CheckError as error:
        pytest.fail(str(error), pytrace=False)


def test_sbom_is_a_valid_cyclonedx_document(validator, document):
    result = subprocess.run(["node", validator, document], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def test_sbom_lists_every_artefact_with_its_hashes(document):
    check(document, [])


def test_sbom_gives_each_az_the_packages_of_its_link_map(document, package_build):
    check(document, [package_build])


@pytest.mark.parametrize("target", BUILD_TARGETS)
def test_sbom_names_the_package_of_each_tool_that_made_each_az(document, target):
    tools = json.loads(document.read_text(encoding="utf-8"))["metadata"]["tools"]["components"]
    listed = {(tool["name"], tool["version"], tool["purl"].split("arch=")[1].split("&")[0]): tool["description"]
              for tool in tools if "purl" in tool}
    missing = [(role, package, version) for role, package, architecture, version in build_tools(target)
               if f"the {role} of az for {target}" not in listed.get((package, version, architecture), "").split("; ")]
    assert missing == [], f"the bill of materials names no tool {missing} of az for {target}"
