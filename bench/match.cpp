// Wildcard matching alone, without the file system: 100,000 names against a few masks, the
// processor time of each pass printed in milliseconds (processor time, so that other work on
// the machine counts less). Built and run by bench/match.sh.
// wildcard.h is found in the tree being measured (bench/match.sh says where).
#include "wildcard.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const bool unicode = argc > 1 && std::string(argv[1]) == "unicode";
    std::vector<std::string> names;
    char name[64];
    for (int i = 0; i < 100000; ++i) {
        if (unicode) {
            std::snprintf(name, sizeof name, "\xC3\x84rger-%05d-\xCE\xA9\xD0\x96.dat", i);
        } else {
            std::snprintf(name, sizeof name, "%s%05d.%s", i % 3 ? "file" : "Report_", i, i % 7 ? "dat" : "txt");
        }
        names.emplace_back(name);
    }
    const char* const masks[] = {"*.TMP", "*.DAT", "FILE?????.DAT", "*R*T*", "report_01234.txt"};
    long matched = 0;
    for (int pass = 0; pass < 15; ++pass) {
        timespec start{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        for (const char* mask : masks) {
            for (const std::string& n : names) matched += lx::matchesWildcard(mask, n) ? 1 : 0;
        }
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        std::printf("%.3f\n", double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6);
    }
    std::fprintf(stderr, "%ld matches\n", matched);
    return 0;
}
