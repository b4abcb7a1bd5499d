// The fixture of the selection tables: every case starts with empty option lists and leaves
// none of their storage behind, and no allocation fault stays armed after it.
#pragma once

#include "nuko/run/state.h"
#include "platform/testhooks.h"

#include <gtest/gtest.h>

class SelectLists : public ::testing::Test {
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
