#ifndef ORBSIEVE_TESTING_FATAL_IO_TESTING_H
#define ORBSIEVE_TESTING_FATAL_IO_TESTING_H

// For tests and fuzzing only: the fatal I/O report caught as an exception
// instead of ending the process.

#include <stdexcept>
#include <string>
#include <string_view>

#include "textio/units_testing.h"

namespace orbsieve {

/// The report's text (its three or four lines) as what(), with its code and
/// operation name.
struct FatalIo : std::runtime_error {
  FatalIo(const std::string& report, int report_code, std::string_view report_operation)
      : std::runtime_error(report), code(report_code), operation(report_operation) {}
  int code;
  std::string operation;
};

/// A fatal I/O hook that throws FatalIo.
[[noreturn]] inline void throw_fatal_io(const std::string& report, int code,
                                        std::string_view operation) {
  throw FatalIo(report, code, operation);
}

}  // namespace orbsieve

#endif
