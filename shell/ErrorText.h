#pragma once
// The text of an exception for the user and the debug log.
#include <QString>
#include <exception>

QString ErrorText(const std::exception& e);
