#pragma once
#include <QDateTime>
#include <QString>

#include <httplib.h>

// Checks a vision request the way the cloud service does: X-Date in yyyyMMddTHHmmssZ form
// and within 15 minutes of now, the credential's day equal to X-Date's, a properly
// form-encoded body, and the HMAC-SHA256 signature under the stand-in's key pair.
// Empty when all hold, else the reason.
QString checkVisionSignature(const httplib::Request &req, const QString &accessKeyId, const QString &secret,
                             const QDateTime &now);

// Whether body is key=value pairs joined by "&", every byte outside A-Z, a-z, 0-9 and
// "-._~" percent-encoded.
bool isStrictlyFormEncoded(const std::string &body);
