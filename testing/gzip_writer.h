#ifndef ORBSIEVE_TESTING_GZIP_WRITER_H
#define ORBSIEVE_TESTING_GZIP_WRITER_H

// For tests, benchmarks and fuzz targets only: gzip streams made in memory
// (with Intel ISA-L's deflate), to feed the catalogue reader compressed
// catalogues, whole, in several members, or piece by piece.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orbsieve::gzip_testing {

/// One gzip member, written piece by piece.
class MemberWriter {
 public:
  MemberWriter();
  ~MemberWriter();
  MemberWriter(const MemberWriter&) = delete;
  MemberWriter& operator=(const MemberWriter&) = delete;

  /// Compresses `data`; returns the compressed bytes ready so far (the
  /// member's header first). With `flush`, everything given so far can be
  /// unpacked from what has been returned (a sync flush).
  std::string add(std::string_view data, bool flush = false);

  /// Ends the member; returns its last compressed bytes and its trailer.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// One gzip member holding `data`.
std::string gzip(std::string_view data);

/// Members holding `member_bytes` bytes of `data` each (the last one the
/// rest), one after another: one stream to a reader of concatenated members.
std::string gzip_members(std::string_view data, std::size_t member_bytes);

/// Offsets in a single-member stream made by `gzip`: its 10-byte header
/// (no optional fields) and its 8-byte trailer (CRC-32, then length).
inline constexpr std::size_t header_size = 10;
inline constexpr std::size_t trailer_size = 8;

}  // namespace orbsieve::gzip_testing

#endif
