// The drive's firmware update, declared with the device class.

#include "devices/driver.h"
#include "devices/driver_impl.h"
#include "maintenance/firmware_update.h"

ret_status_t Driver::flash(const std::string& path, bool skipEntry) {
  return firmware_update::run(firmware_update::flashTargetOf(*this), path, skipEntry);
}
