#ifndef ORBSIEVE_RUN_SELECTION_REPORTS_H
#define ORBSIEVE_RUN_SELECTION_REPORTS_H

// The reports of the selected objects, in the order of selection. The exact MOIDs that a run
// asks for (the MOID window's, the table's) are computed on worker threads while the selection
// goes on.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "catalogue/comet_record.h"
#include "catalogue/orbit_record.h"
#include "dynamics/selection.h"
#include "reports/csv_table.h"
#include "reports/reports.h"
#include "run/close_pairs.h"
#include "run/ephemerides.h"
#include "run/moid_models.h"
#include "run/reference.h"

namespace orbsieve {

/// Reports each selected object (listing line, selection file, extended data file and, when it
/// is named, the table) in the order the objects are given, numbering the listing from 1.
///
/// Without exact MOIDs to compute, each object is reported when it is given. With them (an
/// exact MOID window, whose decision the selection passes on, or the table's MOIDs), objects are
/// gathered in batches of `batch_size`, and worker threads decide the MOID window and make the
/// table lines of the batches given out while the selection goes on. Once `batches_ahead`
/// batches are out, the oldest is reported, the run's own thread joining the workers until it
/// is done; the objects that passed are reported in order. Every line of an object waits for
/// its MOIDs, so the report files always hold the same objects, whole. A fatal I/O fault (a bad
/// catalogue line, say) first reports every object selected before it (set_fatal_io_prelude).
/// So does an interrupt or termination request (set_finish_before_ending): the catalogue's
/// reading stops, and finish reports every object read before it, then ends the run as the
/// signal does; a second request ends it at once, after the batch being written.
///
/// One SelectionReports may be active in a run; the workers never take the interrupt.
class SelectionReports {
 public:
  static constexpr std::size_t batch_size = 64;
  static constexpr std::size_t batches_ahead = 4;
  /// Worker threads: one fewer than the machine's processors, at least 1, at most this.
  static constexpr unsigned max_workers = 7;

  /// Given: files, the run's report files (start_reports done); planet, the chosen planet's
  /// number (0: none); moids, the run's MOID models, which must outlive this object;
  /// reference, the reference orbit (null: none), whose MOID window is decided and whose
  /// table columns are made with the planet's MOIDs; pairs, where the reported objects are
  /// gathered for the pairs table (null: none). Both must outlive this object.
  /// ephemerides, the run's ephemerides (null: none, a run without --at): computed for each
  /// object on the worker threads after the MOID windows, their sky windows decided there, and
  /// their columns added to the table (when the files ask for them). It must outlive this
  /// object.
  SelectionReports(const ReportFiles& files, std::int32_t planet, RunMoids& moids,
                   const ReferenceSieve* reference = nullptr, PairCollector* pairs = nullptr,
                   RunEphemerides* ephemerides = nullptr);
  /// Stops the workers; objects not yet reported are dropped (finish reports them).
  ~SelectionReports();
  SelectionReports(const SelectionReports&) = delete;
  SelectionReports& operator=(const SelectionReports&) = delete;

  /// Reports a selected object, now or with its batch (where the MOID window may still reject
  /// it). derived must hold its derived elements as the selection left them.
  /// With a reference orbit, `reference` holds the object's D-criteria (it passed the D
  /// windows).
  void add(const OrbitRecord& record, const DerivedElements& derived,
           const ReferenceValues& reference = {});
  /// The same for a comet. With a planet, its MOID window is always decided here, with an
  /// exact MOID (the run's MOID models must then hold an exact window model).
  void add(const CometRecord& record, const DerivedElements& derived,
           const ReferenceValues& reference = {});
  /// Reports every object given and not yet reported; afterwards the workers are stopped.
  void finish();

 private:
  struct Selected {
    std::variant<OrbitRecord, CometRecord> record;
    DerivedElements derived;
    std::string table_line;  // made by compute, with the object's MOIDs
    bool passed = true;      // the MOID window's decision, when it is taken by compute
    ReferenceValues reference;  // with a reference orbit
    CsvEphemeris sky;           // with ephemerides: made by compute
  };
  // Reports the object now, or puts it in the batch being filled.
  void add_selected(Selected s);
  struct Batch {
    std::vector<Selected> objects;
    std::size_t claimed = 0;  // objects taken by a thread to compute
    std::size_t done = 0;     // objects computed
  };

  void make_table_line(Selected& s);
  void report(Selected& s);
  void compute(Selected& s);
  void give_out();
  bool compute_one(std::unique_lock<std::mutex>& lock);
  void report_oldest();
  void report_all_pending();
  void work();
  void stop_workers();
  static void report_before_fault();

  const ReportFiles files_;
  const std::int32_t planet_;
  RunMoids& moids_;
  const ReferenceSieve* reference_;
  PairCollector* pairs_;
  RunEphemerides* ephemerides_;
  std::int32_t counter_ = 1;
  bool deferred_ = false;
  bool reporting_ = false;

  std::vector<Selected> filling_;  // the selection's batch, not given out yet
  // Batches given out, oldest first; the workers and the run's thread take their objects one
  // by one. Changed under the mutex; a batch's objects belong to the thread that claimed them.
  std::deque<std::unique_ptr<Batch>> out_;
  std::mutex mutex_;
  std::condition_variable work_given_;
  std::condition_variable object_done_;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> workers_;
};

}  // namespace orbsieve

#endif
