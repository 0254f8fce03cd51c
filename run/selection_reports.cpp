#include "run/selection_reports.h"

#include <signal.h>

#include <algorithm>
#include <utility>

#include "catalogue/pacjd.h"
#include "textio/run_endings.h"
#include "textio/signal_hold.h"

namespace orbsieve {
namespace {

// The run's active reports, for the fatal report's prelude.
SelectionReports* active = nullptr;

// Starts a thread with the interrupt, termination and hangup signals blocked in it, so that
// their endings always run on the run's own thread, between its writes.
template <typename F>
std::thread thread_without_endings(F&& body) {
  sigset_t endings, saved;
  sigemptyset(&endings);
  sigaddset(&endings, SIGINT);
  sigaddset(&endings, SIGTERM);
  sigaddset(&endings, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &endings, &saved);
  std::thread thread(std::forward<F>(body));
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return thread;
}

}  // namespace

SelectionReports::SelectionReports(const ReportFiles& files, std::int32_t planet,
                                   RunMoids& moids, const ReferenceSieve* reference,
                                   PairCollector* pairs, RunEphemerides* ephemerides)
    : files_(files),
      planet_(planet),
      moids_(moids),
      reference_(reference),
      pairs_(pairs),
      ephemerides_(ephemerides),
      deferred_(ephemerides != nullptr || moids.computes_table() ||
                moids.decides_window_later() ||
                (reference != nullptr &&
                 (reference->has_moid_window() || !files.table_name.empty()))) {
  if (!deferred_) return;
  filling_.reserve(batch_size);
  const unsigned processors = std::thread::hardware_concurrency();
  const unsigned workers = std::clamp(processors > 1 ? processors - 1 : 1u, 1u, max_workers);
  for (unsigned k = 0; k < workers; ++k) {
    workers_.push_back(thread_without_endings([this] { work(); }));
  }
  active = this;
  set_fatal_io_prelude(&SelectionReports::report_before_fault);
  // An interrupt first reports every object read before it (finish).
  set_finish_before_ending(true);
}

SelectionReports::~SelectionReports() { stop_workers(); }

void SelectionReports::stop_workers() {
  if (workers_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_given_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  set_finish_before_ending(false);
  set_fatal_io_prelude(nullptr);
  active = nullptr;
}

void SelectionReports::add(const OrbitRecord& record, const DerivedElements& derived,
                           const ReferenceValues& reference) {
  add_selected({record, derived, {}, true, reference, {}});
}

void SelectionReports::add(const CometRecord& record, const DerivedElements& derived,
                           const ReferenceValues& reference) {
  add_selected({record, derived, {}, true, reference, {}});
}

namespace {

// The elements of a selected object as the reference orbit compares them.
PerihelionElements perihelion_elements(const std::variant<OrbitRecord, CometRecord>& record) {
  if (const auto* comet = std::get_if<CometRecord>(&record)) {
    const ConicOrbit o = comet_orbit(*comet);
    return {o.q_au, o.e, o.incl_deg, o.node_deg, o.argper_deg};
  }
  const OrbitRecord& r = std::get<OrbitRecord>(record);
  return {r.semimajor_axis * (1.0 - r.eccentricity), r.eccentricity, r.inclination, r.node,
          r.arg_perihelion};
}

}  // namespace

void SelectionReports::add_selected(Selected s) {
  if (!deferred_) {
    if (!files_.table_name.empty()) make_table_line(s);
    report(s);
    return;
  }
  filling_.push_back(std::move(s));
  if (filling_.size() < batch_size) return;
  give_out();
  while (out_.size() > batches_ahead) report_oldest();
}

void SelectionReports::report(Selected& s) {
  if (const auto* comet = std::get_if<CometRecord>(&s.record)) {
    const ConicOrbit orbit = comet_orbit(*comet);
    report_comet(files_, counter_, *comet, orbit, s.derived, planet_, s.table_line);
    if (pairs_ != nullptr) pairs_->add(*comet, orbit);
  } else {
    report_object(files_, counter_, std::get<OrbitRecord>(s.record), s.derived, planet_,
                  s.table_line);
    if (pairs_ != nullptr) pairs_->add(std::get<OrbitRecord>(s.record));
  }
}

void SelectionReports::finish() {
  if (!deferred_) return;
  report_all_pending();
  stop_workers();
  // The catalogue's reading stopped at an interrupt: the run ends as the interrupt ends it.
  end_if_finish_requested();
}

void SelectionReports::make_table_line(Selected& s) {
  if (const auto* comet = std::get_if<CometRecord>(&s.record)) {
    const ConicOrbit orbit = comet_orbit(*comet);
    s.derived.epoch_jd = orbit.epoch_jd;
    s.table_line =
        csv_comet_line(*comet, orbit, s.derived, planet_, moids_.table_moids(orbit, s.derived));
  } else {
    const OrbitRecord& r = std::get<OrbitRecord>(s.record);
    s.derived.epoch_jd =
        pacjd(r.epoch_century, r.epoch_year_tens, r.epoch_year_units, r.epoch_month, r.epoch_day);
    s.table_line = csv_line(r, s.derived, planet_, moids_.table_moids(r, s.derived));
  }
  if (reference_ != nullptr) {
    ReferenceValues& v = s.reference;
    reference_->complete(perihelion_elements(s.record), v);
    add_csv_reference_fields(s.table_line, v.d_sh, v.d_d, v.d_h, v.moid_au);
  }
  if (files_.ephemeris_columns) add_csv_ephemeris_fields(s.table_line, s.sky, files_.site_columns);
}

void SelectionReports::compute(Selected& s) {
  if (moids_.decides_window_later()) {
    if (const auto* comet = std::get_if<CometRecord>(&s.record)) {
      s.passed = moids_.decide_window(comet_orbit(*comet), s.derived);
    } else {
      s.passed = moids_.decide_window(std::get<OrbitRecord>(s.record), s.derived);
    }
  }
  if (s.passed && reference_ != nullptr && reference_->has_moid_window()) {
    s.passed = reference_->passes_moid_window(perihelion_elements(s.record), s.reference);
  }
  // The sky windows come after every window on the orbit: the costly ephemeris is made for
  // the objects that passed those.
  if (s.passed && ephemerides_ != nullptr) {
    if (const auto* comet = std::get_if<CometRecord>(&s.record)) {
      s.sky = ephemerides_->compute(ephemeris_object(*comet));
    } else {
      s.sky = ephemerides_->compute(ephemeris_object(std::get<OrbitRecord>(s.record)));
    }
    s.passed = ephemerides_->passes(s.sky);
  }
  if (s.passed && !files_.table_name.empty()) make_table_line(s);
}

// Hands the selection's batch to the workers.
void SelectionReports::give_out() {
  if (filling_.empty()) return;
  auto batch = std::make_unique<Batch>();
  batch->objects = std::move(filling_);
  filling_.clear();
  filling_.reserve(batch_size);
  {
    std::lock_guard lock(mutex_);
    out_.push_back(std::move(batch));
  }
  work_given_.notify_all();
}

// Claims the first object not yet claimed, oldest batch first, and computes it with the lock
// released. Returns false when every object given out is claimed.
bool SelectionReports::compute_one(std::unique_lock<std::mutex>& lock) {
  for (const std::unique_ptr<Batch>& batch : out_) {
    if (batch->claimed == batch->objects.size()) continue;
    Batch& b = *batch;  // stays in out_ until it is done
    Selected& s = b.objects[b.claimed++];
    lock.unlock();
    try {
      compute(s);
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      ++b.done;
      object_done_.notify_all();
      return true;
    }
    lock.lock();
    if (++b.done == b.objects.size()) object_done_.notify_all();
    return true;
  }
  return false;
}

// Reports the oldest batch given out, computing its objects alongside the workers.
void SelectionReports::report_oldest() {
  std::unique_ptr<Batch> batch;
  {
    std::unique_lock lock(mutex_);
    Batch& oldest = *out_.front();
    while (oldest.done < oldest.objects.size()) {
      if (!compute_one(lock)) object_done_.wait(lock);
    }
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    batch = std::move(out_.front());
    out_.pop_front();
  }
  reporting_ = true;
  {
    // A signal ending meets every file after the same object.
    SignalHold hold;
    for (Selected& s : batch->objects) {
      if (s.passed) report(s);
    }
  }
  reporting_ = false;
}

void SelectionReports::report_all_pending() {
  give_out();
  while (!out_.empty()) report_oldest();
}

void SelectionReports::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (compute_one(lock)) continue;
    if (stopping_) return;
    work_given_.wait(lock);
  }
}

// A fault met while a batch is being written is that batch's: the objects after it stay out.
void SelectionReports::report_before_fault() {
  if (active == nullptr || active->reporting_) return;
  active->report_all_pending();
}

}  // namespace orbsieve
