// Placeholders until the selection tests land; removed as each is written.
#include "nuko/select/select.h"
namespace nuko {
// Fixed answers that ignore their input and store nothing: option values are refused, and the
// tests give the result that leaves a file unselected.
const char* takeCompareOp(const char*&) { return "LT"; }
ParseCode addDateCondition(const char*) { return InvalidValue; }
short parseDateText(const char*, FDATE&, FTIME&) { return -1; }
int compareStamp(FDATE, FTIME, FDATE, FTIME) { return 0; }
bool matchDates(FDATE, FTIME) { return false; }
ParseCode addSizeCondition(const char*) { return InvalidValue; }
bool matchSizes(ULONGLONG) { return false; }
ParseCode addSearchString(const char*) { return InvalidValue; }
// Sets found even on failure, so a caller never reads it unset.
Result containsAllStrings(const char*, short& found) { found = 0; return Failed; }
short searchFile(HFILE, const char*, int) { return -3; }
ParseCode addExcludePattern(const char*) { return InvalidValue; }
// True keeps the file here, whereas in the match tests false does.
bool isExcluded(const char*) { return true; }
}  // namespace nuko
