#!/usr/bin/python3
"""The installed library as its users meet it: cmake --install into a
throwaway root, then a C program built with pkg-config (shared and static),
a CMake project using find_package(brindlecut), and the Python package
imported from the installed tree. Each gives the program's bytes.

usage: test_library.py BRINDLECUT SOURCE_DIR BUILD_DIR"""

import glob
import os
import re
import subprocess
import sys

import support

binary, source, extra = support.parse_args()
build = extra[0]
support.require_tools("cc", "pkg-config", "cmake")
checks = support.Checks("library")
sample = os.path.join(source, "samples", "sample.docx")
expected = support.run([binary, sample]).stdout


def must(cmd, env=None):
    done = support.run(cmd, env=env, timeout=300)
    if done.returncode != 0:
        support.die(f"{' '.join(cmd)} failed:\n{done.stdout}{done.stderr}")
    return done


def check_program(label, program, env=None):
    done = support.run([program, sample], env=env)
    checks.equal(done.returncode, 0, f"{label}: status")
    checks.equal(done.stdout, expected, f"{label}: the program's bytes")
    missing = support.run([program, os.path.join(build, "no-such.docx")], env=env)
    checks.equal(missing.returncode, 1, f"{label}: status of a missing file")
    checks.expect(missing.stderr.startswith("io error: IO error: "), f"{label}: error kind and message")


with support.temp_dir("library") as tmp:
    root = os.path.join(tmp, "root")
    env = dict(os.environ, DESTDIR=root)
    must(["cmake", "--install", build, "--prefix", "/usr/local"], env=env)
    prefix = root + "/usr/local"
    pc = glob.glob(prefix + "/lib*/**/pkgconfig/brindlecut.pc", recursive=True)
    if not checks.expect(len(pc) == 1, f"one brindlecut.pc installed, found {pc}"):
        checks.finish()
    pkg_env = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(pc[0]))
    cflags = must(["pkg-config", "--cflags", "brindlecut"], env=pkg_env).stdout.split()
    libs = must(["pkg-config", "--libs", "brindlecut"], env=pkg_env).stdout.split()
    static_libs = must(["pkg-config", "--libs", "--static", "brindlecut"], env=pkg_env).stdout.split()
    libdir = os.path.dirname(os.path.dirname(pc[0]))
    example = os.path.join(source, "examples", "extract.c")

    shared = os.path.join(tmp, "extract-shared")
    must(["cc", "-std=c99", "-Wall", "-Werror", "-pedantic", *cflags, example, *libs, "-o", shared])
    check_program("C, shared", shared, dict(os.environ, LD_LIBRARY_PATH=libdir))
    needed = must(["readelf", "-d", shared]).stdout
    checks.expect("libbrindlecut.so.0" in needed, "the program needs the library by its SONAME")
    exported = must(["nm", "-D", "--defined-only", os.path.join(libdir, "libbrindlecut.so.0")]).stdout
    names = [line.split()[-1] for line in exported.splitlines() if line.strip()]
    checks.expect(names and all(n.startswith("brindlecut_") for n in names),
                  f"only the C API is exported: {[n for n in names if not n.startswith('brindlecut_')][:5]}")

    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = re.search(r"^## Use from C and C\+\+\n(.*?)(?=^## |\Z)", readme, re.M | re.S).group(1)
    readme_c = os.path.join(tmp, "readme.c")
    with open(readme_c, "w") as f:
        f.write(re.search(r"^```c\n(.*?)^```", section, re.M | re.S).group(1))
    readme_program = os.path.join(tmp, "readme")
    must(["cc", "-Wall", "-Werror", *cflags, readme_c, *libs, "-o", readme_program])
    done = support.run([readme_program, sample], env=dict(os.environ, LD_LIBRARY_PATH=libdir))
    checks.equal((done.returncode, done.stdout + "\n"), (0, expected), "the README's C example")

    static = os.path.join(tmp, "extract-static")
    must(["cc", *cflags, example, "-Wl,-Bstatic", "-lbrindlecut", "-Wl,-Bdynamic",
                 *[f for f in static_libs if f != "-lbrindlecut"], "-o", static])
    check_program("C, static", static)

    project = os.path.join(tmp, "project")
    os.makedirs(project)
    with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.20)\nproject(user C CXX)\n"
                "find_package(brindlecut 0 REQUIRED)\n"
                f"add_executable(shared {example})\ntarget_link_libraries(shared brindlecut::brindlecut)\n"
                f"add_executable(static {example})\ntarget_link_libraries(static brindlecut::static)\n"
                "set_target_properties(static PROPERTIES LINKER_LANGUAGE CXX)\n")
    must(["cmake", "-S", project, "-B", project + "/build", "-G", "Ninja",
                 f"-DCMAKE_PREFIX_PATH={prefix}"])
    must(["cmake", "--build", project + "/build"])
    check_program("CMake, shared", project + "/build/shared")
    check_program("CMake, static", project + "/build/static")

    site = glob.glob(prefix + "/lib/python3*/*-packages/brindlecut/__init__.py")
    if checks.expect(len(site) == 1, f"the Python package is installed, found {site}"):
        code = "import sys, brindlecut; sys.stdout.buffer.write(brindlecut.extract_json(sys.argv[1]) + b'\\n')"
        done = support.run(["/usr/bin/python3", "-c", code, sample],
                           env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(site[0]))))
        checks.equal(done.stdout, expected, "Python from the installed tree: the program's bytes")

checks.finish()
