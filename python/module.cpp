/*
 * Defines the extension's init entry point: it refuses an interpreter that fails the build-version
 * check, then creates the module and runs each registration, reporting any failure as ImportError.
 */
#include <pybind11/pybind11.h>

#include <exception>
#include <string>

#include "python/registrations.h"
#include "python/version_check.h"

namespace py = pybind11;

#ifndef QUARLO_BUILD_PYTHON_VERSION
#error "QUARLO_BUILD_PYTHON_VERSION names the CPython this module is built for"
#endif

std::string getModuleVersion() { return "0.1.10-beta"; }

void defineModule(py::module_& module) {
  module.attr("__version__") = py::str(getModuleVersion());
  // Enums and interfaces go in before the device classes, since pybind11 writes each signature's
  // type names when def runs.
  registerPortFilters(module);
  registerStatusEnums(module);
  registerInterfaces(module);
  registerUSBInterface(module);
  registerActuator(module);
  registerDriverErrorEnum(module);
  registerDriver(module);
  registerIMU(module);
  registerPalric(module);
}

// Written out rather than through PYBIND11_MODULE so that the version check
// is ours and testable: a module built for one CPython must refuse another.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_libquarlo_transport_python() {
  const char* interpreter_version = Py_GetVersion();
  if (!interpreterMatchesBuild(QUARLO_BUILD_PYTHON_VERSION, interpreter_version)) {
    PyErr_Format(PyExc_ImportError,
                 "Python version mismatch: module was compiled for Python %s, but the interpreter "
                 "version is incompatible: %s.",
                 QUARLO_BUILD_PYTHON_VERSION, interpreter_version);
    return nullptr;
  }
  PYBIND11_ENSURE_INTERNALS_READY
  static PyModuleDef module_def;
  // module_def is static because CPython keeps a pointer to it for as long as the module exists.
  auto module =
      py::module_::create_extension_module("libquarlo_transport_python", nullptr, &module_def);
  try {
    defineModule(module);
    return module.ptr();
  } catch (py::error_already_set& e) {
    // raise_from keeps the Python error raised during registration as the cause of the
    // ImportError.
    py::raise_from(e, PyExc_ImportError, "initialization failed");
    return nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
    return nullptr;
  }
}
