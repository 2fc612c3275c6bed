"""pip's build of the Python module (pyproject.toml): CMake configures a
build folder of its own and builds the native part, brindlecut._native, for
the interpreter that runs pip; setuptools puts it beside python/brindlecut in
the wheel.

Environment:
  BRINDLECUT_PIP_BUILD_DIR  where setuptools and CMake build (default:
                            build-pip in the checkout); kept between builds,
                            so a second `pip install .` compiles only what
                            changed
  CMAKE_ARGS                more options for CMake's configure step, split
                            as a shell would (for example
                            -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CMAKE_BUILD_PARALLEL_LEVEL  jobs of the build, as for cmake --build"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(os.environ.get("BRINDLECUT_PIP_BUILD_DIR") or os.path.join(ROOT, "build-pip"))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"^project\(brindlecut VERSION ([0-9.]+)", f.read(), re.M).group(1)


class CMakeBuild(build_ext):
    """Builds the extension with the project's CMake build, not with
    setuptools' compiler calls."""

    def build_extension(self, ext):
        folder = os.path.join(BUILD, "cmake")
        configure = ["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release",
                     "-DBRINDLECUT_BUILD_TESTS=OFF", f"-DBRINDLECUT_PYTHON={sys.executable}"]
        if shutil.which("ninja") and not os.path.isfile(os.path.join(folder, "CMakeCache.txt")):
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        build = ["cmake", "--build", folder, "--target", "bc_python_native"]
        if self.parallel:
            build += ["--parallel", str(self.parallel)]
        subprocess.run(build, check=True)

        built = os.path.join(folder, "python", "brindlecut", "_native" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not os.path.isfile(built):
            sys.exit(f"{built} was not built: CMake found no Python headers or pybind11 for {sys.executable} "
                     "(Debian packages python3-dev and pybind11-dev)")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


os.makedirs(BUILD, exist_ok=True)
setup(
    version=project_version(),
    package_dir={"": "python"},
    packages=["brindlecut"],
    package_data={"brindlecut": ["_native.pyi", "py.typed"]},
    ext_modules=[Extension("brindlecut._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Out of the way of the CMake build folders and of the sources.
    options={"build": {"build_base": os.path.join(BUILD, "setuptools")},
             "egg_info": {"egg_base": BUILD}},
)
