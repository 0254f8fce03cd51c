#ifndef ORBSIEVE_TESTING_UNITS_FIXTURE_H
#define ORBSIEVE_TESTING_UNITS_FIXTURE_H

// For tests only: the unit table in a temporary directory of the test's own, with every fatal
// I/O report caught, and the report that a piece of code ends with.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace orbsieve {

/// A test whose units start as at start-up, in a fresh temporary directory (also the working
/// directory while the test runs, open to every user so that a child run as another user can
/// work there), with fatal I/O reports thrown as FatalIo. Everything is undone afterwards.
class UnitsInTempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir_;  ///< the test's directory

 private:
  std::filesystem::path old_cwd_;
};

/// The fatal I/O report (its three or four lines) that `body` ends with, or "(no fatal report)"
/// when it returns normally. The units must have the throwing hook (UnitsInTempDir sets it).
std::string fatal_report_of(const std::function<void()>& body);

}  // namespace orbsieve

#endif
