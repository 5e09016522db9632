#include "OdbcDriver.h"

namespace MyobDriver {

std::unique_ptr<DriverConnection> OpenOdbc(const QString&)
{
    throw Ado::EOleException(0, "[unixODBC][Driver Manager]Data source name not found and no default driver specified", "IM002");
}

} // namespace MyobDriver
