#ifndef ORBSIEVE_RUN_REFERENCE_H
#define ORBSIEVE_RUN_REFERENCE_H

// A reference orbit for the command-line run (--reference): given by its elements or looked up
// by designation in a catalogue, each object's D-criteria and exact MOID against it, and the
// windows on them (--dsh, --dd, --dh, --moid-ref).

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "dynamics/exact_moid.h"
#include "dynamics/similarity.h"

namespace orbsieve {

/// The windows on an object's likeness to the reference, in this order.
enum class ReferenceWindow { dsh, dd, dh, moid_ref };
inline constexpr std::size_t reference_window_count = 4;

/// Each window's option name and what it holds, for the usage text.
struct ReferenceWindowName {
  const char* name;
  const char* meaning;
};
inline constexpr std::array<ReferenceWindowName, reference_window_count> reference_window_names =
    {{{"dsh", "D_SH (Southworth-Hawkins) with the reference"},
      {"dd", "D_D (Drummond) with the reference"},
      {"dh", "D_H (Jopek) with the reference"},
      {"moid-ref", "MOID with the reference orbit (au)"}}};

/// The windows, closed at both ends; a window not given is not tested.
struct ReferenceWindows {
  std::array<bool, reference_window_count> given{};
  std::array<double, reference_window_count> min{};
  std::array<double, reference_window_count> max{};

  bool any() const { return given[0] || given[1] || given[2] || given[3]; }
  bool has(ReferenceWindow w) const { return given[static_cast<std::size_t>(w)]; }
};

/// Whether the text of --reference gives elements (it holds an equals sign) rather than a
/// designation.
bool is_elements_text(std::string_view given);

/// Reads the elements of --reference: comma-separated NAME=VALUE items, q (au) or a (au, for
/// an ellipse), e, i, node and argper (deg), each exactly once, in any order.
///
/// Returned: empty, with `out` filled; or one line that says what is wrong (an unknown or
/// repeated name, a value that is not a finite number, a missing element, both q and a, a with
/// e >= 1, q or a not above 0, e below 0).
std::string parse_reference_elements(std::string_view given, PerihelionElements& out);

/// The outcome of looking a designation up in a catalogue.
struct ReferenceFound {
  PerihelionElements elements;
  std::string error;  ///< empty when exactly one line matched
};

/// Looks up the object named `name` in the catalogue file `path` (plain or gzipped; the orbit
/// record layout or the MPC's comet layout, or both), reading it once from start to end.
///
/// Names are matched by object_name_matches (catalogue/object_names.h) against each line's
/// designation fields and readable name: `3200`, `03200`, `(3200) Phaethon`, `Phaethon`,
/// `2000 YJ66`, `109P`, `0109P`, `109P/Swift-Tuttle`, `C/1995 O1`, `CJ95O010`, ...
/// Returned: the elements of the one line that matches, or an error (one line naming the
/// object and the file): no line matches, two or more do (the first two line numbers are
/// given), the file cannot be read, or the matching line's fields cannot be read.
ReferenceFound find_reference(const std::string& path, std::string_view name);

/// An object's likeness to the reference: NaN where not known.
struct ReferenceValues {
  double d_sh = std::numeric_limits<double>::quiet_NaN();
  double d_d = std::numeric_limits<double>::quiet_NaN();
  double d_h = std::numeric_limits<double>::quiet_NaN();
  double moid_au = std::numeric_limits<double>::quiet_NaN();
  bool moid_known = false;  ///< moid_au is the exact MOID (or NaN: none exists)
};

/// The exact MOID (au) between two conics given by their perihelia, at least one of them an
/// ellipse: the certified search of exact_moid_between, each orbit from q, which takes the less
/// needle-like ellipse as its second orbit, so that the result is the same, to the bit, with
/// the two orbits exchanged. NaN when neither is an ellipse, or for bad elements.
/// With a finite ceiling_au, a MOID shown to lie above the ceiling gives +infinity.
double moid_between_conics(const PerihelionElements& object, const PerihelionElements& reference,
                           double ceiling_au = std::numeric_limits<double>::infinity());

/// The reference orbit and the windows of a run. Safe to use from several threads at once.
class ReferenceSieve {
 public:
  ReferenceSieve(const PerihelionElements& reference, const ReferenceWindows& windows);

  /// The object's D-criteria (into `values`) and whether they pass the D windows. Cheap.
  bool passes_d_windows(const PerihelionElements& object, ReferenceValues& values) const;
  /// Whether a MOID window is given (its test is the costly one).
  bool has_moid_window() const { return windows_.has(ReferenceWindow::moid_ref); }
  /// The MOID window: the exact MOID with the reference, searched no further than the window's
  /// upper end (a MOID shown to lie above it fails). `values` is left as it is: the table's
  /// MOID is found by complete, without the ceiling.
  bool passes_moid_window(const PerihelionElements& object, ReferenceValues& values) const;
  /// Fills in the exact MOID if it is not known yet.
  void complete(const PerihelionElements& object, ReferenceValues& values) const;

 private:
  double moid(const PerihelionElements& object, double ceiling_au) const;

  PerihelionElements reference_;
  ReferenceWindows windows_;
  ExactMoidPlanet reference_record_;  // the reference as the search's second orbit, if an ellipse
};

}  // namespace orbsieve

#endif
