#pragma once
#include "filebytes.h"
#include <QByteArray>
#include <QString>

// Collects the debug lines of the varotesk categories while it lives (other messages
// still reach the previous handler).
class DebugLines
{
public:
    DebugLines();
    ~DebugLines();
    QString all() const;
};
