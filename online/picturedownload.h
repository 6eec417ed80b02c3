#pragma once
#include <QByteArray>

#include <atomic>
#include <string>

// Fetches a picture address handed out by a server into memory: https only (also after a
// redirect, which is never followed to another scheme), the same trust as every other
// request, and at most maxBytes, so a hostile address can neither fill memory nor reach
// a plain-http listener.
namespace Online {

struct PictureDownload
{
    QByteArray bytes;   // what arrived (cut at the cap)
    int curlCode = 0;   // 0 only for a complete transfer within the cap
    int status = 0;     // HTTP status of the answer
    bool complete() const { return curlCode == 0 && status >= 200 && status < 300; }
};

constexpr qint64 kPictureDownloadCap = 50LL * 1024 * 1024;

// connectSeconds and totalSeconds bound the transfer; a set cancel flag ends it early.
PictureDownload downloadPicture(const std::string &url, int connectSeconds, int totalSeconds,
                                qint64 maxBytes = kPictureDownloadCap,
                                const std::atomic<bool> *cancel = nullptr);

} // namespace Online
