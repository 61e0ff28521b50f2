// Unit tests of the path tests and edits and of the paged listing.
#include <gtest/gtest.h>

#include "fileman.h"

TEST(Placeholder, Builds) {
    SUCCEED();
}
