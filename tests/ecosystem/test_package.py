#!/usr/bin/python3
"""Installation and the Debian packages, as a packager makes them with
scripts/package: a build folder configured with the defaults (the
compression libraries and the C++ runtime linked as shared libraries), then
cmake --install, which puts the binary, the gzipped manual page, the schema,
the copyright file and the changelog in bin/, share/man/man1/,
share/brindlecut/ and share/doc/brindlecut/; then the .deb files of cpack:
one a package, each holding exactly its files, with a Depends field naming
the Debian package of every shared library its binaries link, and whose
unpacked binary, library and module extract a document as the built binary
does. Lintian reports nothing on any package (neither errors nor warnings):
the module lies under /usr/lib/python3/dist-packages, the libraries and the
pkg-config file in the multiarch folder, and the library package asks for
ldconfig by a trigger rather than by maintainer scripts.

The packager's build folder is PACKAGE_BUILD_DIR (kept between runs, so a
run with nothing changed rebuilds nothing; scripts/test makes it first, so
that its progress shows).

usage: test_package.py BRINDLECUT SOURCE_DIR PACKAGE_BUILD_DIR"""

import glob
import gzip
import json
import os
import re
import sys

import support

binary, source, extra = support.parse_args()
if not extra:
    support.die("usage: test_package.py BRINDLECUT SOURCE_DIR PACKAGE_BUILD_DIR")
build = os.path.abspath(extra[0])
support.require_tools("cmake", "cpack", "dpkg", "dpkg-deb", "dpkg-shlibdeps", "readelf", "ldd", "lintian",
                      "gzip", "man")
checks = support.Checks("package")

DOC = "share/doc/brindlecut/"
FILES = {  # installed path below the prefix -> file in the source tree it holds, gzipped when .gz
    "bin/brindlecut": None,
    "bin/brindlecut-batch": None,
    "share/man/man1/brindlecut.1.gz": "docs/brindlecut.1",
    "share/man/man1/brindlecut-batch.1.gz": "docs/brindlecut-batch.1",
    "share/brindlecut/brindlecut.schema.json": "docs/brindlecut.schema.json",
    "share/brindlecut/brindlecut-batch.schema.json": "docs/brindlecut-batch.schema.json",
    DOC + "copyright": "packaging/debian/copyright",
    DOC + "changelog.gz": "packaging/debian/changelog",
}
LIBDIR = "lib/" + support.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).stdout.strip() + "/"
PYDIR = "lib/python3/dist-packages/brindlecut/"
NATIVE = "_native" + support.run(["/usr/bin/python3", "-c", "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))"]).stdout.strip()


def docs(package):
    return {f"share/doc/{package}/copyright": "packaging/debian/copyright",
            f"share/doc/{package}/changelog.gz": "packaging/debian/changelog"}


PACKAGES = {  # package -> its regular files below /usr -> source file they hold
    "brindlecut": FILES,
    "libbrindlecut0": {LIBDIR + "libbrindlecut.so.0.4.1": None, **docs("libbrindlecut0")},
    "libbrindlecut-dev": {"include/brindlecut.h": "include/brindlecut.h", "include/brindlecut_version.h": None,
                          LIBDIR + "libbrindlecut.a": None,
                          LIBDIR + "pkgconfig/brindlecut.pc": None,
                          LIBDIR + "cmake/brindlecut/brindlecutConfig.cmake": None,
                          LIBDIR + "cmake/brindlecut/brindlecutConfigVersion.cmake": None,
                          **docs("libbrindlecut-dev")},
    "python3-brindlecut": {PYDIR + name: "python/brindlecut/" + name
                           for name in ("__init__.py", "__main__.py", "_native.pyi", "py.typed")}
                          | {PYDIR + NATIVE: None, **docs("python3-brindlecut")},
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_gzip(path, label):
    """Debian's rules for a gzipped document: best compression (XFL 2), no
    file name and no time in the header."""
    header = read(path)[:10]
    checks.expect(len(header) == 10 and header[3] & 0x08 == 0, f"{label}: no file name in the gzip header")
    checks.expect(header[4:8] == b"\0\0\0\0", f"{label}: no time in the gzip header")
    checks.expect(header[8:9] == b"\x02", f"{label}: gzipped with the best compression")


def check_tree(root, label):
    for rel, original in FILES.items():
        path = os.path.join(root, rel)
        if not checks.expect(os.path.isfile(path), f"{label}: {rel} is installed"):
            continue
        if original:
            content = read(path)
            if rel.endswith(".gz"):
                check_gzip(path, f"{label}: {rel}")
                content = gzip.decompress(content)
            checks.expect(content == read(os.path.join(source, original)), f"{label}: {rel} holds {original}")
    for program in ("brindlecut", "brindlecut-batch"):
        checks.expect(os.access(os.path.join(root, "bin", program), os.X_OK), f"{label}: {program} is executable")


def package_of(library_path):
    """The Debian package that owns a library file, tried under the names
    that merged /usr gives it."""
    real = os.path.realpath(library_path)
    candidates = [library_path, real]
    for p in (library_path, real):
        candidates.append(p[4:] if p.startswith("/usr/") else "/usr" + p)
    for candidate in candidates:
        result = support.run(["dpkg", "-S", candidate])
        if result.returncode == 0:
            return result.stdout.split(":")[0].strip()
    return None


def needed_packages(executable):
    dynamic = support.run(["readelf", "-d", executable]).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    ldd = support.run(["ldd", executable]).stdout
    resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", ldd, re.M))
    # The dynamic loader itself is listed by its path alone.
    for path in re.findall(r"^\s*(/\S+) \(0x", ldd, re.M):
        resolved.setdefault(os.path.basename(path), path)
    packages = {}
    for soname in needed:
        if soname not in resolved:
            checks.expect(False, f"ldd resolves {soname}")
            continue
        packages[soname] = package_of(resolved[soname])
        checks.expect(packages[soname] is not None, f"a Debian package owns {resolved[soname]}")
    return packages


# The packager's build and its packages, as scripts/package makes them
# (kept between runs: only brought up to date).
package_run = support.run([os.path.join(source, "scripts", "package"), build], timeout=1200)
if package_run.returncode != 0:
    support.die(f"scripts/package {build} failed:\n{package_run.stderr[-3000:]}")
cache = read(os.path.join(build, "CMakeCache.txt")).decode()
checks.expect("BRINDLECUT_STATIC_DEPS:BOOL=OFF" in cache, "the compression libraries are not linked statically by default")
packaged = os.path.join(build, "brindlecut")

with support.temp_dir("package") as tmp:
    sample = os.path.join(tmp, "sample.docx")
    if support.run([sys.executable, os.path.join(source, "scripts", "make-sample"), sample]).returncode != 0:
        support.die("scripts/make-sample failed")
    reference = support.run([binary, sample])
    checks.equal(reference.returncode, 0, "the built binary extracts the sample")

    # cmake --install into a fresh prefix.
    prefix = os.path.join(tmp, "prefix")
    result = support.run(["cmake", "--install", build, "--prefix", prefix], timeout=300)
    checks.equal(result.returncode, 0, f"cmake --install ({result.stderr.strip()})")
    check_tree(prefix, "cmake --install")

    # The packages, whose paths scripts/package prints.
    made = package_run.stdout.split()
    checks.equal(sorted(made), sorted(glob.glob(os.path.join(build, "*.deb"))), "scripts/package prints the packages")
    debs = {support.run(["dpkg-deb", "-f", deb, "Package"]).stdout.strip(): deb for deb in made}
    if not checks.equal(sorted(debs), sorted(PACKAGES), f"one .deb a package ({package_run.stderr[-1500:]})"):
        checks.finish()
    version = support.run([binary, "--version"]).stdout.split()[-1:]
    arch = support.run(["dpkg", "--print-architecture"]).stdout.strip()
    root = os.path.join(tmp, "root")

    for package, deb in sorted(debs.items()):
        fields = {}
        for name in ("Version", "Architecture", "Maintainer", "Depends", "Description", "Section"):
            fields[name] = support.run(["dpkg-deb", "-f", deb, name]).stdout.strip()
        checks.equal([fields["Version"]], version, f"{package}: Version matches brindlecut --version")
        checks.equal(fields["Architecture"], arch, f"{package}: Architecture")
        checks.expect("@" in fields["Maintainer"], f"{package}: Maintainer has an address")
        checks.expect(len(fields["Description"].splitlines()) > 2, f"{package}: a long description")
        listing = support.run(["dpkg-deb", "-c", deb]).stdout.splitlines()
        files = sorted(line.split()[-1].lstrip(".") for line in listing if line.startswith("-"))
        checks.equal(files, sorted("/usr/" + rel for rel in PACKAGES[package]), f"{package}: holds exactly these files")

        result = support.run(["lintian", "--no-cfg", "--allow-root", deb], timeout=600)
        tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        checks.equal((result.returncode, tags), (0, []),
                     f"{package}: lintian reports no errors or warnings ({result.stderr.strip()[-500:]})")

        result = support.run(["dpkg", "-x", deb, root])
        checks.equal(result.returncode, 0, f"{package}: dpkg -x ({result.stderr.strip()})")
        for rel, original in PACKAGES[package].items():
            if original:
                content = read(os.path.join(root, "usr", rel))
                if rel.endswith(".gz"):
                    check_gzip(os.path.join(root, "usr", rel), f"{package}: {rel}")
                    content = gzip.decompress(content)
                checks.expect(content == read(os.path.join(source, original)), f"{package}: {rel} holds {original}")

        depends = {re.split(r"[\s(:]", alt.strip())[0]
                   for entry in fields["Depends"].split(",") for alt in entry.split("|") if alt.strip()}
        if package == "brindlecut":
            checks.expect(fields["Description"].startswith("Extract text and images from DOCX files as JSON\n"),
                          f"Description starts with the summary line: {fields['Description']!r}")
            checks.expect("libc6" in depends, f"Depends lists libc6: {fields['Depends']!r}")
            needed = needed_packages(packaged)
            for soname, owner in (needed | needed_packages(packaged + "-batch")).items():
                if owner:
                    checks.expect(owner in depends, f"Depends lists {owner} (for {soname}): {fields['Depends']!r}")
            # Debian's own copies of the compression libraries, not embedded ones.
            for soname in ("libdeflate.so", "libbz2.so", "liblzma.so", "libzstd.so", "libstdc++.so"):
                checks.expect(any(n.startswith(soname) for n in needed), f"the packaged binary links {soname}")
        if package == "libbrindlecut0":
            library = os.path.join(build, "libbrindlecut.so.0.4.1")
            for soname, owner in needed_packages(library).items():
                if owner:
                    checks.expect(owner in depends, f"{package}: Depends lists {owner} (for {soname}): {fields['Depends']!r}")
        if package == "libbrindlecut-dev":
            checks.expect("libbrindlecut0" in depends, f"{package} depends on libbrindlecut0: {fields['Depends']!r}")
        if package == "python3-brindlecut":
            checks.expect("python3" in depends, f"{package} depends on python3: {fields['Depends']!r}")

    check_tree(os.path.join(root, "usr"), "dpkg -x")
    with gzip.open(os.path.join(root, "usr", DOC, "changelog.gz"), "rt", encoding="utf-8") as f:
        top = re.match(r"brindlecut \(([^)]+)\)", f.readline())
    checks.equal([top.group(1) if top else None], version, "the changelog's latest entry is this version")
    unpacked = os.path.join(root, "usr", "bin", "brindlecut")
    if os.path.isfile(unpacked):
        result = support.run([unpacked, sample])
        checks.equal(result.returncode, 0, f"the unpacked binary's exit status ({result.stderr!r})")
        checks.equal(result.stdout, reference.stdout, "the unpacked binary's output")
        if result.returncode == 0:
            checks.equal(json.loads(result.stdout)["source"], "sample.docx", "source")
        result = support.run(["man", "--warnings", "-l", os.path.join(root, "usr/share/man/man1/brindlecut.1.gz")],
                             env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        checks.equal((result.returncode, result.stderr), (0, ""), "the packaged manual page renders")

    # The library's users: a C program built with pkg-config against the
    # unpacked packages, and the module imported from them.
    libdir = os.path.join(root, "usr", LIBDIR)
    pkg_env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(libdir, "pkgconfig"))
    flags = support.run(["pkg-config", "--cflags", "--libs", "brindlecut"], env=pkg_env).stdout.split()
    program = os.path.join(tmp, "extract")
    result = support.run(["cc", os.path.join(source, "examples", "extract.c"), *flags, "-o", program])
    if checks.equal(result.returncode, 0, f"a C program builds against the packages ({result.stderr[-1500:]})"):
        result = support.run([program, sample], env=dict(os.environ, LD_LIBRARY_PATH=libdir))
        checks.equal((result.returncode, result.stdout), (0, reference.stdout), "the C program's output")
    code = "import sys, brindlecut; sys.stdout.buffer.write(brindlecut.extract_json(sys.argv[1]) + b'\\n')"
    result = support.run(["/usr/bin/python3", "-c", code, sample],
                         env=dict(os.environ, PYTHONPATH=os.path.join(root, "usr/lib/python3/dist-packages")))
    checks.equal((result.returncode, result.stdout), (0, reference.stdout), "the packaged module's output")

checks.finish()
