/*
 * Gives each test a fresh temporary working directory, with units reset and fatal I/O reports
 * thrown. It also turns a thrown report into its text.
 */
#include "testing/units_fixture.h"

#include <cstdlib>

#include "testing/fatal_io_testing.h"

namespace orbsieve {

namespace fs = std::filesystem;

void UnitsInTempDir::SetUp() {
  reset_units_for_tests();
  set_fatal_io_hook(throw_fatal_io);
  std::string pattern = (fs::temp_directory_path() / "orbsieve-units-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then names the directory it created.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  fs::permissions(dir_, fs::perms::all);
  old_cwd_ = fs::current_path();
  fs::current_path(dir_);
}

void UnitsInTempDir::TearDown() {
  reset_units_for_tests();
  set_fatal_io_hook(nullptr);
  fs::current_path(old_cwd_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string fatal_report_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const FatalIo& e) {
    return e.what();
  }
  return "(no fatal report)";
}

}  // namespace orbsieve
