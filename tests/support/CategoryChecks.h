// Checks shared by the store tests of both ".dat" families.
#pragma once

#include <gtest/gtest.h>

#include "PalmCategory.h"

// The reloaded table of a store written with {index 3, ID 1} followed by {index 2, no ID}:
// the later category keeps its ID and the earlier one gets a new ID above it.
inline void ExpectAssignedIDAboveEveryID(const PmCategoryMgr* table) {
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->ByIndex(3), nullptr);
    ASSERT_NE(table->ByIndex(2), nullptr);
    EXPECT_EQ(table->ByIndex(3)->GetID(), 1);
    EXPECT_STREQ(table->ByIndex(2)->GetName(), "Earlier");
    EXPECT_EQ(table->ByIndex(2)->GetID(), 2);
}
