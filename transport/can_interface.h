#pragma once

#include <memory>
#include <string>

#include "transport/interface.h"

// The bus through a Linux SocketCAN network interface (one raw CAN socket).
class CANInterface : public Interface {
 public:
  class CANInterfaceImpl;

  CANInterface();
  ~CANInterface();

  bool CANSocketInit(std::string name) override;
  void close() override;
  bool writeFrame(CANFrame* frame) override;
  bool readFrame(CANFrame* frame) override;
  ret_interface_t setCANBaudRate(CANBaudRate rate) override;

  std::unique_ptr<CANInterfaceImpl> impl;
};
