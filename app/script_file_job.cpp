#include "app/script_file_job.h"

namespace mirvane {

ScriptFileJob::ScriptFileJob(Work work, std::function<void(int percent)> on_percent,
                             std::function<void(std::exception_ptr failure)> done)
    : worker_([this, work = std::move(work), on_percent = std::move(on_percent), done = std::move(done)] {
          int shown = -1;
          FileProgress progress;
          progress.cancel = &cancel_;
          progress.on_progress = [&](double fraction) {
              int percent = static_cast<int>(fraction * 100.0);
              if (percent != shown) {
                  shown = percent;
                  on_percent(percent);
              }
          };
          std::exception_ptr failure;
          try {
              work(progress);
          } catch (...) {
              failure = std::current_exception();
          }
          done(failure);
      }) {}

ScriptFileJob::~ScriptFileJob() {
    cancel();
    if (worker_.joinable())
        worker_.join();
}

} // namespace mirvane
