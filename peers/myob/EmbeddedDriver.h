#pragma once
// The MYOB ODBC driver of this edition: in process, over an SQLite company file.
#include "ConnectionString.h"
#include "DriverConnection.h"
#include <memory>

namespace MyobDriver {

// Opens the company file named by DATABASE; raises Ado::EOleException (20001, 20002 while
// another connection has the file open, 20003, 20004, 20011) when it cannot.
std::unique_ptr<DriverConnection> OpenEmbedded(const ConnectionString& cs);

// The result of "GetProductID()".
QString EmbeddedProductName();

} // namespace MyobDriver
