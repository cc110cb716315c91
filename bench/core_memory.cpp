// Memory of a long recording: 1,000,000 pointer moves logged through the recorder, as the pointer
// hook delivers them, and the heap the recording holds per record.
//
// Run: bench_core_memory [records]
#include "engine/recorder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

using namespace mirvane;

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
    Recorder recorder;
    recorder.start(100.0);

    std::size_t heap_before = mallinfo2().uordblks;
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i)
        recorder.on_move(static_cast<std::int32_t>(i % 1920), static_cast<std::int32_t>(i % 1080),
                         100.0 + static_cast<double>(i) * 0.008);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t heap_after = mallinfo2().uordblks;

    std::size_t recorded = recorder.count();
    std::printf("%zu pointer moves logged in %.3f s (%.0f ns each)\n", recorded, seconds,
                seconds * 1e9 / static_cast<double>(recorded));
    std::printf("sizeof(Action): %zu bytes\n", sizeof(Action));
    std::printf("heap held by the recording: %.1f bytes per record (goal <= 64)\n",
                static_cast<double>(heap_after - heap_before) / static_cast<double>(recorded));
    return recorded == count ? 0 : 1;
}
