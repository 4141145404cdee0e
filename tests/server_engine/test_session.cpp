/*
 * Checks that the session header compiles and links into a test.
 */
#include "server/engine/Session.h"

#include <gtest/gtest.h>

TEST(SessionSkeleton, Builds) { SUCCEED(); }
