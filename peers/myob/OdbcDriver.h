#pragma once
// Any other ODBC data source, through unixODBC.
#include "ConnectionString.h"
#include "DriverConnection.h"
#include <memory>

namespace MyobDriver {

// Connects with SQLDriverConnect (no prompt); raises Ado::EOleException with the driver
// manager's diagnostics (secrets masked). A Driver that is neither a library file nor a name
// unixODBC knows fails with "Data source name not found and no default driver specified".
std::unique_ptr<DriverConnection> OpenOdbc(const ConnectionString& connectionString);

} // namespace MyobDriver
