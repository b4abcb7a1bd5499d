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
#include <string>
#include <string_view>

namespace nuko {

namespace {

// The list now read, as the user named it: the text after "@", or the FILE of --files0-from.
const char* listName(char** argv) {
    const char* argument = argv[runControl.nextArgIndex];
    return argumentRole(argv, runControl.nextArgIndex) == ArgumentRole::NulList ? nulListFile(argument) : argument + 1;
}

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

// A name of a --files0-from list, as find printed it: kept as it is, a Linux path, for target
// resolution to take apart (only its slashes separate).
bool takeLiteralName(const ListLine& line, char* nameBuffer) {
    if (line.refused || line.length == 0) return false;  // over-long (named), or two NULs in a row
    return takeName(line.text, std::size_t(line.length), nameBuffer);
}

// The list is done with: closed, and the argument after it comes next.
void leaveList() {
    closeInputList();
    ++runControl.nextArgIndex;
}

// Reads the open list up to its next name. False at its end, on a read error or at a NUL byte
// in an @ list; the list is then closed and the argument after it comes next.
bool readFromList(char** argv, char* nameBuffer, NameForm& form) {
    ListLine line;
    const ListKind kind = kindOf(*runControl.inputList);
    for (;;) {
        const LineRead read = kind == ListKind::Lines ? readListLine(*runControl.inputList, line)
                                                      : readNulName(*runControl.inputList, line);
        if (read == LineRead::Line) {
            form = kind == ListKind::Lines ? NameForm::Mask : NameForm::Literal;
            if (kind == ListKind::Lines ? takeListLine(line, nameBuffer) : takeLiteralName(line, nameBuffer))
                return true;
            continue;
        }
        if (read == LineRead::ReadError) printWithName(kCannotReadList, listName(argv));
        if (read == LineRead::HoldsNul) printWithName(kListHoldsNul, listName(argv));
        leaveList();
        return false;
    }
}

// Opens the list of the current argument. One that cannot be opened, or an @ list that is a
// file holding a NUL byte, is said and passed over before any of its names is used.
void openList(char** argv, ListKind kind) {
    runControl.inputList = openListFile(listName(argv), kind);
    if (runControl.inputList == nullptr) {
        printWithName(kCannotOpenList, listName(argv));
        ++runControl.nextArgIndex;
        return;
    }
    if (kind == ListKind::Lines && holdsNulAhead(*runControl.inputList)) {
        printWithName(kListHoldsNul, listName(argv));
        leaveList();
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

NameSource nextName(char** argv, char* nameBuffer, NameForm& form) {
    for (;;) {
        if (runControl.inputList != nullptr) {
            if (readFromList(argv, nameBuffer, form)) return NameSource::Name;
            continue;
        }
        if (runControl.nextArgIndex >= runControl.firstOptionIndex) return NameSource::End;
        const char* argument = argv[runControl.nextArgIndex];
        switch (argumentRole(argv, runControl.nextArgIndex)) {
        case ArgumentRole::LongOption: ++runControl.nextArgIndex; break;
        case ArgumentRole::Name:
            ++runControl.nextArgIndex;
            form = NameForm::Mask;
            if (takeName(argument, std::strlen(argument), nameBuffer)) return NameSource::Name;
            break;
        case ArgumentRole::AtList: openList(argv, ListKind::Lines); break;
        case ArgumentRole::NulList: openList(argv, ListKind::NulSeparated); break;
        }
    }
}

void keepKeysApartFromLists(char** argv) {
    for (short i = 1; i < runControl.firstOptionIndex; ++i) {
        const ArgumentRole role = argumentRole(argv, i);
        const char* list = role == ArgumentRole::AtList    ? argv[i] + 1
                           : role == ArgumentRole::NulList ? nulListFile(argv[i])
                                                           : nullptr;
        if (list != nullptr && LxIsStandardInputName(list)) {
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
