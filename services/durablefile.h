#pragma once
#include <QFileDevice>
#include <QString>

// Writes the file whole and on the disk before it takes the place of an older one; on any
// failure nothing of it is left and an older file stays as it was.
bool writeDurably(const QString &path, const char *data, qint64 size,
                  QFileDevice::Permissions permissions = QFileDevice::Permissions());
