/*
 * Passes the exception to ExceptionText and returns its text unchanged.
 */
#include "ErrorText.h"
#include "Errors.h"

QString ErrorText(const std::exception& e)
{
    return ExceptionText(e);
}
