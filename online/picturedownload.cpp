/*
 * Runs one blocking curl transfer per call, with the write and progress callbacks both working on
 * a single Sink on the caller's stack. Either callback can end the transfer early; the result then
 * carries curl's error code together with the bytes that had already arrived. Curl's process-wide
 * set-up goes through std::call_once, so calls from several threads do not repeat it.
 */
#include "picturedownload.h"

#include "extratrust.h"

#include <curl/curl.h>
#include <mutex>

namespace {

struct Sink
{
    QByteArray *bytes = nullptr;
    qint64 maxBytes = 0;
    const std::atomic<bool> *cancel = nullptr;
};

// A block that would pass the cap is dropped whole: with maxBytes 10, 8 bytes held and 4 arriving,
// 12 is over 10 and the 8 stay.
size_t appendCapped(void *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t length = size * count;
    if (qint64(sink->bytes->size()) + qint64(length) > sink->maxBytes)
        return 0; // more than the cap: ends the transfer with a write error
    sink->bytes->append(static_cast<const char *>(data), int(length));
    return length;
}

int abortWhenCancelled(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *sink = static_cast<const Sink *>(user);
    return (sink->cancel && sink->cancel->load()) ? 1 : 0;
}

} // namespace

namespace Online {

PictureDownload downloadPicture(const std::string &url, int connectSeconds, int totalSeconds, qint64 maxBytes,
                                const std::atomic<bool> *cancel)
{
    PictureDownload result;
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.curlCode = CURLE_FAILED_INIT;
        return result;
    }
    Sink sink{&result.bytes, maxBytes, cancel};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // With redirects off, a 3xx answer comes back as its own status, and complete() is then false.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string extraCa = extraCaFile();
    if (!extraCa.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, extraCa.c_str());
    // Refuses an announced length above the cap before the body is read; appendCapped covers
    // answers that announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendCapped);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    // Curl calls the progress function only while this is 0, so cancelling depends on it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // Keeps curl from using signals for its timeouts, which would not work with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(totalSeconds));

    result.curlCode = curl_easy_perform(curl);
    long status = 0;
    // Stays 0 when the transfer failed before an answer came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = int(status);
    curl_easy_cleanup(curl);
    return result;
}

} // namespace Online
