#pragma once
// Any other ODBC data source, through unixODBC.
#include "DriverConnection.h"
#include <memory>

namespace MyobDriver {

// Connects with SQLDriverConnect (no prompt) using the connection string as given; raises
// Ado::EOleException with the driver manager's diagnostics (connection strings masked).
std::unique_ptr<DriverConnection> OpenOdbc(const QString& connectionString);

} // namespace MyobDriver
