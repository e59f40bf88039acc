#pragma once

#include <cstdint>

struct CANFrame;

// Base of every device class: the node id and the frame handler through which
// the interface's receive thread hands over the frames of this node.
class CANDeviceType {
 public:
  virtual void CANMsgCallback(CANFrame* frame) = 0;
  int32_t getId() const { return node_id; }

  int32_t node_id = -1;

 protected:
  // Destroyed only as its concrete class, never through this base.
  ~CANDeviceType() = default;
};
