#pragma once

#include <exception>

// Thrown when a serial port belongs to no supported adapter.
class NoCompatibleDeviceException : public std::exception {
 public:
  const char* what() const noexcept override {
    return "No Compatible Quarlo Device found at the interface";
  }
};
