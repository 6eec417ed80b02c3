// A stand-in for a program of the program folder (Varotesk, a started tool, an old
// updater). It appends "<its executable> [arg]..." to $VAROTESK_FAKE_LOG, then ends, or
// with the first argument "linger" stays up to 60 s so a test can end it.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (const char *logPath = std::getenv("VAROTESK_FAKE_LOG")) {
        char self[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length > 0)
            self[length] = '\0';
        if (FILE *log = std::fopen(logPath, "a")) {
            std::fprintf(log, "%s", self);
            for (int i = 1; i < argc; ++i)
                std::fprintf(log, " [%s]", argv[i]);
            std::fprintf(log, "\n");
            std::fclose(log);
        }
    }
    if (argc > 1 && std::strcmp(argv[1], "linger") == 0) {
        for (int i = 0; i < 600; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
