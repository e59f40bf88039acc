#include "python/registrations.h"

namespace py = pybind11;

void registerActuator(py::module_&) {}
