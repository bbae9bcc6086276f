// Every end-to-end test program enters its private network and /tmp before
// its first test; listing the tests (as the build does) enters nothing.
#include <gtest/gtest.h>

#include "server_process.h"

namespace {
class PrivateWorld : public ::testing::Environment {
 public:
  void SetUp() override { e2e::enter_private_world(::testing::internal::GetArgvs()[0].c_str()); }
};

[[maybe_unused]] const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new PrivateWorld);
}  // namespace
