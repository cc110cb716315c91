#include "engine/spin_margin.h"

#include <algorithm>

namespace mirvane {

void SpinMargin::observe_wake_up(double lateness) {
    learnt_ += lateness > learnt_ ? QUANTILE * STEP : -(1.0 - QUANTILE) * STEP;
    learnt_ = std::clamp(learnt_, MIN, MAX);
}

void SpinMargin::observe_awake(double from_time, const ThreadUsage& from, double to_time, const ThreadUsage& to) {
    if (to.voluntary_switches != from.voluntary_switches || to.involuntary_switches == from.involuntary_switches)
        return;
    const double off_processor = (to_time - from_time) - (to.cpu_seconds - from.cpu_seconds);
    if (off_processor > LONG_PREEMPTION)
        spin_again_at_ = to_time + HOLD;
}

} // namespace mirvane
