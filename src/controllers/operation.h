#pragma once

#include "config.h"

#include <QString>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

// Every controller operation catches its own errors: the body runs, and any
// error becomes a log line and the operation's failure value.
template <typename Body, typename OnError>
auto run_operation(Body&& body, OnError&& on_error) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception& e) {
        return on_error(QString::fromUtf8(e.what()));
    }
}

// Amounts that are not numbers (NaN, infinity) must never reach the store.
inline double require_number(double value, const char* what)
{
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string(what) + " is not a number");
    return value;
}
