#include "run/selection_reports.h"

#include <signal.h>

#include <utility>

#include "catalogue/pacjd.h"
#include "textio/run_endings.h"

namespace orbsieve {
namespace {

// The run's active reports, for the fatal report's prelude.
SelectionReports* active = nullptr;

// Starts a thread with the interrupt and termination signals blocked in it, so that their
// endings always run on the run's own thread, between its writes.
template <typename F>
std::thread thread_without_endings(F&& body) {
  sigset_t endings, saved;
  sigemptyset(&endings);
  sigaddset(&endings, SIGINT);
  sigaddset(&endings, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &endings, &saved);
  std::thread thread(std::forward<F>(body));
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return thread;
}

}  // namespace

SelectionReports::SelectionReports(const ReportFiles& files, std::int32_t planet,
                                   RunMoids& moids)
    : files_(files),
      planet_(planet),
      moids_(moids),
      deferred_(moids.computes_table() || moids.decides_window_later()) {
  if (!deferred_) return;
  filling_.reserve(batch_size);
  working_.reserve(batch_size);
  worker_ = thread_without_endings([this] { work(); });
  active = this;
  set_fatal_io_prelude(&SelectionReports::report_before_fault);
}

SelectionReports::~SelectionReports() { stop_worker(); }

void SelectionReports::stop_worker() {
  if (!worker_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  worker_.join();
  set_fatal_io_prelude(nullptr);
  active = nullptr;
}

void SelectionReports::add(const OrbitRecord& record, const DerivedElements& derived) {
  if (!deferred_) {
    Selected s{record, derived, {}, true};
    if (!files_.table_name.empty()) make_table_line(s);
    report_object(files_, counter_, s.record, s.derived, planet_, s.table_line);
    return;
  }
  filling_.push_back({record, derived, {}, true});
  if (filling_.size() < batch_size) return;
  wait_for_worker();
  report(working_);
  std::swap(filling_, working_);
  std::unique_lock lock(mutex_);
  busy_ = true;
  changed_.notify_all();
}

void SelectionReports::finish() {
  if (!deferred_) return;
  report_all_pending();
  stop_worker();
}

void SelectionReports::make_table_line(Selected& s) {
  const OrbitRecord& r = s.record;
  s.derived.epoch_jd =
      pacjd(r.epoch_century, r.epoch_year_tens, r.epoch_year_units, r.epoch_month, r.epoch_day);
  s.table_line = csv_line(r, s.derived, planet_, moids_.table_moids(r, s.derived));
}

void SelectionReports::compute(std::vector<Selected>& batch) {
  for (Selected& s : batch) {
    if (moids_.decides_window_later()) s.passed = moids_.decide_window(s.record, s.derived);
    if (s.passed && !files_.table_name.empty()) make_table_line(s);
  }
}

void SelectionReports::report(std::vector<Selected>& batch) {
  reporting_ = true;
  for (Selected& s : batch) {
    if (s.passed) report_object(files_, counter_, s.record, s.derived, planet_, s.table_line);
  }
  batch.clear();
  reporting_ = false;
}

void SelectionReports::wait_for_worker() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void SelectionReports::report_all_pending() {
  wait_for_worker();
  report(working_);
  compute(filling_);
  report(filling_);
}

void SelectionReports::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (!busy_) return;
    lock.unlock();
    try {
      compute(working_);
    } catch (...) {
      failure_ = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

// A fault met while a batch is being written is that batch's: the objects after it stay out.
void SelectionReports::report_before_fault() {
  if (active == nullptr || active->reporting_) return;
  active->report_all_pending();
}

}  // namespace orbsieve
