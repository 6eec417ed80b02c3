/*
 * Runs HTTPS requests on libcurl easy handles and blocks the calling thread until each is done.
 * The HttpClient methods differ in the Request they fill; perform() turns it into options on a
 * fresh handle, runs the tries and decides what of status and answer is handed back.
 * downloadToFile() stands apart: one try, written straight to a file, with no stop flag and no
 * size limit. Both ways share initCurlOnce() and setTrust(), so the same certificate and
 * https-only rules hold for them.
 */
#include "httpclient.h"

#include "curlcallbacks.h"
#include "extratrust.h"
#include "logcategories.h"


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Counts the tries after the first one, so 3 makes four.
constexpr int kPostWithTimeoutRetries = 3;
constexpr auto kPauseAfterFailedTry = std::chrono::milliseconds(50);
// Bounds connecting and the whole download alike: a slow link has five minutes in all.
constexpr long kDownloadTimeoutSeconds = 300;
// A complete header line, name included, since it goes out through CURLOPT_HTTPHEADER.
const char kDownloadUserAgent[] = "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko";

enum class Method { Post, Get, Delete, Upload };

// What perform() needs to know of one request. The pointers are borrowed from the caller's
// arguments, which outlive the blocking call. perform() dereferences body for Post and paths for
// Upload without a check, so those methods must set them.
struct Request
{
    Method method = Method::Get;
    const std::string *body = nullptr;
    const std::vector<std::string> *paths = nullptr;
    const std::vector<std::string> *headers = nullptr;
    const char *caFile = nullptr;
    int timeoutSeconds = 0;
    int retryCount = 0;
};

// curl_global_init is not thread-safe; run it once before the first handle.
void initCurlOnce()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the set-up is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Both the certificate and the host name are checked, always; the caller's CA file, else
// the extra CA of the build, is trusted besides the system's store.
void setTrust(CURL *curl, const char *caFile, std::string &extraCa)
{
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host asked for.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Tokens and keys travel in every request: never over plain HTTP.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // The caller's file settles the choice: the extra CA is then not looked up.
    if (caFile) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);
        return;
    }
    extraCa = Online::extraCaFile();
    if (!extraCa.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, extraCa.c_str());
}

curl_slist *headerList(const std::vector<std::string> &lines)
{
    curl_slist *list = nullptr;
    for (const std::string &line : lines) {
        // A failed append returns null and leaves the old list as it was. Assigning that null to
        // list would lose the head, and nothing could free the lines any more.
        curl_slist *grown = curl_slist_append(list, line.c_str());
        if (!grown)
            break;
        list = grown;
    }
    return list;
}

// A value holding CR or LF (a token from a server, a registry value) would go out as a
// line of its own: a header the caller never wrote.
bool holdsLineBreak(const std::vector<std::string> *lines)
{
    if (!lines)
        return false;
    return std::any_of(lines->begin(), lines->end(),
                       [](const std::string &line) { return line.find_first_of("\r\n") != std::string::npos; });
}

// libcurl asks about once a second, also while nothing arrives: a set flag ends the
// transfer within that time.
int abortWhenStopped(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Any value but 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0;
}

// Runs the tries on one handle, so the options are set once and hold for each of them. After the
// loop the result is that of the last curl_easy_getinfo, not of the transfer: a refused connection
// gives 0 with status 0.
int perform(const std::string &url, int &status, std::string &answer, const Request &request, bool verbose,
            const std::atomic<bool> *stopFlag, const char *name)
{
    // Checked before anything is allocated, so this return has nothing to free.
    if (holdsLineBreak(request.headers)) {
        // Named only: the line may carry a token.
        qCWarning(lcOnline) << name << "refused: a header line holds a line break";
        status = 0;
        return CURLE_BAD_FUNCTION_ARGUMENT;
    }
    initCurlOnce();
    CURL *curl = curl_easy_init();
    if (!curl)
        return CURLE_FAILED_INIT;

    if (verbose) {
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, curlDebugPrint);
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());

    curl_slist *headers = request.headers ? headerList(*request.headers) : nullptr;
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    curl_mime *form = nullptr;
    switch (request.method) {
    case Method::Post:
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so the body must stay unchanged through all tries. No
        // length is set: the body ends at its first zero byte.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->c_str());
        break;
    case Method::Get:
        break;
    case Method::Delete:
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    case Method::Upload:
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        form = curl_mime_init(curl);
        for (const std::string &path : *request.paths) {
            curl_mimepart *part = curl_mime_addpart(form);
            curl_mime_name(part, "file");
            // This also sends the last component of the path as the part's file name.
            curl_mime_filedata(part, path.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
        break;
    }

    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    // The handle gets the address of sink, which therefore has to live until the last try is over.
    AnswerSink sink{&answer, HttpClient::kAnswerLimit, false};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendWithinLimit);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // An announced length over the limit is refused before any byte is kept.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(HttpClient::kAnswerLimit));
    // NOPROGRESS is on by default and would keep the callback from being called, so it has to be
    // switched off as well.
    if (stopFlag) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenStopped);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, stopFlag);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The limits count anew for each try: 10 seconds and four failing tries can take 40 seconds
    // plus the pauses. A time-out of 0 sets no limit on the whole transfer.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
    std::string extraCa;
    setTrust(curl, request.caFile, extraCa);

    // The name is more than a label for the log: this one value switches on two extra debug lines.
    const bool isPostWithTimeout = name && std::string(name) == "postWithTimeout";
    const int tries = std::max(0, request.retryCount) + 1;
    CURLcode statusResult = CURLE_OK;
    bool overLimit = false;
    bool cut = false;
    // Ends early on a whole 200, on a 200 that was cut and on a stop; whatever else happens leads
    // to the next try. Answers of 500, 500 and 200 make three tries, even if more were allowed.
    for (int attempt = 0; attempt < tries; ++attempt) {
        // Catches a flag set before the first try or during the pause, when no progress callback
        // is running.
        if (stopFlag && stopFlag->load()) {
            status = 0;
            answer.clear();
            break;
        }
        // A mark left by an earlier try would make a good answer look too long.
        sink.overflowed = false;
        const CURLcode transfer = curl_easy_perform(curl);
        if (isPostWithTimeout)
            qCDebug(lcOnline) << "----res" << static_cast<int>(transfer);
        // Stays 0 when no response came, as after a failed connect.
        long code = 0;
        statusResult = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        status = static_cast<int>(code);
        const bool answered200 = statusResult == CURLE_OK && code == 200;
        // The sink notices a body that grows past the limit, libcurl an announced length above it.
        const bool overThisTry = sink.overflowed || transfer == CURLE_FILESIZE_EXCEEDED;
        if (answered200 && transfer == CURLE_OK && !overThisTry)
            break;
        const bool stopped = stopFlag && stopFlag->load();
        // Gathered over all tries, but only for the log line after the loop; the decisions below
        // use overThisTry.
        overLimit = overLimit || overThisTry;
        // Part of an answer is no answer: nothing of it is handed back.
        if (answered200 || overThisTry || stopped) {
            status = 0;
            answer.clear();
        }
        // After a 200 the service has acted (a paid generation, a saved record): asking
        // again would make it act twice, so a 200 that did not arrive whole ends the
        // request like one that did.
        if (answered200 || stopped) {
            // Only chooses the log text: an answer over the limit has a line of its own, and a
            // stop is not reported as a cut.
            cut = answered200 && !overThisTry && !stopped;
            break;
        }
        // The next try would append to what this one left. After the last try the text stays, so
        // the caller can read the body of a final 404 or 500.
        if (attempt + 1 < tries)
            answer.clear();
        std::this_thread::sleep_for(kPauseAfterFailedTry);
    }
    if (overLimit)
        qCDebug(lcOnline) << name << "answer over" << HttpClient::kAnswerLimit << "bytes: dropped";
    else if (cut)
        qCDebug(lcOnline) << name << "a 200 cut short: dropped, not asked again";

    if (isPostWithTimeout)
        qCDebug(lcOnline) << "----" << answer.size();
    if (request.method == Method::Upload && statusResult == CURLE_OK)
        qCDebug(lcOnline).nospace() << "1111111HTTP Code: " << status << ", Response size: " << answer.size();

    // Freed only now, because each try reads the headers and the form again. Both functions accept
    // null, for requests without either.
    curl_slist_free_all(headers);
    curl_mime_free(form);
    curl_easy_cleanup(curl);
    return statusResult;
}

} // namespace

int HttpClient::postWithTimeout(const std::string &url, const std::string &body, int &status, std::string &answer,
                                const std::vector<std::string> &headers, int timeoutSeconds)
{
    // With no CA file of the caller, setTrust() turns to the extra CA.
    const Request request{Method::Post, &body, nullptr, &headers, nullptr, timeoutSeconds, kPostWithTimeoutRetries};
    return perform(url, status, answer, request, verbose, stopFlag, "postWithTimeout");
}

int HttpClient::post(const std::string &url, const std::string &body, int &status, std::string &answer,
                     const std::vector<std::string> &headers, const char *caFile, int timeoutSeconds,
                     int retryCount)
{
    const Request request{Method::Post, &body, nullptr, &headers, caFile, timeoutSeconds, retryCount};
    return perform(url, status, answer, request, verbose, stopFlag, "post");
}

int HttpClient::get(const std::string &url, int &status, std::string &answer,
                    const std::vector<std::string> &headers, const char *caFile, int timeoutSeconds,
                    int retryCount)
{
    const Request request{Method::Get, nullptr, nullptr, &headers, caFile, timeoutSeconds, retryCount};
    return perform(url, status, answer, request, verbose, stopFlag, "get");
}

int HttpClient::getNoHeaders(const std::string &url, int &status, std::string &answer, const char *caFile,
                             int timeoutSeconds, int retryCount)
{
    // The empty list is a temporary that lives until get() returns, long enough for the pointer in
    // its Request.
    return get(url, status, answer, {}, caFile, timeoutSeconds, retryCount);
}

int HttpClient::del(const std::string &url, int &status, std::string &answer,
                    const std::vector<std::string> &headers, const char *caFile, int timeoutSeconds,
                    int retryCount)
{
    const Request request{Method::Delete, nullptr, nullptr, &headers, caFile, timeoutSeconds, retryCount};
    return perform(url, status, answer, request, verbose, stopFlag, "del");
}

int HttpClient::uploadFiles(const std::string &url, const std::vector<std::string> &paths, int &status,
                            std::string &answer, const std::vector<std::string> &headers, const char *caFile,
                            int timeoutSeconds, int retryCount)
{
    const Request request{Method::Upload, nullptr, &paths, &headers, caFile, timeoutSeconds, retryCount};
    return perform(url, status, answer, request, verbose, stopFlag, "uploadFiles");
}

// Without the status a stored 404 page looks like success, since its transfer also gives 0.
int downloadToFile(const std::string &url, const std::string &path)
{
    int status = 0;
    return downloadToFile(url, path, status);
}

// The file is created or emptied before anything is sent: a request that then fails has already
// cost the older content at path.
int downloadToFile(const std::string &url, const std::string &path, int &status)
{
    status = 0;
    // Paths are UTF-8 on Linux; fopen takes them as they are.
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return CURLE_WRITE_ERROR;

    initCurlOnce();
    CURL *curl = curl_easy_init();
    if (!curl) {
        fclose(file);
        return CURLE_FAILED_INIT;
    }

    curl_slist *headers = curl_slist_append(nullptr, kDownloadUserAgent);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    std::string extraCa;
    setTrust(curl, nullptr, extraCa);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    // A short count from fwrite, as on a full disk, ends the transfer with CURLE_WRITE_ERROR.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kDownloadTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kDownloadTimeoutSeconds);

    int result = curl_easy_perform(curl);
    long code = 0;
    // Asked for after a failed transfer too: one that broke off mid-body still hands back its
    // status.
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK)
        status = static_cast<int>(code);

    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // fwrite only buffers: a full disk shows at the flush or the close, and the file is
    // then not whole, so the download has not succeeded.
    const bool flushed = fflush(file) == 0;
    // Kept apart from the flush so that the file is closed even when flushing failed.
    const bool closed = fclose(file) == 0;
    // An error of the transfer itself comes first; the file's error replaces only a success.
    if (result == CURLE_OK && !(flushed && closed))
        result = CURLE_WRITE_ERROR;
    return result;
}
