/*
 * Turns a layout text made at run time into a RecordLayout that owns copies of its text and
 * fields. A first parse with no buffer finds an error or counts the fields, and a second parse
 * fills a vector of exactly that size.
 */
#include "testing/parsed_layout.h"

#include <stdexcept>
#include <utility>

namespace orbsieve {

namespace {

parsed_layout_detail::Storage parse(std::string_view text) {
  parsed_layout_detail::Storage storage{std::string(text), {}};
  const LayoutParse counted = parse_record_layout(text, {});
  if (!counted.error.empty()) {
    throw std::invalid_argument("bad record layout \"" + storage.owned_text + "\" at " +
                                std::to_string(counted.error_at) + ": " +
                                std::string(counted.error));
  }
  storage.owned_fields.resize(counted.field_count);
  parse_record_layout(text, storage.owned_fields);
  return storage;
}

}  // namespace

ParsedLayout::ParsedLayout(std::string_view text) : ParsedLayout(parse(text)) {}

// Storage is the first base class, so it is moved in before RecordLayout is built from its
// members.
ParsedLayout::ParsedLayout(parsed_layout_detail::Storage storage)
    : Storage(std::move(storage)), RecordLayout(owned_text, owned_fields) {}

}  // namespace orbsieve
