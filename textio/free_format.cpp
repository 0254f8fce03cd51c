#include "textio/free_format.h"

#include <cerrno>
#include <cstdio>

#include "textio/free_scan.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

// The bytes of a connected unit's stream.
class UnitSource final : public FreeSource {
 public:
  explicit UnitSource(std::FILE* stream) : stream_(stream) {}
  int get() override {
    int c = getc_unlocked(stream_);
    if (c == EOF && std::ferror(stream_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    return c == EOF ? end_of_file : c;
  }
  void unget(int byte) override {
    if (byte != end_of_file) std::ungetc(byte, stream_);
  }
  int read_error() const override { return error_; }

 private:
  std::FILE* stream_;
  int error_ = 0;
};

template <typename Scan>
bool free_read(int unit, Scan scan) {
  start_read(unit, {});
  IoUnit& u = io_unit(unit);
  UnitSource source(u.stream);
  FreeOutcome outcome = scan(source);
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
