#include "python/catalogue_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "catalogue/catalogue.h"
#include "catalogue/designations.h"
#include "catalogue/mpc_flags.h"
#include "catalogue/pacjd.h"
#include "catalogue/record_layouts.h"
#include "dynamics/conic.h"
#include "dynamics/orbit_class.h"
#include "run/command_line.h"
#include "textio/compressed_input.h"
#include "textio/run_endings.h"
#include "textio/staging.h"

namespace orbsieve {
namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;

// The columns the search for the first data line looks at, and each layout's.
constexpr std::size_t search_columns = data_line_search_layout.columns();
constexpr std::size_t orbit_columns = orbit_record_layout.columns();
constexpr std::size_t comet_columns = comet_record_layout.columns();

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_right(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

template <std::size_t N>
std::string_view text(const std::array<char, N>& a) {
  return std::string_view(a.data(), N);
}


// The wait's give-up question of the reader on this thread (CompressedInput takes a plain
// function).
thread_local bool (*current_interrupted)() = nullptr;
thread_local bool gave_up = false;

bool give_up() {
  if (current_interrupted != nullptr && current_interrupted()) gave_up = true;
  return gave_up;
}

}  // namespace

// The catalogue's bytes in blocks: a descriptor, unpacked when it holds a gzip stream.
struct CatalogueReader::Input {
  int fd = -1;
  bool regular = false;
  std::unique_ptr<CompressedInput> unpacked;
  std::vector<char> buffer = std::vector<char>(block_size);
  std::size_t pos = 0, len = 0;
  bool at_end = false;  // no more bytes (the clean end, or `error`)
  int error = 0;        // what ended the input other than its clean end
  std::int64_t lines_left = -1;
  bool (*interrupted)() = nullptr;

  ~Input() {
    unpacked.reset();
    if (fd >= 0) ::close(fd);
  }

  // Appends bytes after `len`; false at the end of the input.
  bool refill() {
    if (at_end) return false;
    if (pos > 0) {
      std::memmove(buffer.data(), buffer.data() + pos, len - pos);
      len -= pos;
      pos = 0;
    }
    if (len == buffer.size()) buffer.resize(buffer.size() * 2);
    char* dest = buffer.data() + len;
    const std::size_t room = buffer.size() - len;
    long n;
    if (unpacked) {
      current_interrupted = interrupted;
      gave_up = false;
      n = unpacked->read(dest, room, &give_up);
      current_interrupted = nullptr;
      if (n == 0 && gave_up) throw Interrupted{};
      if (n < 0) error = compressed_fault_code(*unpacked);
    } else {
      for (;;) {
        n = ::read(fd, dest, room);
        if (n >= 0 || errno != EINTR) break;
        if (interrupted != nullptr && interrupted()) throw Interrupted{};
      }
      if (n < 0) error = errno;
    }
    if (n <= 0) {
      at_end = true;
      return false;
    }
    len += static_cast<std::size_t>(n);
    return true;
  }
};

CatalogueReader::CatalogueReader(const std::string& path, bool (*interrupted)())
    : path_(path), input_(std::make_unique<Input>()) {
  if (std::string fault = check_input_file(path, "catalogue"); !fault.empty()) {
    throw CatalogueRefusal(fault);
  }
  if (std::string fault = check_catalogue_compression(path); !fault.empty()) {
    throw CatalogueRefusal(fault);
  }
  Input& in = *input_;
  in.interrupted = interrupted;
  for (;;) {
    in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd >= 0 || errno != EINTR) break;
    if (interrupted != nullptr && interrupted()) throw Interrupted{};
  }
  if (in.fd < 0) {
    throw CatalogueRefusal("cannot read catalogue " + path + ": " + std::strerror(errno));
  }
  struct stat st {};
  in.regular = ::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode);
  // The first bytes tell the compression; a pipe keeps those it gave for the reading.
  while (in.len < unread_compression_magic_size && in.refill()) {
  }
  const std::string_view first(in.buffer.data(), in.len);
  if (const std::string fault = unread_compression_refusal(path, unread_compression(first));
      !fault.empty()) {
    throw CatalogueRefusal(fault);
  }
  if (begins_gzip_stream(first) && !in.error) {
    in.unpacked = std::make_unique<CompressedInput>(in.fd, first);
    in.len = 0;
    in.at_end = false;
  } else if (in.regular && !in.error) {
    // The lines of a plain file, counted once: an upper bound of the rows. A block at a time,
    // each looked at by the system's own search, with a pending interrupt asked between them.
    std::int64_t lines = 0;
    std::vector<char> block(block_size);
    for (off_t at = 0;;) {
      if (interrupted != nullptr && interrupted()) throw Interrupted{};
      const ssize_t n = ::pread(in.fd, block.data(), block.size(), at);
      if (n <= 0) break;
      const char* const end = block.data() + n;
      for (const char* p = block.data();
           (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) !=
           nullptr;
           ++p) {
        ++lines;
      }
      ++lines;
      at += n;
    }
    in.lines_left = lines + 1;
  }
  limits_ = open_limits();
  // As the command-line run: a > 0 for every object whose Tisserand parameter is computed.
  limits_.a_min = std::max(limits_.a_min, 0.0001);
}

CatalogueReader::~CatalogueReader() = default;

std::int64_t CatalogueReader::lines_left_at_most() const {
  return input_->lines_left < 0 ? -1 : std::max<std::int64_t>(input_->lines_left - line_number_, 0);
}

std::vector<std::string> CatalogueReader::remarks() const { return remarks_; }

// The next line's first `columns` bytes without its line end. `complete`: a line end followed
// (false: the file ended within the line). False when the file has no more bytes.
bool CatalogueReader::next_line(std::string_view& head, bool& complete, std::size_t columns) {
  if (replay_) {
    replay_ = false;
    head = std::string_view(kept_head_).substr(0, columns);
    complete = kept_complete_;
    ++line_number_;
    return true;
  }
  Input& in = *input_;
  std::size_t searched = 0;
  bool long_line = false;  // the line's head is kept in kept_head_, its rest passed over
  for (;;) {
    const char* start = in.buffer.data() + in.pos;
    const std::size_t avail = in.len - in.pos;
    if (const void* found = std::memchr(start + searched, '\n', avail - searched)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
      std::size_t content = length;
      if (content > 0 && start[content - 1] == '\r') --content;
      head = long_line ? std::string_view(kept_head_)
                       : std::string_view(start, std::min(content, columns));
      in.pos += length + 1;
      ++line_number_;
      complete = true;
      return true;
    }
    if (!long_line && avail >= block_size) {
      // A line longer than a block: only its first columns are ever looked at.
      kept_head_.assign(start, columns);
      long_line = true;
    }
    if (long_line) {
      in.pos = in.len;
      searched = 0;
    } else {
      searched = avail;
    }
    if (!in.refill()) {
      if (in.len == in.pos && !long_line) return false;
      // The file ends within this line: a CR here is an ordinary byte.
      head = long_line ? std::string_view(kept_head_)
                       : std::string_view(in.buffer.data() + in.pos,
                                          std::min(in.len - in.pos, columns));
      in.pos = in.len;
      ++line_number_;
      complete = false;
      return true;
    }
  }
}

void CatalogueReader::fault(int code, std::string_view operation, std::string_view designation) {
  ended_ = true;
  // A fault of compressed data is the unpacking read's, as in the command line's report.
  if (is_compressed_data_code(code)) operation = "read";
  std::string where = "line " + std::to_string(line_number_) + " of " + path_;
  designation = trim(designation);
  if (!designation.empty()) {
    // The catalogue's bytes are Latin-1; the report is UTF-8, as the table.
    where += " (";
    for (const char c : designation) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        where += c;
      } else {
        where += static_cast<char>(0xc0 | (byte >> 6));
        where += static_cast<char>(0x80 | (byte & 0x3f));
      }
    }
    where += ")";
  }
  throw CatalogueFault({std::string(operation) + ": " + io_message(code), where}, line_number_);
}

// The search for the first data line, as the command-line run makes it over either layout:
// the line of the first data line is kept for the first record.
void CatalogueReader::locate_data() {
  // A byte-order mark at the first bytes (after unpacking) is passed over, as the program does.
  Input& in = *input_;
  while (in.len - in.pos < utf8_byte_order_mark.size() && in.refill()) {
  }
  if (std::string_view(in.buffer.data() + in.pos, in.len - in.pos)
          .starts_with(utf8_byte_order_mark)) {
    in.pos += utf8_byte_order_mark.size();
  }
  for (;;) {
    std::string_view head;
    bool complete = false;
    if (!next_line(head, complete, search_columns)) {
      ++line_number_;
      if (input_->error != 0) fault(input_->error, "fmt", {});
      fault(code_end_of_file, "fmt", {});
    }
    if (!complete && head.size() < search_columns) {
      if (input_->error != 0) fault(input_->error, "fmt", {});
      fault(code_end_of_file, "fmt", {});
    }
    if (const std::optional<CatalogueLayout> layout = data_line_layout(head)) {
      layout_ = *layout == CatalogueLayout::comet ? Layout::comet : Layout::orbit;
      // Read again as the first record.
      kept_head_.assign(head);
      kept_complete_ = complete;
      replay_ = true;
      --line_number_;
      return;
    }
    if (!complete) {
      // A whole unterminated last line that is not a data line: the next read meets the end.
      if (input_->error != 0) fault(input_->error, "fmt", {});
      ++line_number_;
      fault(code_end_of_file, "read start", {});
    }
  }
}

CatalogueReader::Taken CatalogueReader::fill_orbit(std::string_view head, bool complete,
                                                   CatalogueRow& row) {
  OrbitRecord& r = orbit_;
  const LineTail tail = complete                          ? LineTail::line_end
                        : head.size() >= orbit_columns ? LineTail::more
                                                          : LineTail::end_of_file;
  const DecodeResult decoded = is_comet_line(head) ? DecodeResult{DecodeStatus::bad_character, 0}
                                                   : decode_orbit_record(head, tail, r);
  if (decoded.status == DecodeStatus::bad_character) {
    fault(code_unexpected_character, "fmt", head.substr(0, 7));
  }
  if (decoded.status == DecodeStatus::end_of_file || !complete) {
    ended_ = true;
    if (input_->error != 0) fault(input_->error, "fmt", {});
    return Taken::end;
  }
  if (!select_object(r, limits_, nullptr, derived_)) return Taken::skipped;
  row.designation = trim_right(text(r.desig));
  row.name = trim(text(r.tail).substr(166 - 126, 194 - 166));
  row.reals = {h_value(r),
               g_value(r),
               pacjd(r.epoch_century, r.epoch_year_tens, r.epoch_year_units, r.epoch_month,
                     r.epoch_day),
               r.mean_anomaly,
               r.arg_perihelion,
               r.node,
               r.inclination,
               r.eccentricity,
               r.mean_motion,
               r.semimajor_axis,
               derived_.peri,
               derived_.aphel,
               derived_.lon_per,
               derived_.lon_med,
               NAN};
  row.uncertainty = trim(text(r.uncertainty).substr(2));
  row.oppositions = r.oppositions;
  row.has_oppositions = true;
  row.orbit_class = orbit_class_name(asteroid_orbit_class(r));
  const Designation d = unpack_asteroid_designation(text(r.desig));
  row.number = d.number;
  row.has_number = d.number > 0;
  provisional_.assign(d.provisional());
  row.provisional = provisional_;
  const MpcFlags flags = mpc_flags(r);
  row.has_flags = flags.valid;
  row.has_mpc_orbit_type = flags.valid;
  row.mpc_orbit_type = flags.valid ? flags.orbit_type() : 0;
  row.mpc_flags = flags.valid ? std::string_view(r.tail.data() + (162 - 127), 4) : std::string_view();
  row.flags = {flags.has(mpc_neo), flags.has(mpc_km_neo), flags.has(mpc_pha),
               flags.has(mpc_critical)};
  row.orbit_type = {};
  return Taken::row;
}

CatalogueReader::Taken CatalogueReader::fill_comet(std::string_view head, bool complete,
                                                   CatalogueRow& row) {
  CometRecord& r = comet_;
  // What follows the line's first columns, as the program's reading tells it.
  const LineTail tail = head.size() >= comet_columns ? LineTail::more
                        : complete                   ? LineTail::line_end
                                                     : LineTail::end_of_file;
  const CometLineTaken taken = take_comet_line(head, tail, r);
  if (taken.blank) {
    if (complete) return Taken::skipped;
    ended_ = true;
    if (input_->error != 0) fault(input_->error, "fmt", {});
    return Taken::end;
  }
  if (taken.decoded.status == DecodeStatus::bad_character) {
    fault(code_unexpected_character, "fmt", head.substr(0, 12));
  }
  if (taken.decoded.status == DecodeStatus::ok &&
      taken.fault.kind != CometLineFault::Kind::none) {
    fault(taken.fault.kind == CometLineFault::Kind::blank_field ? code_blank_field
                                                                : code_impossible_date,
          taken.fault.field, head.substr(0, 12));
  }
  if (taken.decoded.status == DecodeStatus::end_of_file || (!complete && !taken.unended)) {
    ended_ = true;
    if (input_->error != 0) fault(input_->error, "fmt", {});
    return Taken::end;
  }
  // The last line without its line end is a comet as any other: the next read meets the end.
  const ConicOrbit o = comet_orbit(r);
  if (!o.is_orbit) {
    // Named, never selected.
    remarks_.push_back(
        not_an_orbit_remark(line_number_, catalogue_line_designation(r.text(), true)));
    return Taken::skipped;
  }
  if (!select_comet(o, r.h_mag, limits_, nullptr, derived_)) return Taken::skipped;
  const std::string_view line = r.text();
  row.designation = trim(line.substr(0, 12));
  row.name = trim(text(r.name));
  row.reals = {r.h_mag,           r.g_slope,     o.epoch_jd,       o.mean_anomaly_deg,
               o.argper_deg,      o.node_deg,    o.incl_deg,       o.e,
               o.mean_motion_deg, o.a_au,        derived_.peri,    derived_.aphel,
               derived_.lon_per,  derived_.lon_med, o.perihelion_jd};
  row.uncertainty = {};
  row.has_oppositions = false;
  row.orbit_class = orbit_class_name(comet_orbit_class(o));
  const Designation d = unpack_comet_designation(line.substr(0, std::min<std::size_t>(4, line.size())),
                                                 r.orbit_type,
                                                 line.size() > 5 ? line.substr(5, 7) : std::string_view());
  row.number = d.number;
  row.has_number = d.number > 0;
  provisional_.assign(d.provisional());
  row.provisional = provisional_;
  row.has_flags = false;
  row.has_mpc_orbit_type = false;
  row.mpc_flags = {};
  row.orbit_type = trim(std::string_view(&r.orbit_type, 1));
  return Taken::row;
}

bool CatalogueReader::next(CatalogueRow& row) {
  if (layout_ == Layout::unknown && !ended_) locate_data();
  const std::size_t columns = layout_ == Layout::comet ? comet_columns : orbit_columns;
  while (!ended_) {
    std::string_view head;
    bool complete = false;
    if (!next_line(head, complete, columns)) {
      ended_ = true;
      if (input_->error != 0) {
        ++line_number_;
        fault(input_->error, "fmt", {});
      }
      return false;
    }
    const Taken taken = layout_ == Layout::comet ? fill_comet(head, complete, row)
                                                 : fill_orbit(head, complete, row);
    if (taken == Taken::end) return false;
    if (taken == Taken::row) return true;
  }
  return false;
}

}  // namespace orbsieve
