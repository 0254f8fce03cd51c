// Fuzz target for a whole run after the "y": arbitrary bytes as the
// parameter file and as the catalogue, in a private working directory.
//
// Input: two bytes give the parameter file's length L (little-endian, cut to
// what there is); the next L bytes are "orbsieve.ent", the rest is written to
// the file the parameter file names (when it names a plain file here).
//
// Every outcome must be one the system defines: the normal stop (status 0), a
// refusal (status 2) or a fatal report with one of the program's operation
// names; never a crash, a hang or a sanitizer report. Afterwards both report
// files must hold only complete lines of this run: a 158-column heading and
// then 202-column (selection) or 151-column (extended) lines.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "run/driver.h"
#include "run/parameters.h"
#include "textio/run_endings.h"
#include "textio/units.h"
#include "textio/units_testing.h"

namespace {

namespace fs = std::filesystem;

struct RunEnded {
  int status;
};
struct FatalIo {
  std::string operation;
};

[[noreturn]] void on_stop(int status) { throw RunEnded{status}; }
[[noreturn]] void on_fatal(const std::string&, int, std::string_view operation) {
  throw FatalIo{std::string(operation)};
}

void check(bool condition) {
  if (!condition) std::abort();
}

void put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string name_of(const std::array<char, 12>& text) {
  std::string name(text.data(), text.size());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Only names of plain files in the working directory are run: the fuzzer
// must not write elsewhere on the machine.
bool plain_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name != "." && name != "..";
}

void check_report(const std::string& name, std::size_t record_columns) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return;
  std::stringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  if (bytes.empty()) return;
  check(bytes.back() == '\n');
  std::size_t start = 0;
  bool heading = true;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    check(end - start == (heading ? 158 : record_columns));
    heading = false;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const fs::path dir = fs::temp_directory_path() / ("orbsieve-fuzz-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);  // the listing
  close(null);
  orbsieve::connect_standard_units();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  for (const auto& entry : fs::directory_iterator(fs::current_path())) fs::remove_all(entry.path());
  std::size_t length = static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8);
  data += 2;
  size -= 2;
  if (length > size) length = size;
  put("orbsieve.ent", data, length);

  orbsieve::reset_units_for_tests();
  orbsieve::set_fatal_io_hook(on_fatal);
  orbsieve::set_stop_hook(on_stop);

  // Read the names first, to keep the run inside the working directory.
  orbsieve::SearchLimits limits;
  try {
    (void)orbsieve::read_parameter_file(limits);
  } catch (const FatalIo&) {
  }
  orbsieve::reset_units_for_tests();
  const std::string catalogue = name_of(limits.catalogue_name);
  const std::string selection = name_of(limits.selection_name);
  const std::string extended = name_of(limits.extended_name);
  if (!plain_name(catalogue) || !plain_name(selection) || !plain_name(extended) ||
      catalogue == "orbsieve.ent") {
    return 0;
  }
  put(catalogue, data + length, size - length);

  static const std::set<std::string> operations = {
      "open", "no space", "read start", "write start", "fmt", "list in", "invalid number",
      "bad repetition count", "exponent field", "invalid integer", "realloc failure", "endfile",
      "write"};
  try {
    orbsieve::run_confirmed();
  } catch (const RunEnded& e) {
    check(e.status == 0 || e.status == 2);
  } catch (const FatalIo& e) {
    check(operations.count(e.operation) == 1);
    orbsieve::close_all_units();
  }
  orbsieve::reset_units_for_tests();
  check_report(selection, 202);
  check_report(extended, 151);
  return 0;
}
