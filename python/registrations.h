#pragma once

#include <pybind11/pybind11.h>

// The module body and its parts, registered in this order by defineModule.
void defineModule(pybind11::module_& module);

void registerPortFilters(pybind11::module_& module);
void registerStatusEnums(pybind11::module_& module);
void registerInterfaces(pybind11::module_& module);
void registerUSBInterface(pybind11::module_& module);
void registerActuator(pybind11::module_& module);
void registerDriverErrorEnum(pybind11::module_& module);
void registerDriver(pybind11::module_& module);
void registerIMU(pybind11::module_& module);
void registerPalric(pybind11::module_& module);
