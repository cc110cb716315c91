// A recording that runs out of memory keeps what it has: the recorder says so once, logs nothing
// more, and its list stays whole. Run in a forked child whose address space is limited.
#include "engine/recorder.h"
#include "scripts/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace mirvane {
namespace {

TEST(RecorderMemory, RunningOutOfMemoryStopsLoggingAndKeepsTheRecords) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator does not keep to an address-space limit";
#endif
    const std::string result = test::in_child([] {
        Recorder recorder;
        int told = 0;
        recorder.on_memory_exhausted([&] { ++told; });
        recorder.start(0.0);
        if (!test::limit_address_space(64 << 20))
            return std::string("setrlimit failed");
        // Far more moves than 64 MB hold; the loop ends once the recorder has said so.
        std::size_t logged = 0;
        for (std::int32_t i = 0; i < 50'000'000 && told == 0; ++i) {
            recorder.on_move(i, i, 1e-6 * i);
            logged = recorder.count();
        }
        if (told != 1)
            return std::string("not told");
        for (std::int32_t i = 0; i < 1000; ++i)
            recorder.on_move(i, i, 1000.0 + i);
        std::size_t kept = recorder.stop();
        auto records = recorder.snapshot();
        std::size_t walked = 0;
        std::int32_t last_x = -1;
        for (const Action& record : *records) {
            if (record.compact().x != last_x + 1)
                return std::string("a record out of place");
            last_x = record.compact().x;
            ++walked;
        }
        return "told " + std::to_string(told) + ", kept " + (kept == logged ? "all" : "not all") + ", walked " +
               (walked == kept ? "all" : "not all") + (kept > 100'000 ? "" : ", too few");
    });
    EXPECT_EQ(result, "told 1, kept all, walked all");
}

} // namespace
} // namespace mirvane
