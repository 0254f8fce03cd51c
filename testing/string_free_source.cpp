/*
 * Serves a string's bytes one at a time and allows one unget of the byte just read. Reaching the
 * end reports the configured read error, if it is nonzero.
 */
#include "testing/string_free_source.h"

namespace orbsieve {

int StringFreeSource::get() {
  if (next_ >= bytes_.size()) {
    can_unget_ = false;
    if (error_number_ != 0) error_reported_ = true;
    return end_of_file;
  }
  can_unget_ = true;
  return static_cast<unsigned char>(bytes_[next_++]);
}

void StringFreeSource::unget(int byte) {
  if (!can_unget_ || byte != static_cast<unsigned char>(bytes_[next_ - 1])) {
    misused_ = true;
  } else {
    --next_;
  }
  can_unget_ = false;
}

}  // namespace orbsieve
