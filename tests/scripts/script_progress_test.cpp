// Long loads and saves: progress reported in order, a load called off, a save given up by its
// progress callback, and memory running out said in French.
#include "scripts/script_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace mirvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempFolder;
using test::write_file;

ActionList some_records(int count) {
    ActionList list;
    for (int i = 0; i < count; ++i)
        list.push_back(Action::mouse_move(0.0078125 * i, i, 2 * i));
    return list;
}

// Fractions that only go forward, at most about a hundred of them, ending with 1.
void expect_progress_in_order(const std::vector<double>& fractions) {
    ASSERT_FALSE(fractions.empty());
    EXPECT_LE(fractions.size(), 102u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GE(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST(ScriptProgress, LoadAndSaveReportTheirProgressInOrder) {
    TempFolder folder;
    const std::string path = folder.file("long.json");
    const ActionList records = some_records(200000); // about 24 MB of text
    std::vector<double> saved, loaded;
    save_script_file(path, records, {[&](double f) { saved.push_back(f); }, nullptr});
    expect_progress_in_order(saved);
    EXPECT_GT(saved.size(), 10u); // along the way, not only at the end

    const ActionList back = load_script_file(path, {[&](double f) { loaded.push_back(f); }, nullptr});
    expect_progress_in_order(loaded);
    EXPECT_GT(loaded.size(), 10u);
    EXPECT_EQ(back.size(), records.size());
}

TEST(ScriptProgress, ACancelledLoadThrowsItsOwnError) {
    TempFolder folder;
    const std::string path = folder.file("long.json");
    save_script_file(path, some_records(100000));

    std::atomic<bool> cancel{true};
    EXPECT_THROW(load_script_file(path, {nullptr, &cancel}), LoadCancelled);

    // Called off half-way, from the progress report.
    cancel = false;
    double last = 0.0;
    try {
        load_script_file(path, {[&](double f) {
                                    last = f;
                                    if (f >= 0.5)
                                        cancel = true;
                                },
                                &cancel});
        ADD_FAILURE() << "the load was not called off";
    } catch (const LoadCancelled& e) {
        EXPECT_STREQ(e.what(), "chargement annulé");
    }
    EXPECT_GE(last, 0.5);
    EXPECT_LT(last, 1.0);
}

// A progress callback that throws gives the save up: the old file stays, nothing is left behind.
TEST(ScriptProgress, ASaveGivenUpLeavesTheOldFile) {
    TempFolder folder;
    const std::string path = folder.file("macro.json");
    write_file(path, "[]");
    struct GivenUp {};
    EXPECT_THROW(save_script_file(path, some_records(100000),
                                  {[](double f) {
                                       if (f > 0.3)
                                           throw GivenUp{};
                                   },
                                   nullptr}),
                 GivenUp);
    EXPECT_EQ(read_file(path), "[]");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// With little memory, a file of many small records is refused in French, not with a raw
// std::bad_alloc. The load runs in a forked child whose address space is limited; the file has
// enough elements to need far more than the heap that the process already holds free.
TEST(ScriptProgress, RunningOutOfMemoryIsSaidInFrench) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator does not keep to an address-space limit";
#endif
    TempFolder folder;
    const std::string path = folder.file("many.json");
    std::string message = test::in_child([&] {
        constexpr std::size_t ROOM = 32 << 20;
        // Each element is a generic record with members, which holds a block of its own once read:
        // at least 32 bytes, four times its text.
        const std::size_t free_heap = mallinfo2().fordblks;
        const std::size_t count = std::max<std::size_t>(2'000'000, 2 * (free_heap + 2 * ROOM) / 32);
        std::size_t file_size = 0;
        {
            std::string text = "[";
            text.reserve(8 * count + 2);
            for (std::size_t i = 0; i < count; ++i)
                text += i ? ",{\"n\":0}" : "{\"n\":0}";
            text += "]";
            write_file(path, text);
            file_size = text.size();
        }
        std::string message = "(no error)";
        if (!test::limit_address_space(file_size + ROOM)) {
            message = "setrlimit failed";
        } else {
            try {
                load_script_file(path);
            } catch (const ScriptError& e) {
                message = e.what();
            } catch (const std::exception& e) {
                message = std::string("other exception: ") + e.what();
            }
        }
        return message;
    });
    EXPECT_EQ(message, "mémoire insuffisante");
}

} // namespace
} // namespace mirvane
