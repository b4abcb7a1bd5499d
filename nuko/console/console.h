// The dialogue with the person at the console: single keys, prompts, the start confirmation,
// the abort key, and the path error line. Output is flushed before every key is awaited.
#pragma once

#include <initializer_list>
#include <string_view>

namespace nuko {

enum class PromptAnswer : short { No = 0, Yes = 1, Abort = 2, All = 3 };

inline constexpr int kNoKey = -1;

// One key: 1..255; 0 = the first code of an extended key (the next call returns the second);
// kNoKey = no key (polling, or a failed read).
int readKey(bool wait);

// Y/y or N/n; No when input has ended. Ctrl+C answers onCtrlC: No at the start question, Yes
// at the abort question.
bool askYesNo(bool onCtrlC = false);
PromptAnswer askFourWay();  // Y N L A in either case; Abort for Ctrl+C and when input has ended
PromptAnswer askDeleteFile(const char* fullName);
PromptAnswer askRemoveDir(const char* fullName);

// True when a key was pressed and the user confirmed the abort question. Costs almost nothing
// when no key is waiting.
bool checkAbortKey();
// The main thread's look at the keyboard while it waits for the walk's other threads: a key
// brings up the abort question, as at checkAbortKey.
void lookAtKeyboardWhileWaiting();

// Lists the name arguments and asks the start question; true = start.
bool confirmStart(char** argv);

// Ctrl+C typed at a question or to bring up the abort question that was then confirmed: the
// run ends as the answer says, and then as an interrupted command does (status 130).
void noteCtrlC();
bool interruptedByCtrlC();

// Waits for one key press and throws it away (an extended key counts as one press). False
// when the key was Ctrl+C, or a signal asked for a stop: the reader wants out.
bool waitForKey();

// The status line of a run on a terminal. While a StatusLine lives, a run that has worked for
// about a second shows one line, drawn in place a few times a second: the files and
// directories done so far (as the summary counts them) and the directory in hand, or the
// overwrite in hand with its pass and percentage; names in it shown with "?" for every byte
// that would steer the terminal. It is taken off the screen before any other line is written
// and at the end. Into a pipe or a file nothing of it is written, and nothing is done.
class StatusLine {
public:
    StatusLine();
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;
};

// What the walk's threads tell the status line. Each costs one relaxed load unless the line
// is drawn and wants what they know; no system call.
void noteDirectory(const char* fullPath);  // the directory in hand, with its closing backslash
// The overwrite in hand: the file, the pass (1 to passes) and the bytes of it written.
void noteOverwrite(const char* fullPath, int pass, int passes, unsigned long long done, unsigned long long length);
void endOverwrite();  // this thread's overwrite has ended, however it ended

// Takes the status line off the screen until it is next drawn; nothing when none is shown.
void eraseStatusLine();

// "message", the texts joined, a line feed; every text printed literally.
void printPathError(std::string_view message, std::initializer_list<std::string_view> texts);

// A path error line whose name comes byte by byte (a list line of any length): the message
// at once, the name as it comes, in bounded memory, shown on a terminal as printPathError
// shows it, and the line feed at end().
class PathErrorStream {
public:
    explicit PathErrorStream(std::string_view message);
    void add(char c);
    void end();

private:
    void flush();
    // A piece is written only where no UTF-8 sequence is split, so that a terminal shows
    // each character as a whole name would.
    static constexpr int kPiece = 256;
    char piece_[kPiece + 4];
    int filled_ = 0;
};

}  // namespace nuko
