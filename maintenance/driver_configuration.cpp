/*
 * Driver members that export and import the configuration, pausing for real between import setters
 * and reporting the import on standard output.
 */
#include <iostream>
#include <thread>

#include "devices/driver.h"
#include "maintenance/configuration_export.h"
#include "maintenance/configuration_import.h"

std::string Driver::exportConfiguration() { return drive_config::exportConfiguration(*this); }

int Driver::importConfiguration(const std::string& text) {
  return drive_config::importConfiguration(
      *this, text, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
      std::cout);
}
