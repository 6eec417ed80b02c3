#pragma once
#include <QString>

// A stable, SID-shaped identity of this machine ("S-1-5-21-a-b-c"), derived from the
// machine id with a fixed product salt so the raw id never leaves the machine.
namespace Platform {
// Empty when the machine has no readable, non-empty machine id.
QString machineAccountSid();
// Tests point this at a file of their own; an empty path restores /etc/machine-id.
void setMachineIdPath(const QString &path);
}
