#pragma once

#include <QString>

// What an operation that changes data hands back to the screen.
struct OpResult
{
    bool ok = false;
    QString message;
};
