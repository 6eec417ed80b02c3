#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// Small synchronous HTTPS client on libcurl's easy interface. Every call has its own
// handle, tries again until the server answers HTTP 200 (50 ms pause after each failed
// try) and hands back the last status and answer. Certificate and host name are always
// verified. The result is a libcurl code that is 0 whenever a handle could be made: judge
// a request by its status or its answer, never by the result. A header line holding CR
// or LF is refused: nothing is sent, the status is 0 and the result
// CURLE_BAD_FUNCTION_ARGUMENT.
//
// A try succeeds only when its 200 answer arrived whole. A 200 whose transfer did not
// complete (cut, timed out or stopped mid-body, any transfer error) is handed back empty
// with status 0 and ends the request: the service has already acted on it, so it is not
// asked again.
//
// An answer is kept in memory only up to kAnswerLimit bytes: a longer one (announced or
// streamed) ends its transfer and is handed back empty with status 0; after a 200 it is
// a cut answer as above.
class HttpClient
{
public:
    // Far above any real answer (a record list, a vision answer, an update's file list).
    static constexpr std::size_t kAnswerLimit = 16 * 1024 * 1024;

    bool verbose = false; // print libcurl's trace (secrets masked) on standard output
    // When set, a set flag ends a running transfer at once and leaves no further tries:
    // status 0, empty answer. Null (the default) lets every request run its course.
    const std::atomic<bool> *stopFlag = nullptr;

    // Four tries; the time-out covers connecting and the whole transfer.
    int postWithTimeout(const std::string &url, const std::string &body, int &status, std::string &answer,
                        const std::vector<std::string> &headers, int timeoutSeconds);
    // caFile may be null; retryCount + 1 tries (a negative count counts as 0).
    int post(const std::string &url, const std::string &body, int &status, std::string &answer,
             const std::vector<std::string> &headers, const char *caFile, int timeoutSeconds, int retryCount);
    int get(const std::string &url, int &status, std::string &answer, const std::vector<std::string> &headers,
            const char *caFile, int timeoutSeconds, int retryCount);
    int getNoHeaders(const std::string &url, int &status, std::string &answer, const char *caFile,
                     int timeoutSeconds, int retryCount);
    int del(const std::string &url, int &status, std::string &answer, const std::vector<std::string> &headers,
            const char *caFile, int timeoutSeconds, int retryCount);
    // One multipart part named "file" per path, in order, read while the request is sent.
    int uploadFiles(const std::string &url, const std::vector<std::string> &paths, int &status,
                    std::string &answer, const std::vector<std::string> &headers, const char *caFile,
                    int timeoutSeconds, int retryCount);
};

// Stores the body of one GET (any status, no redirection followed) in the file at path
// (UTF-8). 0 when the transfer completed and the file was written whole; otherwise a
// libcurl code (CURLE_WRITE_ERROR when the file could not be created or written). A
// partly written file is left for the caller.
int downloadToFile(const std::string &url, const std::string &path);
// The same, also handing back the HTTP status of the answer (0 when none came).
int downloadToFile(const std::string &url, const std::string &path, int &status);
