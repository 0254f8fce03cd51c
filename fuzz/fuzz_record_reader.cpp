// Fuzz target for the whole catalogue reader: arbitrary bytes as a catalogue
// file, read as a run reads it (the search for the first data line, the
// second opening past the heading lines, then every record to the end); then
// read again as the command-line run reads it, where the first data line may
// also be a comet line (the MPC's comet layout) and a change of layout is a fault.
//
// Every outcome must be one the system defines: records read to the end of
// the file, or a fatal report ("fmt: end of file", "read start: end of file",
// "fmt: read unexpected character", a fault of compressed data, or a comet line's
// "blank required field" or "impossible date"), never a crash or a read past a buffer.
// The fatal report is caught through the test hook instead of aborting.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/catalogue.h"
#include "testing/fatal_io_testing.h"
#include "textio/units_testing.h"

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Bytes that begin with the gzip magic are read as compressed data, so its faults are
// reports the system defines here too.
const char* const defined_reports[] = {
    "fmt: end of file\n",
    "read start: end of file\n",
    "fmt: read unexpected character\n",
    "read: compressed data corrupt\n",
    "read: compressed data truncated\n",
    "read: compressed data fail their CRC check\n",
    "read: compressed data fail their length check\n",
    "read: trailing garbage after compressed data\n",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orbsieve::reset_units_for_tests();
  orbsieve::set_fatal_io_hook(orbsieve::throw_fatal_io);
  const int fd = memfd_create("catalogue", 0);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    ssize_t k = write(fd, data + done, size - done);
    if (k <= 0) std::abort();
    done += static_cast<std::size_t>(k);
  }
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const auto expected_fault = [](const orbsieve::FatalIo& e) {
    const std::string report = e.what();
    const std::string first = report.substr(0, report.find('\n'));
    // A comet line's blank required field or impossible date names the field and its
    // columns: "e (columns 42-49): blank required field".
    const auto comet_field_fault = [&first](const std::string& why) {
      return first.size() > why.size() && first.find(" (columns ") != std::string::npos &&
             first.compare(first.size() - why.size(), why.size(), why) == 0;
    };
    for (const char* defined : defined_reports) {
      if (starts_with(report, defined)) return;
    }
    if (!comet_field_fault(": blank required field") && !comet_field_fault(": impossible date")) {
      std::abort();
    }
  };
  try {
    const int n = orbsieve::locate_data(name);
    orbsieve::open_for_data(name, n);
    orbsieve::OrbitRecord record;
    long records = 0;
    while (orbsieve::read_orbit_record(record) == orbsieve::ReadStatus::ok) {
      ++records;
      if (records > static_cast<long>(size) + 1) std::abort();  // more records than lines
    }
  } catch (const orbsieve::FatalIo& e) {
    expected_fault(e);
  }
  orbsieve::reset_units_for_tests();
  orbsieve::set_fatal_io_hook(orbsieve::throw_fatal_io);
  try {
    long records = 0;
    orbsieve::connect_catalogue(name, false);
    if (orbsieve::locate_data_of_either_layout(name, false) ==
        orbsieve::CatalogueLayout::comet) {
      orbsieve::CometRecord record;
      while (orbsieve::read_comet_record(record) == orbsieve::ReadStatus::ok) {
        if (record.line_length > orbsieve::comet_line_columns) std::abort();
        if (++records > static_cast<long>(size) + 1) std::abort();
      }
    } else {
      orbsieve::OrbitRecord record;
      while (orbsieve::read_orbit_record_unmixed(record) == orbsieve::ReadStatus::ok) {
        if (++records > static_cast<long>(size) + 1) std::abort();
      }
    }
  } catch (const orbsieve::FatalIo& e) {
    expected_fault(e);
  }
  orbsieve::reset_units_for_tests();
  close(fd);
  return 0;
}
