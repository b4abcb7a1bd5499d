// What the date and size tests share: whether a CompareOp holds for an ordering.
#pragma once

namespace nuko {

// The file's value on the left: order is -1 (less), 0 (equal) or 1 (greater).
bool relationHolds(const char* op, int order);

}  // namespace nuko
