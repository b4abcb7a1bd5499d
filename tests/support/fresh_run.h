// The fixture of in-process tests of one run's records: every case starts from the start
// values with empty option lists, and leaves none of their storage behind and no allocation
// fault armed after it.
#pragma once

#include "nuko/core/state.h"
#include "platform/testhooks.h"

#include <gtest/gtest.h>

namespace support {

class FreshRun : public ::testing::Test {
protected:
    void SetUp() override {
        nuko::releaseOptionLists();
        nuko::setStartValues(1);
    }
    void TearDown() override {
        LxTestFailAllocation(0);
        nuko::releaseOptionLists();
    }
};

}  // namespace support
