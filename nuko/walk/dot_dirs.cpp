// collapseDotDirs: the "\..\" and "\.\" steps of a path taken out, so that a directory can be
// compared with the current directory however it was written.
#include "nuko/walk/walk.h"

#include <cstring>

namespace nuko {

namespace {

// Removes text [from, to) of a zero-terminated path.
void cut(char* from, char* to) { std::memmove(from, to, std::strlen(to) + 1); }

// Each "\..\" takes the component before it with it; false when there is none to take.
bool collapseParentSteps(char* path) {
    std::size_t searchFrom = 0;
    for (char* step = std::strstr(path, "\\..\\"); step != nullptr;
         step = std::strstr(path + searchFrom, "\\..\\")) {
        const std::size_t at = std::size_t(step - path);
        if (at == 0 || (at == 2 && path[1] == ':')) return false;
        std::size_t before = at;
        while (before > 0 && path[before - 1] != '\\') --before;
        if (before == 0) return false;
        cut(path + before, step + 4);
        searchFrom = before - 1;
    }
    return true;
}

void collapseCurrentSteps(char* path) {
    for (char* step = std::strstr(path, "\\.\\"); step != nullptr; step = std::strstr(step, "\\.\\"))
        cut(step + 1, step + 3);
}

}  // namespace

bool collapseDotDirs(char* path) {
    if (!collapseParentSteps(path)) return false;
    collapseCurrentSteps(path);
    return true;
}

}  // namespace nuko
