#include "python/registrations.h"

namespace py = pybind11;

void registerUSBInterface(py::module_&) {}

void registerPortFilters(py::module_&) {}
