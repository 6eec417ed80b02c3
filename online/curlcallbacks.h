#pragma once
#include <cstddef>
#include <curl/curl.h>
#include <string>

// libcurl callbacks of the HTTP client.

// Write callback of the requests: appends to the std::string at answer. Null data or a
// null answer gives -1, which ends the transfer with a write error.
size_t appendToString(void *data, size_t size, size_t count, void *answer);
// Where a request's answer goes: appended to answer until limit bytes; more sets
// overflowed and ends the transfer with a write error.
struct AnswerSink
{
    std::string *answer = nullptr;
    size_t limit = 0;
    bool overflowed = false;
};
// Write callback of the requests: appends to the AnswerSink at sink within its limit.
size_t appendWithinLimit(void *data, size_t size, size_t count, void *sink);
// Write callback of downloadToFile: fwrite into the FILE at file.
size_t writeToFile(void *data, size_t size, size_t count, void *file);
// Debug callback when verbose: headers and data in and out, secrets masked.
int curlDebugPrint(CURL *handle, curl_infotype type, char *data, size_t size, void *user);
