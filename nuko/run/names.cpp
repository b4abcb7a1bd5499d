// The source of names: the command-line names in order, and in place of each @ argument the
// lines of that list.
#include "nuko/run/names.h"

#include "nuko/console/console.h"
#include "nuko/core/ascii.h"
#include "nuko/core/paths.h"
#include "nuko/core/print.h"
#include "nuko/run/list_file.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace nuko {

namespace {

const char* listName(char** argv) { return argv[runControl.nextArgIndex] + 1; }

// A name that does not fit nameBuffer is refused whole, never cut into something else.
bool takeName(const char* name, std::size_t length, char* nameBuffer) {
    if (length > std::size_t(kPathMax)) {
        printPathError(kTooLong, {std::string_view(name, length)});
        return false;
    }
    std::memcpy(nameBuffer, name, length);
    nameBuffer[length] = '\0';
    return true;
}

// A list line is a name as the user would type it, so it gets the command line's treatment:
// with its slashes left alone, sub/a.txt would be searched as a mask in the current directory
// while the file found there is deleted under a name nobody gave.
bool takeListLine(ListLine& line, char* nameBuffer) {
    if (line.refused) return false;  // over-long, named whole as it was read
    trimTrailingBlanks(line.text);
    const std::size_t length = std::strlen(line.text);
    if (length == 0 || line.text[0] == ';') return false;
    for (std::size_t i = 0; i < length; ++i)
        if (line.text[i] == '/') line.text[i] = '\\';
    // A part too long is named by target resolution, as for every other name.
    return takeName(line.text, length, nameBuffer) && checkNameForm(nameBuffer) != NameCheck::Refused;
}

// Reads the open list up to its next name. False at its end or on a read error; the list is
// then closed and the argument after it comes next.
bool readFromList(char** argv, char* nameBuffer) {
    ListLine line;
    for (;;) {
        const LineRead read = readListLine(*runControl.inputList, line);
        if (read == LineRead::Line) {
            if (takeListLine(line, nameBuffer)) return true;
            continue;
        }
        if (read == LineRead::ReadError) printWithName(kCannotReadList, listName(argv));
        closeInputList();
        ++runControl.nextArgIndex;
        return false;
    }
}

}  // namespace

NameCheck checkNameForm(const char* name) {
    if (name[0] == '\\' && name[1] == '\\') {
        printWithName(kUncPath, name);
        return NameCheck::Refused;
    }
    char drive[3];
    char directory[kPartBuffer];
    char baseName[kPartBuffer];
    char extension[kPartBuffer];
    const USHORT parts = splitPath(name, drive, directory, baseName, extension);
    if (parts == kPartTooLong) return NameCheck::TooLong;
    // A drive alone names no file; from a list it would otherwise stand for every file in the
    // drive's current directory.
    if ((parts & (kPartDirectory | kPartBaseName | kPartExtension)) == 0) {
        printWithName(kNotValidFilename, name);
        return NameCheck::Refused;
    }
    return NameCheck::Usable;
}

NameSource nextName(char** argv, char* nameBuffer) {
    for (;;) {
        if (runControl.inputList != nullptr) {
            if (readFromList(argv, nameBuffer)) return NameSource::Name;
            continue;
        }
        if (runControl.nextArgIndex >= runControl.firstOptionIndex) return NameSource::End;
        const char* argument = argv[runControl.nextArgIndex];
        if (argument[0] != '@') {
            ++runControl.nextArgIndex;
            if (takeName(argument, std::strlen(argument), nameBuffer)) return NameSource::Name;
            continue;
        }
        runControl.inputList = openListFile(argument + 1);
        if (runControl.inputList == nullptr) {
            printWithName(kCannotOpenList, argument + 1);
            ++runControl.nextArgIndex;
        }
    }
}

void keepKeysApartFromLists(char** argv) {
    for (short i = 1; i < runControl.firstOptionIndex; ++i) {
        if (argv[i][0] == '@' && LxIsStandardInputName(argv[i] + 1)) {
            LxKeyboardFromTerminal();
            return;
        }
    }
}

void closeInputList() {
    closeListFile(runControl.inputList);
    runControl.inputList = nullptr;
}

void trimTrailingChar(char* text, char c) {
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == c) text[--length] = '\0';
}

void trimTrailingBlanks(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && isBlank(text[length - 1])) text[--length] = '\0';
}

void trimLeadingBlanks(char* text) {
    std::size_t skip = 0;
    while (isBlank(text[skip])) ++skip;
    if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

}  // namespace nuko
