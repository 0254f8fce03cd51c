#ifndef ORBSIEVE_TESTING_PARSED_LAYOUT_H
#define ORBSIEVE_TESTING_PARSED_LAYOUT_H

// Layouts parsed at run time, from texts that tests make up as they go
// ("(F" + width + "." + decimals + ")"). The program's own layouts are
// parsed when it is compiled (record_layout<"(...)">).

#include <string>
#include <string_view>
#include <vector>

#include "textio/record_layout.h"

namespace orbsieve {

namespace parsed_layout_detail {

struct Storage {
  std::string owned_text;
  std::vector<EditField> owned_fields;
};

}  // namespace parsed_layout_detail

/// A RecordLayout that owns its text and fields. It is neither copied nor
/// moved (the layout refers to its own storage).
class ParsedLayout : private parsed_layout_detail::Storage, public RecordLayout {
 public:
  /// Given:  text, a layout text.
  /// Throws: std::invalid_argument on a malformed text, with a message giving
  ///         the 1-based character position, e.g.
  ///         «bad record layout "(A7,F6)" at 7: expected "."».
  explicit ParsedLayout(std::string_view text);

  ParsedLayout(const ParsedLayout&) = delete;
  ParsedLayout& operator=(const ParsedLayout&) = delete;

 private:
  explicit ParsedLayout(parsed_layout_detail::Storage storage);
};

}  // namespace orbsieve

#endif
