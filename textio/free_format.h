#ifndef ORBSIEVE_TEXTIO_FREE_FORMAT_H
#define ORBSIEVE_TEXTIO_FREE_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace orbsieve {

// Free-form reads: one value per call, from the line where the previous read
// on the unit stopped; whatever follows the value on its line is passed over.
// Every fault ends the run through the fatal I/O report ("list in",
// "invalid number", "exponent field", "bad repetition count",
// "invalid integer", "read start", ...), with the target left as it was.
// Each returns true when a value was stored, false for a null value (a
// comma or slash) or a quoted text that ran into the end of the file.

/// Text value into `text` of `length` bytes, blank padded on the right.
bool read_free_text(int unit, char* text, std::size_t length);
/// Number, converted to the nearest double.
bool read_free_real(int unit, double& value);
/// Number, truncated toward zero; out of range gives -2147483648.
bool read_free_integer(int unit, std::int32_t& value);

}  // namespace orbsieve

#endif
