#include "app/recording_hook_worker.h"

#include <exception>

namespace mirvane {

RecordingHookWorker::RecordingHookWorker(std::function<void(const Started&)> started, std::function<void()> stopped)
    : started_(std::move(started)), stopped_(std::move(stopped)), thread_([this] { run(); }) {}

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
    push({Kind::Start, recording, std::move(make)});
}

void RecordingHookWorker::cancel_start() {
    {
        std::lock_guard lock(mutex_);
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
            hook_ = job.make();
            hook_->start();
            report.unobserved = hook_->unobserved_input();
        } catch (const std::exception& e) {
            hook_.reset();
            report.error = e.what();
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

void RecordingHookWorker::drop_hook() {
    if (hook_) {
        hook_->stop();
        hook_.reset();
    }
}

} // namespace mirvane
