# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The release's bill of materials, a CycloneDX 1.5 JSON document: every
artefact of the release with its hashes (the wheels and npm packages with
their package URLs) and the az program that it holds, as a component
nested in it; for each program the Debian packages whose code is linked
into it, with their versions, licenses as SPDX expressions and package URLs
that name the distribution, and the Debian release they come from as an
operating-system component; the Debian packages of the tools that made
each program (its compilers, linker and C library) among the tools of its
metadata; and the graph of what needs and links what.
Its bytes follow from the release alone."""
import dataclasses
import hashlib
import json
import time
import uuid

from . import components as components_table
from . import debian
from . import project


@dataclasses.dataclass
class Program:
    target: str          # linux-x86_64, linux-aarch64, windows-x86_64, macos-arm64, macos-x86_64
    data: bytes
    linked: list         # components.Linked
    artefacts: list      # names of the artefacts that hold it
    tools: dict = dataclasses.field(default_factory=dict)   # what made it (C compiler, ..., C library) -> its Package


def _hashes(data):
    return [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()},
            {"alg": "SHA-512", "content": hashlib.sha512(data).hexdigest()}]


def program_ref(target, artefact):
    """The az of a target, as the artefact holds it."""
    return f"{project.NAME}-{target}:{artefact}"


def program_component(program, version, artefact):
    return {"type": "application", "bom-ref": program_ref(program.target, artefact), "name": project.NAME,
            "version": version, "description": f"az for {program.target}, " + (
                "linked statically" if program.linked else "loading the operating system's own C library"),
            "hashes": _hashes(program.data), "licenses": [{"license": {"id": project.LICENSE}}]}


def artefact_purl(name, version):
    """The package URL of a wheel or npm package of the release, or None."""
    if name.endswith(".whl"):
        return f"pkg:pypi/{name.split('-', 1)[0].replace('_', '-')}@{version}?file_name={name}"
    if name.endswith(".tgz"):
        return f"pkg:npm/{name[:-len(f'-{version}.tgz')]}@{version}"
    return None


def tool_components(programs):
    """A component for each Debian package of the tools that made the programs, with what it was to each."""
    tools = {}
    for program in programs:
        for role, package in program.tools.items():
            tools.setdefault(package.purl, (package, []))[1].append(f"the {role} of az for {program.target}")
    return [{"type": "library" if any(use.startswith("the C library") for use in uses) else "application",
             "name": package.name, "version": package.version, "description": "; ".join(uses), "purl": purl}
            for purl, (package, uses) in sorted(tools.items())]


def document(version, epoch, artefacts, programs, requires=None):
    """artefacts: name -> bytes, of every file of the release the document
    describes; requires: name -> the names of the artefacts that it needs."""
    requires = requires or {}
    components, dependencies, libraries = [], [], {}
    for program in programs:
        for item in program.linked:
            package, names, licenses = libraries.setdefault(item.package.purl, (item.package, [], []))
            names.append(item.component.name)
            licenses += [name for name in item.licenses if name not in licenses]
    # An artefact holds its az as a nested component, one for each artefact, which depends on what it links.
    for name in sorted(artefacts):
        component = {"type": "file", "bom-ref": f"file:{name}", "name": name, "hashes": _hashes(artefacts[name])}
        if artefact_purl(name, version):
            component["purl"] = artefact_purl(name, version)
        held = [program for program in programs if name in program.artefacts]
        if held:
            component["components"] = [program_component(program, version, name) for program in held]
        components.append(component)
        dependencies.append({"ref": f"file:{name}", "dependsOn": [f"file:{needed}" for needed in requires.get(name, [])]})
        for program in held:
            dependencies.append({"ref": program_ref(program.target, name),
                                 "dependsOn": list(dict.fromkeys(item.package.purl for item in program.linked))})
    if libraries:
        system, release = debian.distribution()
        components.append({"type": "operating-system", "bom-ref": f"os:{system}-{release}", "name": system,
                           "version": release, "description": "the Debian release whose packages are linked"})
        dependencies.append({"ref": f"os:{system}-{release}", "dependsOn": sorted(libraries)})
    for purl in sorted(libraries):
        package, names, licenses = libraries[purl]
        components.append({"type": "library", "bom-ref": purl, "name": package.name, "version": package.version,
                           "description": "; ".join(dict.fromkeys(names)),
                           "licenses": [{"expression": components_table.expression(licenses)}],
                           "purl": purl})
        dependencies.append({"ref": purl, "dependsOn": []})
    dependencies.insert(0, {"ref": project.NAME, "dependsOn": [f"file:{name}" for name in sorted(artefacts)]})
    identity = hashlib.sha256(b"".join(hashlib.sha256(artefacts[n]).digest() for n in sorted(artefacts)))
    bom = {
        "bomFormat": "CycloneDX", "specVersion": "1.5",
        "serialNumber": f"urn:uuid:{uuid.uuid5(uuid.NAMESPACE_URL, 'az-release:' + identity.hexdigest())}",
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch)),
            "tools": {"components": [{"type": "application", "name": "az release tooling", "version": version},
                                     *tool_components(programs)]},
            "component": {"type": "application", "bom-ref": project.NAME, "name": project.NAME, "version": version,
                          "description": project.DESCRIPTION, "licenses": [{"license": {"id": project.LICENSE}}]}},
        "components": components,
        "dependencies": dependencies,
    }
    return (json.dumps(bom, indent=2, ensure_ascii=False) + "\n").encode("utf-8")
