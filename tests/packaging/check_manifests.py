#!/usr/bin/env python3
"""Checks the package managers' manifests that tools/package-manifests writes.

Usage: check_manifests.py REPOSITORY_ROOT

For small zips made here (holding the files that tools/dist puts in the
release zip), runs tools/package-manifests with a version and a release URL
base, and checks what it wrote:

1. The winget set: exactly the three files of the multi-file format, named
   after the package identifier; each one's required fields for manifest
   version 1.6.0 present and of the right form; the same identifier and
   version in all three; an installer of type zip for x64 whose nested
   portable programs are startlets.exe and startletsw.exe, both files of the
   release zip; the InstallerUrl made of the URL base, the version and the
   zip's name; InstallerSha256 the zip's SHA-256 in upper case.
2. The Scoop manifest: version, description, homepage, licence, the 64-bit
   url and hash (the zip's SHA-256), and both programs as bin.
3. A zip that does not exist writes nothing and fails.

The cases differ in content and version, so a hash or version that does not
follow the zip would fail one of them. Prints one line per failure and a
closing "N passed, M failed"; exits non-zero on any failure.
"""

import hashlib
import json
import re
import shlex
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

import yaml

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from check_tally import Checks  # noqa: E402  (tests/check_tally.py)

PACKAGE_IDENTIFIER = "Startlets.Startlets"
MANIFEST_VERSION = "1.6.0"
URL_BASE = "https://downloads.startlets.example/releases/"
HOMEPAGE = "https://startlets.example/home"
PROGRAMS = ["startlets.exe", "startletsw.exe"]
# The identifier's form in the 1.6.0 schema: two to eight parts separated by
# dots, each 1 to 32 characters without spaces and the characters that file
# names cannot hold.
IDENTIFIER_FORM = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
SHA256_FORM = re.compile(r"^[A-F0-9]{64}$")

# Required fields of each manifest type in the 1.6.0 schemas.
REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                      "PackageName", "License", "ShortDescription", "ManifestType",
                      "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType",
                  "ManifestVersion"],
}



def release_files(root: Path) -> list[str]:
    """The file names of the release zip, from tools/dist's files=(...) line."""
    for line in (root / "tools" / "dist").read_text(encoding="utf-8").splitlines():
        if line.startswith("files=("):
            return shlex.split(line[len("files=("):line.rindex(")")])
    raise SystemExit("check_manifests: no files=(...) line in tools/dist")


def make_zip(path: Path, names: list[str], salt: str) -> str:
    with zipfile.ZipFile(path, "w") as archive:
        for name in names:
            archive.writestr(name, f"{salt}: {name}\n")
    return hashlib.sha256(path.read_bytes()).hexdigest()


def run_writer(root: Path, zip_path: Path, version: str, out: Path):
    return subprocess.run(
        [sys.executable, str(root / "tools" / "package-manifests"), str(zip_path), version,
         URL_BASE, HOMEPAGE, str(out)],
        capture_output=True, text=True, check=False)


def check_winget(checks: Checks, folder: Path, version: str, url: str, sha256: str,
                 zipped: list[str], case: str):
    names = sorted(p.name for p in folder.iterdir())
    expected = sorted([f"{PACKAGE_IDENTIFIER}.yaml", f"{PACKAGE_IDENTIFIER}.installer.yaml",
                       f"{PACKAGE_IDENTIFIER}.locale.en-US.yaml"])
    if not checks.check(names == expected, f"{case}: winget files {names}, expected {expected}"):
        return
    docs = {}
    for name in names:
        doc = yaml.safe_load((folder / name).read_text(encoding="utf-8"))
        checks.check(isinstance(doc, dict), f"{case}: {name} is no mapping")
        docs[doc.get("ManifestType")] = (name, doc)
    checks.check(sorted(docs) == sorted(REQUIRED), f"{case}: manifest types {sorted(docs)}")
    for kind, fields in REQUIRED.items():
        if kind not in docs:
            continue
        name, doc = docs[kind]
        for field in fields:
            checks.check(doc.get(field) not in (None, ""), f"{case}: {name} lacks {field}")
        checks.check(doc.get("ManifestVersion") == MANIFEST_VERSION,
                     f"{case}: {name} ManifestVersion {doc.get('ManifestVersion')!r}")
        checks.check(doc.get("PackageIdentifier") == PACKAGE_IDENTIFIER,
                     f"{case}: {name} PackageIdentifier {doc.get('PackageIdentifier')!r}")
        checks.check(doc.get("PackageVersion") == version,
                     f"{case}: {name} PackageVersion {doc.get('PackageVersion')!r}, "
                     f"expected {version!r}")
    checks.check(IDENTIFIER_FORM.match(PACKAGE_IDENTIFIER) is not None,
                 f"{PACKAGE_IDENTIFIER} is no package identifier")

    if "version" in docs:
        _, doc = docs["version"]
        checks.check(docs.get("defaultLocale", (None, {}))[1].get("PackageLocale") ==
                     doc.get("DefaultLocale"), f"{case}: DefaultLocale is not the locale's")
        checks.check(f"{PACKAGE_IDENTIFIER}.locale.{doc.get('DefaultLocale')}.yaml" in names,
                     f"{case}: no locale manifest named after DefaultLocale")
    if "defaultLocale" in docs:
        _, doc = docs["defaultLocale"]
        checks.check(doc.get("License") == "MIT", f"{case}: License {doc.get('License')!r}")
        checks.check(len(doc.get("ShortDescription", "")) <= 256,
                     f"{case}: ShortDescription longer than 256 characters")
    if "installer" in docs:
        _, doc = docs["installer"]
        installers = doc.get("Installers") or []
        checks.check(len(installers) == 1, f"{case}: {len(installers)} installers, expected 1")
        for installer in installers:
            merged = {**doc, **installer}
            checks.check(merged.get("InstallerType") == "zip",
                         f"{case}: InstallerType {merged.get('InstallerType')!r}")
            checks.check(merged.get("NestedInstallerType") == "portable",
                         f"{case}: NestedInstallerType {merged.get('NestedInstallerType')!r}")
            nested = merged.get("NestedInstallerFiles") or []
            paths = [item.get("RelativeFilePath") for item in nested]
            checks.check(paths == PROGRAMS, f"{case}: NestedInstallerFiles {paths}")
            for item in nested:
                path = item.get("RelativeFilePath")
                checks.check(path in zipped, f"{case}: nested {path} is not in the release zip")
                checks.check(item.get("PortableCommandAlias") == Path(path or "").stem,
                             f"{case}: alias {item.get('PortableCommandAlias')!r} for {path}")
            checks.check(installer.get("Architecture") == "x64",
                         f"{case}: Architecture {installer.get('Architecture')!r}")
            checks.check(installer.get("InstallerUrl") == url,
                         f"{case}: InstallerUrl {installer.get('InstallerUrl')!r}, expected {url!r}")
            hash_text = str(installer.get("InstallerSha256"))
            checks.check(SHA256_FORM.match(hash_text) is not None,
                         f"{case}: InstallerSha256 {hash_text!r} is not 64 upper-case hex digits")
            checks.check(hash_text == sha256.upper(),
                         f"{case}: InstallerSha256 {hash_text}, the zip's is {sha256.upper()}")


def check_scoop(checks: Checks, path: Path, version: str, url: str, sha256: str, case: str):
    if not checks.check(path.is_file(), f"{case}: no Scoop manifest {path}"):
        return
    doc = json.loads(path.read_text(encoding="utf-8"))
    for key in ("version", "description", "homepage", "license", "architecture", "bin"):
        checks.check(doc.get(key) not in (None, ""), f"{case}: Scoop manifest lacks {key}")
    checks.check(doc.get("version") == version, f"{case}: Scoop version {doc.get('version')!r}")
    checks.check(doc.get("homepage") == HOMEPAGE, f"{case}: Scoop homepage {doc.get('homepage')!r}")
    checks.check(doc.get("license") == "MIT", f"{case}: Scoop license {doc.get('license')!r}")
    x64 = doc.get("architecture", {}).get("64bit", {})
    checks.check(x64.get("url") == url, f"{case}: Scoop url {x64.get('url')!r}, expected {url!r}")
    checks.check(str(x64.get("hash")).lower() == sha256,
                 f"{case}: Scoop hash {x64.get('hash')!r}, the zip's is {sha256}")
    checks.check(doc.get("bin") == PROGRAMS, f"{case}: Scoop bin {doc.get('bin')!r}")


def main() -> int:
    root = Path(sys.argv[1]).resolve()
    zipped = release_files(root)
    checks = Checks()
    checks.check(all(program in zipped for program in PROGRAMS),
                 f"the release zip of tools/dist ({zipped}) lacks a program")
    # "2.10" would read as the number 2.1 if a manifest wrote it unquoted.
    cases = [("1.1.0", "first"), ("2.10", "second")]
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        hashes = []
        for version, salt in cases:
            case = f"version {version}"
            zip_path = scratch / f"startlets-{version}-windows-x64.zip"
            sha256 = make_zip(zip_path, zipped, salt)
            hashes.append(sha256)
            out = scratch / f"out-{version}"
            result = run_writer(root, zip_path, version, out)
            if not checks.check(result.returncode == 0,
                                f"{case}: package-manifests exited {result.returncode}: "
                                f"{result.stderr}"):
                continue
            url = f"{URL_BASE}v{version}/{zip_path.name}"
            check_winget(checks, out / "winget", version, url, sha256, zipped, case)
            check_scoop(checks, out / "scoop" / "startlets.json", version, url, sha256, case)
        checks.check(len(set(hashes)) == len(hashes), "the cases' zips have the same hash")

        missing_out = scratch / "out-missing"
        result = run_writer(root, scratch / "no-such.zip", "1.0.0", missing_out)
        checks.check(result.returncode != 0, "a missing zip did not fail")
        checks.check(not missing_out.exists(), "a missing zip still wrote manifests")

    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
