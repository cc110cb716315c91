// Script file speed and memory: 1,000,000 records (mostly pointer moves, some key and button
// records) saved and loaded by Mirvane and, in the same run on the same file, by python3's
// json.load and json.dump(indent=4), the reference for the layout. Prints the times (elapsed and
// processor time, which a busy machine disturbs less), the ratios, whether python3 writes the very
// same bytes, and the heap held per record after a load.
//
// Run: bench_core_script_io [records]   (python3 must be on the PATH)
#include "scripts/script_file.h"
#include "scripts/script_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <random>
#include <string>

using namespace mirvane;

namespace {

constexpr int RUNS = 3;        // Mirvane's figures are the best of this many runs,
constexpr int PYTHON_RUNS = 2; // python3's of this many

struct Times {
    double elapsed = 1e300, processor = 1e300;
};

double processor_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The best of RUNS runs of `f`; what `f` returns is dropped after the clocks stop, as python3's
// timings leave out freeing what json.load made.
template <class F> Times best_times(F&& f) {
    Times best;
    for (int i = 0; i < RUNS; ++i) {
        auto start = std::chrono::steady_clock::now();
        double processor_start = processor_seconds();
        [[maybe_unused]] auto result = f();
        double processor = processor_seconds() - processor_start;
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = {std::min(best.elapsed, elapsed), std::min(best.processor, processor)};
    }
    return best;
}

// A recording as the recorder makes it: delays are differences of clock readings, with all
// their digits; about 94 % pointer moves, the rest key presses and releases, clicks and scrolls.
ActionList make_recording(std::size_t count) {
    std::mt19937_64 random(7);
    const Key keys[] = {Key::of_char(U'a'), Key::of_char(U'\u00e9'), Key::of(SpecialKey::Enter),
                        Key::of(SpecialKey::ShiftL), Key::of_char(U' ')};
    ActionList list;
    double clock = 81234.5678;
    double previous = clock;
    std::int32_t x = 960, y = 540;
    auto next_delay = [&] {
        clock += 0.004 + static_cast<double>(random() % 12'000'000) * 1e-9;
        double delay = clock - previous;
        previous = clock;
        return delay;
    };
    while (list.size() < count) {
        unsigned roll = random() % 100;
        if (roll < 2 && list.size() + 2 <= count) {
            const Key& key = keys[random() % std::size(keys)];
            list.push_back(Action::key(true, next_delay(), key));
            list.push_back(Action::key(false, next_delay(), key));
        } else if (roll < 4 && list.size() + 2 <= count) {
            ButtonName button = ButtonName::of(roll == 2 ? PointerButton::Left : PointerButton::Right);
            list.push_back(Action::mouse_button(true, next_delay(), x, y, button));
            list.push_back(Action::mouse_button(false, next_delay(), x, y, button));
        } else if (roll < 5) {
            list.push_back(Action::mouse_scroll(next_delay(), x, y, 0, random() % 2 ? 1 : -1));
        } else {
            x = std::clamp<std::int32_t>(x + static_cast<std::int32_t>(random() % 21) - 10, 0, 1919);
            y = std::clamp<std::int32_t>(y + static_cast<std::int32_t>(random() % 21) - 10, 0, 1079);
            list.push_back(Action::mouse_move(next_delay(), x, y));
        }
    }
    return list;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Prints the best elapsed and processor times of json.load and of json.dump(indent=4).
const char* const PYTHON_REFERENCE = R"(
import json, sys, time
source, target, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
best = [float('inf')] * 4
def clocks():
    return time.perf_counter(), time.process_time()
for _ in range(runs):
    start = clocks()
    with open(source) as f:
        value = json.load(f)
    loaded = clocks()
    with open(target, 'w') as f:
        json.dump(value, f, indent=4)
    saved = clocks()
    del value
    times = [loaded[0] - start[0], loaded[1] - start[1], saved[0] - loaded[0], saved[1] - loaded[1]]
    best = [min(b, t) for b, t in zip(best, times)]
print(*best)
)";

void print_row(const char* what, Times ours, Times python, const char* goal) {
    std::printf("%-24s %8.3fs %8.3fs %6.1fx   %8.3fs %8.3fs %6.1fx   %s\n", what, ours.elapsed, python.elapsed,
                python.elapsed / ours.elapsed, ours.processor, python.processor, python.processor / ours.processor,
                goal);
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
    char folder_template[] = "/tmp/mirvane-bench-XXXXXX";
    if (::mkdtemp(folder_template) == nullptr)
        return 1;
    const std::string folder = folder_template;
    const std::string ours = folder + "/ours.json", theirs = folder + "/python.json",
                      program = folder + "/reference.py";
    std::ofstream(program) << PYTHON_REFERENCE;

    ActionList recording = make_recording(count);
    // The text as the save makes it, in pieces of the save's size, without the file: the formatting
    // alone. Building it as one string of the whole size adds the first touch of that much fresh memory,
    // which is timed apart.
    Times write = best_times([&] {
        std::size_t size = 0;
        write_script_pieces(recording, 1 << 20, [&](std::string& piece, std::size_t) { size += piece.size(); });
        return size;
    });
    Times write_whole = best_times([&] { return write_script(recording); });
    Times save = best_times([&] {
        save_script_file(ours, recording);
        return 0;
    });
    const auto file_size = std::filesystem::file_size(ours);
    recording = ActionList();

    Times read;
    {
        std::string text = read_bytes(ours);
        read = best_times([&] { return read_script(text); });
    }
    Times load = best_times([&] { return load_script_file(ours); });

    std::size_t heap_before = mallinfo2().uordblks;
    ActionList loaded = load_script_file(ours);
    std::size_t heap_after = mallinfo2().uordblks;
    double bytes_per_record = static_cast<double>(heap_after - heap_before) / static_cast<double>(loaded.size());

    std::printf("%zu records, %.1f MB as written (%.1f bytes per record)\n", loaded.size(), file_size / 1e6,
                static_cast<double>(file_size) / static_cast<double>(loaded.size()));
    std::printf("running python3 json.load and json.dump(indent=4) on the same file, best of %d...\n", PYTHON_RUNS);
    std::fflush(stdout);
    std::string command = "python3 " + program + " " + ours + " " + theirs + " " + std::to_string(PYTHON_RUNS);
    FILE* pipe = ::popen(command.c_str(), "r");
    Times python_load, python_save;
    bool python_ran =
        pipe != nullptr && std::fscanf(pipe, "%lf %lf %lf %lf", &python_load.elapsed, &python_load.processor,
                                       &python_save.elapsed, &python_save.processor) == 4;
    if (pipe != nullptr)
        python_ran = ::pclose(pipe) == 0 && python_ran;
    bool identical = python_ran && read_bytes(theirs) == read_bytes(ours);

    std::printf("\n%-24s %29s   %29s\n", "", "elapsed time", "processor time");
    std::printf("%-24s %9s %9s %7s   %9s %9s %7s   %s\n", "", "Mirvane", "python3", "ratio", "Mirvane", "python3",
                "ratio", "goal");
    print_row("load (file to records)", load, python_load, ">= 10x");
    print_row("save (records to file)", save, python_save, ">= 15x");
    std::printf(
        "  Mirvane's save includes flushing the file to disk. In memory: text to records %.3fs (processor\n"
        "  %.3fs); records to text in the save's 1 MB pieces %.3fs (processor %.3fs), and into one string\n"
        "  of the whole size %.3fs (processor %.3fs), most of the difference being fresh memory first touched.\n",
        read.elapsed, read.processor, write.elapsed, write.processor, write_whole.elapsed, write_whole.processor);
    std::printf("\nsaved text byte-identical to python3's: %s\n",
                python_ran ? (identical ? "yes" : "NO") : "python3 did not run");
    std::printf("heap held after load: %.1f bytes per record (goal <= 64)\n", bytes_per_record);

    std::filesystem::remove_all(folder);
    return python_ran && identical ? 0 : 1;
}
