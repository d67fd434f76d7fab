/*
 * Loads, queries and unloads a probe library three times in one process.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>

namespace {

TEST(RegisterTableLifetime, LoadAndUnloadALibraryThatReadsItWhileLoading) {
    for (int round = 0; round < 3; ++round) {
        void* handle = dlopen(TORMO_LOAD_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto probe = reinterpret_cast<const char* (*)()>(dlsym(handle, "probe_register_name"));
        ASSERT_NE(probe, nullptr) << dlerror();
        EXPECT_STREQ(probe(), "rflags");
        // Unloading runs the probe's static destructors, which read the table again.
        EXPECT_EQ(dlclose(handle), 0);
    }
}

}  // namespace
