/*
 * Reads one free-form value from a connected unit: each public read starts a read, wraps the unit
 * as the scanner's byte source, and turns the scanner's outcome into a stored flag, marking the
 * unit at its end and passing faults to the fatal report.
 */
#include "textio/free_format.h"


#include "textio/free_scan.h"
#include "textio/run_endings.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

// The bytes of a connected unit's stream.
class UnitSource final : public FreeSource {
 public:
  // The error is cleared so that read_error reports only errors met during this read.
  explicit UnitSource(IoUnit& unit) : unit_(unit) { unit_.in.error = 0; }
  int get() override {
    int c = unit_get(unit_);
    return c < 0 ? end_of_file : c;
  }
  void unget(int byte) override {
    // End of file took no byte from the unit, so nothing is put back.
    if (byte != end_of_file) unit_unget(unit_);
  }
  int read_error() const override { return unit_.in.error; }

 private:
  IoUnit& unit_;
};

template <typename Scan>
bool free_read(int unit, Scan scan) {
  start_read(unit, {});
  IoUnit& u = io_unit(unit);
  UnitSource source(u);
  FreeOutcome outcome = scan(source);
  // Set even when a value was stored, such as a last value with no line feed after it.
  if (outcome.met_end) u.at_end = true;
  if (outcome.kind == FreeOutcome::Kind::fault) {
    report_fatal_io(outcome.fault.code, outcome.fault.operation);
  }
  return outcome.kind == FreeOutcome::Kind::stored;
}

}  // namespace

bool read_free_text(int unit, char* text, std::size_t length) {
  return free_read(unit, [&](FreeSource& s) { return read_free_text_value(s, text, length); });
}

bool read_free_real(int unit, double& value) {
  return free_read(unit, [&](FreeSource& s) { return read_free_real_value(s, value); });
}

bool read_free_integer(int unit, std::int32_t& value) {
  return free_read(unit, [&](FreeSource& s) { return read_free_integer_value(s, value); });
}

}  // namespace orbsieve
