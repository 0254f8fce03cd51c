#ifndef ORBSIEVE_TESTING_STRING_FREE_SOURCE_H
#define ORBSIEVE_TESTING_STRING_FREE_SOURCE_H

// The free-form scanner's byte source over a string, for its tests and its
// fuzz target.

#include <cstddef>
#include <string_view>

#include "textio/free_scan.h"

namespace orbsieve {

/// A `FreeSource` over a byte string. At the end of the string it reports end
/// of file, or, when built with a nonzero
/// `read_error_number`, a read error with that number (`get` then returns
/// end of file and `read_error` the number).
class StringFreeSource final : public FreeSource {
 public:
  explicit StringFreeSource(std::string_view bytes, int read_error_number = 0)
      : bytes_(bytes), error_number_(read_error_number) {}
  int get() override;
  void unget(int byte) override;
  int read_error() const override { return error_reported_ ? error_number_ : 0; }

  /// The bytes not yet delivered: where the next read starts.
  std::string_view rest() const { return bytes_.substr(next_); }
  /// An `unget` broke the contract (not the byte just read, or twice in a row);
  /// such an `unget` is ignored.
  bool misused() const { return misused_; }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
  int error_number_;
  bool error_reported_ = false;
  bool can_unget_ = false;
  bool misused_ = false;
};

}  // namespace orbsieve

#endif
