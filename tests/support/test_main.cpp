// main() of every GoogleTest program: the tests run in a private folder.
#include <gtest/gtest.h>

#include "tests/support/scratch.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const test_support::PrivateRun run;
  return RUN_ALL_TESTS();
}
