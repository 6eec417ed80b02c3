/*
 * Takes in what libcurl delivers, into a string or a file, and prints its debug trace. A write
 * callback answers with the amount it handled; any other number than the one offered makes libcurl
 * end the transfer, and that is how a refusal is signalled here.
 */
#include "curlcallbacks.h"

#include "tracemask.h"

#include <cstdio>
#include <string>

size_t appendToString(void *data, size_t size, size_t count, void *answer)
{
    if (!data || !answer)
        return static_cast<size_t>(-1);
    static_cast<std::string *>(answer)->append(static_cast<const char *>(data), size * count);
    // libcurl passes size as 1, so count is the number of bytes.
    return count;
}

size_t appendWithinLimit(void *data, size_t size, size_t count, void *sink)
{
    auto *target = static_cast<AnswerSink *>(sink);
    if (!target)
        return static_cast<size_t>(-1);
    // Tested before appending: with a limit of 10 and 8 bytes held, 2 more fit, while a block of 3
    // is refused whole.
    if (target->answer && target->answer->size() + size * count > target->limit) {
        target->overflowed = true;
        return 0; // less than offered: libcurl ends the transfer
    }
    return appendToString(data, size, count, target->answer);
}

size_t writeToFile(void *data, size_t size, size_t count, void *file)
{
    return fwrite(data, size, count, static_cast<FILE *>(file));
}

int curlDebugPrint(CURL *, curl_infotype type, char *data, size_t size, void *)
{
    const char *tag = nullptr;
    switch (type) {
    case CURLINFO_HEADER_IN: tag = "[HEADER_IN]"; break;
    case CURLINFO_HEADER_OUT: tag = "[HEADER_OUT]"; break;
    case CURLINFO_DATA_IN: tag = "[DATA_IN]"; break;
    case CURLINFO_DATA_OUT: tag = "[DATA_OUT]"; break;
    default: return 0; // libcurl's own text and TLS data
    }
    // Tokens and keys travel in these blocks; the trace shows them masked.
    const std::string text = maskSecrets(std::string(data, size));
    printf("%s%s\n", tag, text.c_str());
    fflush(stdout);
    return 0;
}
