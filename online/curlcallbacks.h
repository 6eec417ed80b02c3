#pragma once
#include <cstddef>
#include <curl/curl.h>

// libcurl callbacks of the HTTP client.

// Write callback of the requests: appends to the std::string at answer. Null data or a
// null answer gives -1, which ends the transfer with a write error.
size_t appendToString(void *data, size_t size, size_t count, void *answer);
// Write callback of downloadToFile: fwrite into the FILE at file.
size_t writeToFile(void *data, size_t size, size_t count, void *file);
// Debug callback when verbose: headers and data in and out, secrets masked.
int curlDebugPrint(CURL *handle, curl_infotype type, char *data, size_t size, void *user);
