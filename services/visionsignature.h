#pragma once
#include <QString>

#include <httplib.h>

// Checks the HMAC-SHA256 request signature of a vision request against the stand-in's
// key pair, the way the cloud service does. Empty when it holds, else the reason.
QString checkVisionSignature(const httplib::Request &req, const QString &accessKeyId, const QString &secret);
