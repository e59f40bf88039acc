"""Where the Python tests find the module build they run against."""
import glob
import os
import sys

MODULE_DIR = os.environ.get("QUARLO_MODULE_DIR", "")
BUILD_DIR = os.environ.get("QUARLO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))


def module_builds():
    """Every (interpreter, module file) built, keyed by the build folder's tag."""
    builds = {}
    for interpreter_file in glob.glob(os.path.join(BUILD_DIR, "modules", "*", "interpreter.txt")):
        folder = os.path.dirname(interpreter_file)
        with open(interpreter_file) as handle:
            interpreter = handle.read().strip()
        modules = glob.glob(os.path.join(folder, "libquarlo_transport_python*.so"))
        if modules:
            builds[os.path.basename(folder)] = (interpreter, modules[0])
    return builds


def this_interpreter_version():
    return "%d.%d" % sys.version_info[:2]
