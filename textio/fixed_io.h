#ifndef ORBSIEVE_TEXTIO_FIXED_IO_H
#define ORBSIEVE_TEXTIO_FIXED_IO_H

#include <span>
#include <string_view>

#include "textio/fixed_fields.h"
#include "textio/record_layout.h"

namespace orbsieve {

enum class ReadStatus { ok, end_of_file };

/// Reads one line of unit `n` in `layout` into `items` (one per data field).
///
/// Given: n, a connected unit; layout; items; report_end, whether end of file
/// is returned to the caller (the catalogue record loop) instead of ending the
/// run.
/// Returned: ReadStatus::ok, the items filled and the unit at the beginning of
/// the next line; ReadStatus::end_of_file (only with report_end), the items
/// not to be used.
/// Notes: a line shorter than the layout gives blanks and zeros for the
/// fields past its end; bytes past the layout's last column are never looked
/// at. A bad character in a numeric field ends the run with "fmt: read
/// unexpected character"; end of file without report_end ends it with
/// "read start" or "fmt" and "end of file". A read error of the file (an
/// unreadable device, a directory) ends the run with "fmt" and the system's
/// text, whatever report_end says.
ReadStatus read_fixed_record(int n, const RecordLayout& layout, std::span<const ReadItem> items,
                             bool report_end);

namespace fixed_io_detail {

// The two halves of a read, around the decoding of the line's first
// layout.columns() bytes. begin_read is false when end of file was met before
// any byte (then with report_end only).
struct LineHead {
  std::string_view bytes;
  LineTail tail;
};
bool begin_read(int n, const RecordLayout& layout, bool report_end, LineHead& head);
ReadStatus finish_read(int n, LineTail tail, DecodeResult decoded, bool report_end);

}  // namespace fixed_io_detail

/// Reads one line of unit `n` in `layout` as read_fixed_record does, the line
/// taken apart by `decode` instead of decode_fixed_line.
///
/// Given: n, layout, report_end: as read_fixed_record; decode, called as
/// decode(line, tail) with the line's first layout.columns() bytes (a view
/// into the unit's input, without the line end) and what follows them, and
/// returning the DecodeResult that decode_fixed_line(layout, line, tail,
/// items) gives for the items it fills: a decoder made for the layout, such
/// as those of whole_line_decode.h.
/// Returned and Notes: as read_fixed_record; `decode` is not called when the
/// read meets end of file before the line.
template <typename Decode>
ReadStatus read_fixed_record_with(int n, const RecordLayout& layout, bool report_end,
                                  Decode decode) {
  fixed_io_detail::LineHead head;
  if (!fixed_io_detail::begin_read(n, layout, report_end, head)) return ReadStatus::end_of_file;
  return fixed_io_detail::finish_read(n, head.tail, decode(head.bytes, head.tail), report_end);
}

/// Writes `items` as one line of unit `n` in `layout`, followed by the line
/// end. A file that cannot be written ends the run (see `write_unit_line`).
void write_fixed_record(int n, const RecordLayout& layout, std::span<const WriteItem> items);

}  // namespace orbsieve

#endif
