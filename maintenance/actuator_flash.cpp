// The actuator's firmware update, declared with the device class.

#include "devices/actuator.h"
#include "devices/actuator_impl.h"
#include "maintenance/firmware_update.h"

ret_status_t Actuator::flash(const std::string& path, bool skipEntry) {
  return firmware_update::run(firmware_update::flashTargetOf(*this), path, skipEntry);
}
