"""Builds velmora_vad._core: the detector's instance library and its
decisions layer (automatic settings, segments) compiled into one
self-contained extension module.

The sources are the project's own, taken from the source tree this folder
sits in (../src, ../include): the object libraries and flags listed in
../src/library_sources.txt, which the CMake build reads too; the version is
the CMake project's. Of the analysis library (../src/analysis)
only two headers are included: the sample rules shared with velmora-vad
(float to 16-bit, block lengths) and the owning pointer of a decider.
"""

import os
import re
import sysconfig
from pathlib import Path

import pybind11
from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
CMAKE_TOP = (ROOT / "CMakeLists.txt").read_text()
LIBRARY_SOURCES = ROOT / "src" / "library_sources.txt"


def project_version() -> str:
    m = re.search(r"project\(\s*VelmoraVAD\s+VERSION\s+([0-9.]+)", CMAKE_TOP)
    if not m:
        raise RuntimeError("no project(VelmoraVAD VERSION ...) in ../CMakeLists.txt")
    return m.group(1)


def listed() -> dict:
    """The groups of src/library_sources.txt (the list src/CMakeLists.txt
    builds the libraries from), in order: lines "<group> <item>"."""
    groups = {}
    for line in LIBRARY_SOURCES.read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        name, item = line.split(" ", 1)
        groups.setdefault(name, []).append(item)
    return groups


def relative(path: Path) -> str:
    # setuptools wants source paths relative to this folder.
    return os.path.relpath(path, HERE)


VERSION = project_version()

# The detector: every object library that libvelmora_vad.so.1 is made of
# (all listed but the legacy library's), compiled with the detector's own
# flags (no exceptions, no RTTI, exact floating point).
GROUPS = listed()
DETECTOR_SOURCES = [ROOT / "src" / f for name, files in GROUPS.items()
                    if name not in ("flags", "velmora_vad_legacy_objects") for f in files]
DETECTOR_FLAGS = GROUPS["flags"]
INCLUDE_DIRS = [ROOT / "include", ROOT / "src" / "engine", ROOT / "src" / "handle",
                ROOT / "src" / "instance", ROOT / "src" / "analysis"]
WARNINGS = ["-Wall", "-Wextra", "-Wshadow", "-Wconversion", "-Wno-sign-conversion"]
if os.environ.get("VELMORA_WERROR") == "1":
    WARNINGS.append("-Werror")


class BuildExt(build_ext):
    """Compiles the detector sources with their own flags into objects the
    extension links, then the bindings with the extension's flags."""

    def build_extension(self, ext):
        cc = self.compiler
        defines = [("VELMORA_VAD_VERSION_STRING", f'"{VERSION}"')]
        groups = [(DETECTOR_SOURCES, DETECTOR_FLAGS)]
        objects = []
        for sources, flags in groups:
            # Absolute paths: the objects land under build_temp by their path.
            objects += cc.compile(
                [str(s) for s in sources],
                output_dir=self.build_temp,
                macros=defines,
                include_dirs=[str(d) for d in INCLUDE_DIRS],
                extra_postargs=["-std=c++20", "-O2", "-fPIC"] + WARNINGS + flags,
                depends=ext.depends,
            )
        ext.extra_objects = objects
        super().build_extension(ext)


core = Pybind11Extension(
    "velmora_vad._core",
    sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.cpp")),
    include_dirs=[str(d) for d in INCLUDE_DIRS] + [str(HERE / "src")],
    define_macros=[("VELMORA_VAD_VERSION_STRING", f'"{VERSION}"')],
    cxx_std=20,
    # pybind11's and Python's headers as system headers: the warnings are
    # for this package's own code.
    extra_compile_args=["-O2", "-ffp-contract=off", "-isystem", pybind11.get_include(),
                        "-isystem", sysconfig.get_paths()["include"]] + WARNINGS,
    # Everything the module is built from, so that a change to any of it
    # rebuilds the module.
    depends=[relative(p) for p in sorted((ROOT / "include").rglob("*.h"))
             + sorted((ROOT / "src").rglob("*.h")) + sorted((HERE / "src").glob("*.h"))
             + DETECTOR_SOURCES + [LIBRARY_SOURCES]],
)

setup(
    name="velmora_vad",
    version=VERSION,
    description="Bit-exact fixed-point voice activity detector (VelmoraVAD) for Python",
    license="BSD-3-Clause",  # ../LICENSE
    classifiers=["License :: OSI Approved :: BSD License", "Programming Language :: C++",
                 "Topic :: Multimedia :: Sound/Audio :: Speech"],
    python_requires=">=3.9",
    install_requires=["numpy"],
    # The batch runner (velmora_vad.batch): Debian's python3-distributed,
    # python3-dask and python3-tqdm; python3-soundfile for durations.
    extras_require={"batch": ["distributed", "dask", "tqdm", "soundfile"]},
    entry_points={"console_scripts": ["velmora-vad-batch=velmora_vad.batch:main"]},
    packages=["velmora_vad"],
    package_data={"velmora_vad": ["py.typed", "*.pyi"]},
    ext_modules=[core],
    cmdclass={"build_ext": BuildExt},
    zip_safe=False,
)
