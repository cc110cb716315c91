#include "app/recording_hook_worker.h"

#include "engine/clock.h"

#include <exception>
#include <new>

namespace mirvane {

RecordingHookWorker::RecordingHookWorker(Recorder& recorder, std::function<void(const Started&)> started,
                                         std::function<void()> stopped)
    : recorder_(recorder), started_(std::move(started)), stopped_(std::move(stopped)), thread_([this] { run(); }) {}

RecordingHookWorker::~RecordingHookWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void RecordingHookWorker::start(std::uint64_t recording, Make make) {
    {
        std::lock_guard lock(mutex_);
        live_ = recording;
    }
    push({Kind::Start, recording, std::move(make)});
}

void RecordingHookWorker::cancel_start() {
    {
        std::lock_guard lock(mutex_);
        live_ = 0;
        // The recorder runs only for the live start: under the lock, its start and this end
        // cannot cross.
        recorder_.cancel();
        if (!jobs_.empty() && jobs_.back().kind == Kind::Start) {
            jobs_.pop_back();
            return;
        }
    }
    push({Kind::Cancel, 0, nullptr});
}

void RecordingHookWorker::stop() {
    push({Kind::Stop, 0, nullptr});
}

void RecordingHookWorker::push(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void RecordingHookWorker::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
            if (quit_)
                break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        run(job);
    }
    drop_hook();
}

void RecordingHookWorker::run(Job& job) {
    switch (job.kind) {
    case Kind::Start: {
        Started report{job.recording, {}, {}};
        try {
            if (!start_recorder(job.recording))
                break; // called off meanwhile: the UI thread has moved on
            hook_ = job.make();
            hook_->start();
            report.unobserved = hook_->unobserved_input();
        } catch (const std::bad_alloc&) {
            hook_.reset();
            report.error = "mémoire insuffisante";
        } catch (const std::exception& e) {
            hook_.reset();
            report.error = e.what();
        }
        if (!report.error.empty()) {
            std::lock_guard lock(mutex_);
            if (live_ == job.recording)
                recorder_.cancel();
        }
        started_(report);
        break;
    }
    case Kind::Cancel:
        drop_hook();
        break;
    case Kind::Stop:
        drop_hook();
        stopped_();
        break;
    }
}

bool RecordingHookWorker::start_recorder(std::uint64_t recording) {
    std::lock_guard lock(mutex_);
    if (live_ != recording)
        return false;
    recorder_.start(monotonic_now());
    return true;
}

void RecordingHookWorker::drop_hook() {
    if (hook_) {
        hook_->stop();
        hook_.reset();
    }
}

} // namespace mirvane
