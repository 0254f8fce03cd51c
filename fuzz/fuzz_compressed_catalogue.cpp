// Fuzz target for the catalogue reader on gzipped catalogues: arbitrary bytes
// as a compressed catalogue file (the gzip magic bytes put in front when the
// input lacks them, so that every input goes through the unpacker), read as a
// run reads it: the search for the first data line, the second opening past
// the heading lines, then every record to the end.
//
// Every outcome must be one the system defines: records read to the end of
// the stream, or a fatal report of the reader or of the compressed data;
// never a crash, a hang, a leak of the worker thread or a read past a buffer.
// The fatal report is caught through the test hook instead of aborting.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalogue/catalogue.h"
#include "testing/fatal_io_testing.h"
#include "textio/units_testing.h"

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

const char* const expected_reports[] = {
    "fmt: end of file\n",
    "read start: end of file\n",
    "fmt: read unexpected character\n",
    "read: compressed data corrupt\n",
    "read: compressed data truncated\n",
    "read: compressed data fail their CRC check\n",
    "read: compressed data fail their length check\n",
    "read: trailing garbage after compressed data\n",
};

void write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t k = write(fd, bytes + done, size - done);
    if (k <= 0) std::abort();
    done += static_cast<std::size_t>(k);
  }
}

long thread_count() {
  long n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const long threads_at_rest = thread_count();
  orbsieve::reset_units_for_tests();
  orbsieve::set_fatal_io_hook(orbsieve::throw_fatal_io);
  const int fd = memfd_create("catalogue.gz", 0);
  if (fd < 0) std::abort();
  if (size < 2 || data[0] != 0x1f || data[1] != 0x8b) write_all(fd, "\x1f\x8b", 2);
  write_all(fd, data, size);
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  try {
    const int n = orbsieve::locate_data(name);
    orbsieve::open_for_data(name, n);
    orbsieve::OrbitRecord record;
    while (orbsieve::read_orbit_record(record) == orbsieve::ReadStatus::ok) {
    }
  } catch (const orbsieve::FatalIo& e) {
    const std::string report = e.what();
    bool known = false;
    for (const char* first_line : expected_reports)
      known = known || starts_with(report, first_line);
    if (!known) std::abort();
  }
  orbsieve::reset_units_for_tests();
  // The worker is always joined. A joined thread leaves /proc a moment after
  // the join returns; one that was not stays.
  for (int k = 0; thread_count() != threads_at_rest; ++k) {
    if (k == 1000) std::abort();
    usleep(1000);
  }
  close(fd);
  return 0;
}
