// Fixed-width field codec speed: decoding catalogue lines into a record's
// items, and encoding them back.
//
//   fixed_bench [catalogue]
//
// Without an argument, 300,000 realistic 202-column lines are made in memory;
// with one, the file's lines are used as they are (their first 202 columns).
// Prints thread CPU ns per line, min / max / average over the repeats. Lines
// are decoded twice: as the catalogue reader decodes them, a whole line in
// one pass, and by the codec's decoder for any layout, field by field.

#include <algorithm>
#include <array>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/orbit_record.h"
#include "catalogue/record_layouts.h"
#include "textio/fixed_fields.h"
#include "textio/record_layout.h"

namespace {

using orbsieve::OrbitRecord;

constexpr int repeats = 9;
constexpr std::size_t generated_lines = 300000;

auto read_items(OrbitRecord& r) { return orbsieve::orbit_record_read_items(r); }
auto write_items(const OrbitRecord& r) { return orbsieve::orbit_record_write_items(r); }

// A main-belt-like orbit with the catalogue's usual number of digits.
OrbitRecord random_record(std::mt19937_64& random, std::size_t index) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto rounded = [](double value, double scale) {
    return static_cast<double>(static_cast<std::int64_t>(value * scale + 0.5)) / scale;
  };
  OrbitRecord r;
  char desig[16];
  std::snprintf(desig, sizeof desig, "%05zu  ", index % 100000);
  std::copy_n(desig, r.desig.size(), r.desig.begin());
  r.h_mag = rounded(8.0 + 12.0 * unit(random), 100);
  r.g_slope = rounded(0.15 - 0.3 * unit(random) * (index % 50 == 0 ? 1 : 0), 100);
  r.epoch_century = 'K';
  r.epoch_year_tens = 2;
  r.epoch_year_units = 5;
  r.epoch_month = 'B';
  r.epoch_day = 'L';
  r.mean_anomaly = rounded(360.0 * unit(random), 1e5);
  r.arg_perihelion = rounded(360.0 * unit(random), 1e5);
  r.node = rounded(360.0 * unit(random), 1e5);
  r.inclination = rounded(30.0 * unit(random), 1e5);
  r.eccentricity = rounded(0.4 * unit(random), 1e7);
  r.semimajor_axis = rounded(1.8 + 1.8 * unit(random), 1e7);
  r.mean_motion = rounded(0.9856076686 / (r.semimajor_axis * std::sqrt(r.semimajor_axis)), 1e8);
  const std::string_view uncertainty = "  0";
  std::copy(uncertainty.begin(), uncertainty.end(), r.uncertainty.begin());
  const std::string_view reference = " MPO467611  8406";
  std::copy(reference.begin(), reference.end(), r.reference.begin());
  r.oppositions = static_cast<std::int32_t>(1 + index % 60);
  const std::string_view tail =
      " 1893-2019 0.69 M-v 38h MPCLINUX   1804    (433) Eros               20190509";
  std::copy(tail.begin(), tail.end(), r.tail.begin());
  return r;
}

// CPU time of this thread in ns: the machine is shared, and time spent waiting
// for a core is not the codec's.
double thread_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

struct Timing {
  double min_ns = 1e300;
  double max_ns = 0;
  double sum_ns = 0;
  void add(double ns) {
    min_ns = std::min(min_ns, ns);
    max_ns = std::max(max_ns, ns);
    sum_ns += ns;
  }
};

void report(const char* what, const Timing& timing) {
  std::printf("%-28s min %7.1f  max %7.1f  avg %7.1f ns/line\n", what, timing.min_ns,
              timing.max_ns, timing.sum_ns / repeats);
}

}  // namespace

int main(int argc, char** argv) {
  const orbsieve::RecordLayout& layout = orbsieve::orbit_record_layout;
  std::vector<std::string> lines;
  if (argc > 1) {
    std::ifstream file(argv[1], std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > layout.columns()) line.resize(layout.columns());
      lines.push_back(line);
    }
    if (lines.empty()) {
      std::fprintf(stderr, "fixed_bench: no lines in %s\n", argv[1]);
      return 1;
    }
  } else {
    std::mt19937_64 random(42);
    std::string out;
    lines.reserve(generated_lines);
    for (std::size_t i = 0; i < generated_lines; ++i) {
      const OrbitRecord r = random_record(random, i);
      orbsieve::encode_fixed_line(layout, write_items(r), out);
      lines.push_back(out);
    }
  }
  std::printf("%zu lines of %zu columns\n", lines.size(), layout.columns());

  // The records for the encoding pass.
  std::vector<OrbitRecord> records(lines.size());
  std::size_t failures = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto items = read_items(records[i]);
    failures +=
        orbsieve::decode_orbit_record_line(lines[i], orbsieve::LineTail::line_end, items).status !=
        orbsieve::DecodeStatus::ok;
  }

  // Decoding as the record loop does it: every line into the same record,
  // whose items are set up once; in one pass, then field by field.
  double checksum = 0;
  OrbitRecord current;
  const auto current_items = read_items(current);
  const auto time_decoding = [&](auto decode) {
    Timing timing;
    for (int repeat = 0; repeat < repeats; ++repeat) {
      const double start = thread_ns();
      for (const std::string& line : lines) {
        decode(line, orbsieve::LineTail::line_end, current_items);
        checksum += current.semimajor_axis;
      }
      const double stop = thread_ns();
      timing.add((stop - start) / static_cast<double>(lines.size()));
    }
    return timing;
  };
  const Timing decode = time_decoding(orbsieve::decode_orbit_record_line);
  const Timing decode_by_field = time_decoding([&](std::string_view line, orbsieve::LineTail tail,
                                                   std::span<const orbsieve::ReadItem> items) {
    return orbsieve::decode_fixed_line(layout, line, tail, items);
  });

  Timing encode;
  std::string out;
  std::size_t bytes = 0;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    const double start = thread_ns();
    for (const OrbitRecord& r : records) {
      orbsieve::encode_fixed_line(layout, write_items(r), out);
      bytes += out.size();
    }
    const double stop = thread_ns();
    encode.add((stop - start) / static_cast<double>(records.size()));
  }

  const std::string items = std::to_string(orbsieve::orbit_record_item_count) + " items";
  report(("decode into " + items).c_str(), decode);
  report("  the same, field by field", decode_by_field);
  report(("encode from " + items).c_str(), encode);
  std::printf("(lines not ok: %zu; checksum %.6f; bytes written %zu)\n", failures,
              checksum, bytes);
  return 0;
}
