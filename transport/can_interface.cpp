/*
 * Carries CAN frames between an Interface's threads and a Linux SocketCAN network interface
 * through one raw socket held in the private part. CANSocketInit creates the socket, looks up the
 * interface index by name and binds to it. writeFrame and readFrame then move whole frames without
 * blocking. close releases the socket and sets it to -1, so a second close does nothing.
 */
#include "transport/can_interface.h"

#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "transport/log_line.h"

class CANInterface::CANInterfaceImpl {
 public:
  int socket = -1;
};

// send and recv take a CANFrame as raw bytes, so its size must equal the kernel's can_frame.
static_assert(sizeof(CANFrame) == sizeof(can_frame), "frames go to the kernel unchanged");
static_assert(sizeof(sockaddr_can) >= 16, "the bind address is at least 16 bytes");

CANInterface::CANInterface() : impl(std::make_unique<CANInterfaceImpl>()) {}

CANInterface::~CANInterface() { closeInterface(); }

bool CANInterface::CANSocketInit(std::string name) {
  LogLine(log_stream) << "Inside CANSocketInit()";
  impl->socket = ::socket(PF_CAN, SOCK_RAW, CAN_RAW);
  if (impl->socket < 0) {
    impl->socket = -1;
    LogLine(log_stream) << "Cannot create socket, quitting";
    return false;
  }

  // The name field holds IFNAMSIZ - 1 characters and a terminating zero; a
  // longer name names no network interface and is never copied.
  ifreq request;
  std::memset(&request, 0, sizeof(request));
  // An embedded zero would make the kernel read a shorter name. With IFNAMSIZ 16, a 16-character
  // name fails here.
  const bool name_fits = name.size() < IFNAMSIZ && name.find('\0') == std::string::npos;
  if (name_fits) std::memcpy(request.ifr_name, name.data(), name.size());
  if (!name_fits || ::ioctl(impl->socket, SIOCGIFINDEX, &request) < 0) {
    LogLine(log_stream) << "Cannot link socket with interface " << name
                        << ". Does the interface exist ?";
    return false;
  }

  sockaddr_can address;
  std::memset(&address, 0, sizeof(address));
  address.can_family = AF_CAN;
  address.can_ifindex = request.ifr_ifindex;
  if (::bind(impl->socket, reinterpret_cast<sockaddr*>(&address), 16) < 0) {
    LogLine(log_stream) << "Unable to bind socket, quitting..";
    return false;
  }
  LogLine(log_stream) << "Socket create success!!";
  return true;
}

void CANInterface::close() {
  if (impl && impl->socket != -1) {
    ::close(impl->socket);
    impl->socket = -1;
  }
}

bool CANInterface::writeFrame(CANFrame* frame) {
  // MSG_DONTWAIT fails a full send queue at once, so a caller holding the write lock never blocks.
  const ssize_t sent = ::send(impl->socket, frame, sizeof(CANFrame), MSG_DONTWAIT);
  if (sent != static_cast<ssize_t>(sizeof(CANFrame))) {
    LogLine(log_stream) << "Problem writing frame, Is your CAN interface 'up'";
    return false;
  }
  return true;
}

bool CANInterface::readFrame(CANFrame* frame) {
  CANFrame received;
  // When nothing is queued, recv fails and the receive thread just polls again. A short read is
  // dropped as well.
  const ssize_t got = ::recv(impl->socket, &received, sizeof(received), MSG_DONTWAIT);
  if (got != static_cast<ssize_t>(sizeof(received))) return false;
  frame->id = received.id;
  frame->dlc = received.dlc;
  std::memcpy(frame->data, received.data, sizeof(frame->data));
  return true;
}

// Always reports RETURN_FAILURE: this access path sets no bit rate.
ret_interface_t CANInterface::setCANBaudRate(CANBaudRate) { return RETURN_FAILURE; }
