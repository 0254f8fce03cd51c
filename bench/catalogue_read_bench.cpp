// Reading a catalogue through the record reader, beside a plain buffered read
// of the same file's bytes, in one run:
//
//   catalogue_read_bench FILE [REPEATS]
//
// Prints min/max/average seconds over the repeats for both, their ratio, and
// the heap allocations made while the records were read (there should be
// none per record).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "textio/run_endings.h"
#include "textio/units.h"

namespace {

long long allocations = 0;

}  // namespace

void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every byte of the file through the platform's buffered stream.
double plain_read(const char* path, std::size_t& bytes) {
  auto start = Clock::now();
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) std::exit(2);
  static char block[128 * 1024];
  bytes = 0;
  for (std::size_t k; (k = std::fread(block, 1, sizeof block, f)) > 0;) bytes += k;
  std::fclose(f);
  return seconds_since(start);
}

double record_read(const char* path, long long& records, long long& loop_allocations) {
  auto start = Clock::now();
  int n = orbsieve::locate_data(path);
  orbsieve::open_for_data(path, n);
  orbsieve::OrbitRecord r;
  records = 0;
  long long before = allocations;
  while (orbsieve::read_orbit_record(r) == orbsieve::ReadStatus::ok) ++records;
  loop_allocations = allocations - before;
  orbsieve::close_unit(orbsieve::catalogue_unit);
  return seconds_since(start);
}

struct Summary {
  double min = 1e300, max = 0, sum = 0;
  void add(double t) {
    min = t < min ? t : min;
    max = t > max ? t : max;
    sum += t;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: catalogue_read_bench FILE [REPEATS]\n");
    return 2;
  }
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  orbsieve::install_run_environment();
  Summary plain, records;
  std::size_t bytes = 0;
  long long count = 0, loop_allocations = 0;
  for (int k = 0; k < repeats; ++k) {
    plain.add(plain_read(argv[1], bytes));
    records.add(record_read(argv[1], count, loop_allocations));
  }
  std::printf("file: %s, %.1f MB, %lld records\n", argv[1], static_cast<double>(bytes) / 1e6,
              count);
  std::printf("plain buffered read: min %.3f s  max %.3f s  avg %.3f s\n", plain.min, plain.max,
              plain.sum / repeats);
  std::printf("record reader:       min %.3f s  max %.3f s  avg %.3f s\n", records.min,
              records.max, records.sum / repeats);
  std::printf("ratio (min/min): %.2f; heap allocations in the record loop: %lld\n",
              records.min / plain.min, loop_allocations);
  return 0;
}
