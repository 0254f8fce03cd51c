/*
 * Turns the --reference option into a reference orbit and measures objects against it. Elements
 * given as NAME=VALUE items are parsed here. A name is looked up by reading a plain or gzipped
 * catalogue line by line through LineReader; exactly one line must match, and its comet or orbit
 * fields are decoded into perihelion elements. ReferenceSieve holds those elements, the run's
 * windows and a search record prepared once from the reference. passes_d_windows is the cheap
 * first test, passes_moid_window runs the exact MOID search cut off at the window's upper end, and
 * complete fills the table's MOID with no cut-off, at most once per object.
 */
#include "run/reference.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "catalogue/comet_record.h"
#include "catalogue/object_names.h"
#include "catalogue/orbit_record.h"
#include "catalogue/record_layouts.h"
#include "dynamics/conic.h"
#include "dynamics/exact_moid_between.h"
#include "textio/compressed_input.h"

namespace orbsieve {
namespace {

// Strips only spaces and tabs from both ends, so a carriage return or other whitespace stays; an
// all-blank input gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Columns first..last (1-based, inclusive) of a line, as far as the line goes.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
  // A line shorter than the first column gives an empty view; substr clamps the count, so
  // columns("abcde", 4, 10) gives "de".
  if (line.size() < first) return {};
  return line.substr(first - 1, last - first + 1);
}

// Whether the catalogue line (either layout) holds the object that `name` names.
bool line_matches(std::string_view line, const ObjectName& name) {
  // Comet lines are tested first. A comet's identity comes from columns 1-12 and 103-158, an orbit
  // line's from columns 1-7 and 167-194, and a line of neither layout never matches.
  if (is_comet_line(line)) {
    return object_name_matches(name, comet_identity(columns(line, 1, 12), columns(line, 103, 158)));
  }
  if (is_orbit_data_line(line)) {
    return object_name_matches(name,
                               asteroid_identity(columns(line, 1, 7), columns(line, 167, 194)));
  }
  return false;
}

// Reads a file (plain or gzipped) line by line.
class LineReader {
 public:
  // A failed open sets only error_; callers check error() before calling next, as find_reference
  // does.
  explicit LineReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0) {
      error_ = std::strerror(errno);
      return;
    }
    // The first two bytes are read to sniff a gzip header. They are already consumed from the
    // descriptor, so they are handed on: to CompressedInput as its start, or into buffer_ as the
    // first text. A file under two bytes gives a shorter start, down to empty.
    char first[2];
    const ssize_t n = ::read(fd_, first, sizeof first);
    if (n < 0) {
      error_ = std::strerror(errno);
      return;
    }
    const std::string_view start(first, static_cast<std::size_t>(n));
    if (begins_gzip_stream(start)) {
      gzip_ = std::make_unique<CompressedInput>(fd_, start);
    } else {
      buffer_.assign(start);
    }
  }
  // gzip_ was built on fd_, so it is released before the descriptor is closed.
  ~LineReader() {
    gzip_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  const std::string& error() const { return error_; }

  // The next line without its line end (and a carriage return before it); false at the end
  // or at a fault (error() then says which).
  bool next(std::string_view& line, LineTail& tail) {
    // Each pass returns a complete line from buffer_, or returns the unterminated last line once
    // reading has ended, or compacts and refills. The returned view points into buffer_ and stays
    // valid only until the next call, which may erase or reallocate it.
    for (;;) {
      const std::size_t end = buffer_.find('\n', at_);
      if (end != std::string::npos) {
        line = std::string_view(buffer_).substr(at_, end - at_);
        // One carriage return is stripped so CRLF files give the same lines: "abc\r\n" gives
        // "abc".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at_ = end + 1;
        tail = LineTail::line_end;
        return true;
      }
      // Reading has ended, at end of data or at a fault. Text left without a final newline is
      // returned once, marked end_of_file, and the next call returns false.
      if (ended_) {
        if (at_ >= buffer_.size()) return false;
        line = std::string_view(buffer_).substr(at_);
        at_ = buffer_.size();
        tail = LineTail::end_of_file;
        return true;
      }
      // Drops the lines already returned, so the buffer holds only the unfinished line before a
      // chunk is appended and does not grow with the file.
      buffer_.erase(0, at_);
      at_ = 0;
      fill();
    }
  }

 private:
  // Appends up to 64 KiB from the decompressor or straight from the descriptor. A zero count marks
  // the end. A negative count also ends reading and records error_, and callers must check it,
  // because next reports a fault the same way it reports the end.
  void fill() {
    char chunk[1 << 16];
    long n = 0;
    if (gzip_) {
      n = gzip_->read(chunk, sizeof chunk);
      if (n < 0) error_ = "its compressed data are damaged";
    } else {
      n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0) error_ = std::strerror(errno);
    }
    if (n <= 0) {
      ended_ = true;
      return;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }

  int fd_ = -1;
  std::unique_ptr<CompressedInput> gzip_;
  std::string buffer_;
  // Offset in buffer_ of the first byte not yet returned as part of a line.
  std::size_t at_ = 0;
  // Set once a read gives zero or fewer bytes; after that, fill is not called again.
  bool ended_ = false;
  std::string error_;
};

// The whole text must be one number and its value finite. from_chars accepts "inf" and "nan",
// which fail here, and a trailing "1.5x" fails too. An empty text fails because from_chars finds
// no number in it.
bool read_real(std::string_view text, double& value) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value);
}

// Field order is argper, node, incl, e, q, followed by a true flag; the MOID search takes each
// orbit from q, not a.
PairOrbit pair_orbit(const PerihelionElements& o) {
  return {o.argper_deg, o.node_deg, o.incl_deg, o.e, o.q_au, true};
}

// A MOID shown to lie above the search ceiling becomes +infinity, so it fails any window with a
// finite upper end.
double moid_of(const ExactMoidResult& r) {
  if (r.above_ceiling) return std::numeric_limits<double>::infinity();
  return r.moid_au;
}

// Closed at both ends; a NaN value fails because both comparisons are false.
bool inside(double value, double min, double max) { return min <= value && value <= max; }

}  // namespace

// Any '=' marks elements, so "q=1" is read as elements while "3200" or "109P" is read as a
// designation.
bool is_elements_text(std::string_view given) { return given.find('=') != std::string_view::npos; }

// Items are split on commas, and each name's index k in names fixes its slot in values: 0 q, 1 a,
// 2 e, 3 i, 4 node, 5 argper. For example, "a=2, e=0.5, i=10, node=20, argper=30" gives q = 2 * (1
// - 0.5) = 1. The first problem found is returned, and `out` is written only after every check has
// passed.
std::string parse_reference_elements(std::string_view given, PerihelionElements& out) {
  const std::string prefix = "--reference " + std::string(given) + ": ";
  constexpr std::array<const char*, 6> names = {"q", "a", "e", "i", "node", "argper"};
  std::array<std::optional<double>, 6> values{};
  std::string_view rest = given;
  for (;;) {
    const std::size_t comma = rest.find(',');
    // An empty item, from a trailing comma or ",,", has no '=' and gets the usage message.
    const std::string_view item = trim(rest.substr(0, comma));
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      return prefix + "give elements as q=..,e=..,i=..,node=..,argper=.. (a= for q= for an ellipse)";
    }
    const std::string_view name = trim(item.substr(0, equals));
    std::string_view text = trim(item.substr(equals + 1));
    // from_chars takes no leading '+', so one is stripped here to allow "+12.5".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::size_t k = 0;
    while (k < names.size() && name != names[k]) ++k;
    if (k == names.size()) {
      return prefix + "unknown element " + std::string(name) +
             "; give q (or a), e, i, node and argper";
    }
    // A repeated name is refused rather than letting the later value win.
    if (values[k]) return prefix + std::string(name) + " is given twice";
    double x = 0;
    if (!read_real(text, x)) return prefix + std::string(text) + " is not a number";
    values[k] = x;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // The checks run in this order: both q and a given, then e, i, node and argper missing, then
  // neither q nor a given.
  if (values[0] && values[1]) return prefix + "give q or a, not both";
  for (std::size_t k = 2; k < names.size(); ++k) {
    if (!values[k]) return prefix + "no " + names[k] + " given";
  }
  if (!values[0] && !values[1]) return prefix + "no q (or a) given";
  const double e = *values[2];
  if (e < 0) return prefix + "e must not be negative";
  if (values[1]) {
    // a with e >= 1 is refused, since q = a(1 - e) would not be positive for a positive a.
    if (e >= 1) return prefix + "a is for an ellipse (e < 1); give q for an open orbit";
    if (!(*values[1] > 0)) return prefix + "a must be above 0";
    out.q_au = *values[1] * (1.0 - e);
  } else {
    if (!(*values[0] > 0)) return prefix + "q must be above 0";
    out.q_au = *values[0];
  }
  out.e = e;
  out.incl_deg = *values[3];
  out.node_deg = *values[4];
  out.argper_deg = *values[5];
  return {};
}

// The scan goes on after the first match, so a second matching line is reported with both line
// numbers instead of the first being taken silently. It stops at that second match or at a read
// fault.
ReferenceFound find_reference(const std::string& path, std::string_view name) {
  ReferenceFound found;
  const std::string about = "--reference " + std::string(name) + ": ";
  // An empty parsed name is refused before the file is opened.
  const ObjectName q = parse_object_name(name);
  if (q.empty()) {
    found.error = about + "give a designation, a number or elements";
    return found;
  }
  LineReader reader(path);
  std::string_view line;
  LineTail tail = LineTail::line_end;
  std::size_t line_number = 0, first_match = 0;
  std::string matched;
  LineTail matched_tail = LineTail::line_end;
  // error() is checked before each next, so a failed open never reads and a read fault ends the
  // loop.
  while (reader.error().empty() && reader.next(line, tail)) {
    ++line_number;
    if (!line_matches(line, q)) continue;
    if (first_match != 0) {
      found.error = about + "found twice in " + path + " (lines " + std::to_string(first_match) +
                    " and " + std::to_string(line_number) + "); give a designation of one object";
      return found;
    }
    first_match = line_number;
    // The line is copied because its view points into the reader's buffer, which later reads
    // overwrite.
    matched.assign(line);
    matched_tail = tail;
  }
  if (!reader.error().empty()) {
    found.error = about + "cannot read " + path + ": " + reader.error();
    return found;
  }
  if (first_match == 0) {
    found.error = about + "not found in " + path;
    return found;
  }
  const std::string where = path + " line " + std::to_string(first_match);
  // The copy is decoded by its own layout, together with the line end the reader saw for it.
  if (is_comet_line(matched)) {
    CometRecord r;
    if (decode_comet_record(matched, matched_tail, r).status != DecodeStatus::ok) {
      found.error = about + "the fields of " + where + " cannot be read";
      return found;
    }
    const ConicOrbit o = comet_orbit(r);
    // The elements are filled even when the record holds no orbit, with the error set beside them;
    // callers go by error.
    found.elements = {o.q_au, o.e, o.incl_deg, o.node_deg, o.argper_deg};
    if (!o.is_orbit) found.error = about + where + " holds no orbit";
    return found;
  }
  OrbitRecord r;
  if (decode_orbit_record(matched, matched_tail, r).status != DecodeStatus::ok) {
    found.error = about + "the fields of " + where + " cannot be read";
    return found;
  }
  // Orbit lines carry a and e, so q = a(1 - e): a = 2.5 and e = 0.2 give q = 2.0.
  found.elements = {r.semimajor_axis * (1.0 - r.eccentricity), r.eccentricity, r.inclination,
                    r.node, r.arg_perihelion};
  // Only a bound ellipse with a above 0 is accepted from an orbit line; a NaN field fails each of
  // these comparisons.
  if (!(r.semimajor_axis > 0 && r.eccentricity >= 0 && r.eccentricity < 1)) {
    found.error = about + where + " holds no orbit";
  }
  return found;
}

// Builds both search orbits afresh on each call, while ReferenceSieve prepares its reference
// record once.
double moid_between_conics(const PerihelionElements& object, const PerihelionElements& reference,
                           double ceiling_au) {
  return moid_of(exact_moid_between(pair_orbit(object), pair_orbit(reference), ceiling_au));
}

// The reference's search record is derived once here and reused by every moid call. The windows
// are copied, so later changes to the caller's windows have no effect.
ReferenceSieve::ReferenceSieve(const PerihelionElements& reference,
                               const ReferenceWindows& windows)
    : reference_(reference),
      windows_(windows),
      reference_record_(pair_orbit_record(pair_orbit(reference))) {}

bool ReferenceSieve::passes_d_windows(const PerihelionElements& object,
                                      ReferenceValues& values) const {
  // All three D-criteria are stored in values even when a window fails. Window slots 0 to 2 follow
  // ReferenceWindow's dsh, dd, dh order.
  const DCriteria d = d_criteria(object, reference_);
  values.d_sh = d.d_sh;
  values.d_d = d.d_d;
  values.d_h = d.d_h;
  const double measures[3] = {d.d_sh, d.d_d, d.d_h};
  for (std::size_t k = 0; k < 3; ++k) {
    if (windows_.given[k] && !inside(measures[k], windows_.min[k], windows_.max[k])) return false;
  }
  return true;
}

double ReferenceSieve::moid(const PerihelionElements& object, double ceiling_au) const {
  return moid_of(exact_moid_between(pair_orbit(object), pair_orbit(reference_), reference_record_,
                                    ceiling_au));
}

bool ReferenceSieve::passes_moid_window(const PerihelionElements& object,
                                        ReferenceValues& values) const {
  // The MOID window's slot in min, max and given.
  constexpr std::size_t w = static_cast<std::size_t>(ReferenceWindow::moid_ref);
  const double max = windows_.max[w];
  // An upper end at the largest double is taken as no ceiling, so the search is never cut short.
  // Any smaller upper end lets the search stop once the MOID is shown to lie above it; moid_of
  // turns that into +infinity, and the window then fails.
  const double ceiling =
      max >= std::numeric_limits<double>::max() ? std::numeric_limits<double>::infinity() : max;
  // The table's value is found without the ceiling (complete), so that it is the same with
  // and without the window.
  (void)values;
  return inside(moid(object, ceiling), windows_.min[w], windows_.max[w]);
}

// Does nothing when the MOID is already known. Otherwise the search runs with no ceiling, so the
// value does not depend on whether a MOID window ran; a NaN result still counts as known.
void ReferenceSieve::complete(const PerihelionElements& object, ReferenceValues& values) const {
  if (values.moid_known) return;
  values.moid_au = moid(object, std::numeric_limits<double>::infinity());
  values.moid_known = true;
}

}  // namespace orbsieve
