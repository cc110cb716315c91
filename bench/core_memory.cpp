// Memory of records. A long recording: 1,000,000 pointer moves logged through the recorder's
// logging step, as the pointer hook delivers them, and the heap the recording holds per record.
// Loaded records that are not the recorder's (generic records): a hostile file of many "{}" and a
// file of small hand-written records, read with read_script, with the heap held per element beside
// the bytes each takes in the file; and, side by side, the same records in the former layout of a
// generic record (its members in a std::shared_ptr<const Object>, made as the reader made them).
//
// Run: bench_core_memory [records]
#include "engine/recorder.h"
#include "scripts/script_file.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <malloc.h>
#include <memory>
#include <string>
#include <variant>

using namespace mirvane;

namespace {

std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// A generic record as it was held before: the compact form or a shared Object.
using FormerAction = std::variant<CompactRecord, std::shared_ptr<const Object>>;

struct Figures {
    double now = 0.0, former = 0.0; // heap bytes per element
};

// The heap that the records of `text` hold per element, now and in the former layout.
Figures generic_heap(const std::string& text, std::size_t elements) {
    Figures figures;
    {
        std::size_t before = heap_in_use();
        ActionList loaded = read_script(text);
        figures.now = static_cast<double>(heap_in_use() - before) / static_cast<double>(elements);
    }
    ActionList loaded = read_script(text);
    std::size_t before = heap_in_use();
    std::deque<FormerAction> former;
    for (const Action& record : loaded) {
        // The reader filled one Object per element, grown member by member, and moved it into
        // its shared block.
        Object members;
        for (const Member& member : record.generic())
            members.push_back(member);
        former.emplace_back(std::make_shared<const Object>(std::move(members)));
    }
    figures.former = static_cast<double>(heap_in_use() - before) / static_cast<double>(elements);
    return figures;
}

std::string repeated(const std::string& element, std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            text += ",";
        text += element;
    }
    return text + "]";
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
    Recorder recorder;
    recorder.start(100.0);

    std::size_t heap_before = heap_in_use();
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i)
        recorder.on_move(static_cast<std::int32_t>(i % 1920), static_cast<std::int32_t>(i % 1080),
                         100.0 + static_cast<double>(i) * 0.008);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t heap_after = heap_in_use();

    std::size_t recorded = recorder.count();
    std::printf("%zu pointer moves logged in %.3f s (%.0f ns each)\n", recorded, seconds,
                seconds * 1e9 / static_cast<double>(recorded));
    std::printf("sizeof(Action): %zu bytes\n", sizeof(Action));
    std::printf("heap held by the recording: %.1f bytes per record (goal <= 64)\n",
                static_cast<double>(heap_after - heap_before) / static_cast<double>(recorded));

    std::printf("\ngeneric records read from a file, heap held per element (%zu elements):\n", count);
    std::printf("%-44s %8s %10s %10s %8s\n", "element", "in file", "now", "former", "ratio");
    const std::string elements[] = {"{}", R"({"note":"hi"})", R"({"delay":0.5,"type":"mouse_move","x":1,"y":2,"z":3})"};
    for (const std::string& element : elements) {
        Figures figures = generic_heap(repeated(element, count), count);
        double in_file = static_cast<double>(element.size() + 1);
        std::printf("%-44s %7.0fB %9.1fB %9.1fB %7.1fx   (now %.1fx the file)\n", element.c_str(), in_file, figures.now,
                    figures.former, figures.former / figures.now, figures.now / in_file);
    }
    return recorded == count ? 0 : 1;
}
