// The system timer at its finest resolution, for as long as an object of this class lives.
//
// Windows wakes sleeping threads on its timer tick, every 15.6 ms by default, which would make
// every wait of a playback end up to that much late. While a RaisedTimerResolution exists the
// tick is as fine as the machine allows (1 ms on most), and sleeps end within about a
// millisecond, which the clock's own last stretch of spinning then makes exact. The raise costs
// power, so it is held for the length of a playback run only. Any thread; objects may nest.
#pragma once

namespace mirvane {

class RaisedTimerResolution {
public:
    RaisedTimerResolution();
    ~RaisedTimerResolution();
    RaisedTimerResolution(const RaisedTimerResolution&) = delete;
    RaisedTimerResolution& operator=(const RaisedTimerResolution&) = delete;

    // The period asked for, in milliseconds; 0 when the system refused.
    unsigned period_ms() const { return period_ms_; }

private:
    unsigned period_ms_ = 0;
};

} // namespace mirvane
