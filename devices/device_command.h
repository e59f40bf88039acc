#pragma once

// The command skeleton every device method follows: checks, frame from its
// row, send, and for a query begin/send/wait/end with the end guaranteed.

#include <cstdint>

#include "devices/frame_fields.h"
#include "devices/scope_guard.h"
#include "transport/enums.h"
#include "transport/interface.h"

template <typename Record>
ret_status_t checkReady(const Record* record, Interface* interface, int32_t node_id) {
  if (record == nullptr) return RETURN_ERROR;
  if (interface == nullptr || !interface->isInterfaceUp()) return RETURN_INTERFACE_NOT_UP;
  if (!interface->isDeviceConnected(static_cast<uint32_t>(node_id))) {
    return RETURN_DEVICE_NOT_CONNECTED;
  }
  return RETURN_OK;
}

// True when the request went out and its wait ran: the point after which the
// derived outputs are computed whatever the wait gave.
inline bool waitRan(ret_status_t status) { return status == RETURN_OK || status == RETURN_TIMEOUT; }

// One request and its reply; the frame is already built and the checks done.
template <typename Record, typename... Out>
ret_status_t exchange(Record& record, Interface& interface, CANFrame& frame, Out*... out) {
  const int32_t reply_id = frame.getCommandId();
  record.beginRequest(reply_id);
  ScopeExit end_request([&record] { record.endRequest(); });
  interface.send(&frame);  // a failed write shows as a time-out and as the interface going down
  return record.template waitForReply<Out...>(reply_id, out...);
}

template <typename Record, typename Row, typename... F>
ret_status_t sendCommand(Record* record, Interface* interface, int32_t node_id, Row row,
                         const F&... fields) {
  const ret_status_t ready = checkReady(record, interface, node_id);
  if (ready != RETURN_OK) return ready;
  CANFrame frame = buildFrame(node_id, row, fields...);
  // No acknowledgement is awaited, but a write the access path refused is
  // not a success: that same write has marked the interface down.
  if (!interface->send(&frame)) return RETURN_INTERFACE_NOT_UP;
  return RETURN_OK;
}

// Row is a Remote request or a DataQuery with its payload.
template <typename Record, typename Row, typename... Out>
ret_status_t runQuery(Record* record, Interface* interface, int32_t node_id, const Row& row,
                      Out*... out) {
  const ret_status_t ready = checkReady(record, interface, node_id);
  if (ready != RETURN_OK) return ready;
  CANFrame frame = buildFrame(node_id, row);
  return exchange(*record, *interface, frame, out...);
}
