#ifndef ORBSIEVE_TEXTIO_COMPRESSED_INPUT_H
#define ORBSIEVE_TEXTIO_COMPRESSED_INPUT_H

// Compressed input: the bytes of a gzip stream (RFC 1952), unpacked on a
// worker thread that hands filled blocks to the reader through a small
// bounded queue. Members written one after another read as one stream, as
// the gzip tool reads them. Memory stays the same whatever the stream
// unpacks to: the worker waits while the queue is full.

#include <cstddef>
#include <memory>
#include <string_view>

namespace orbsieve {

/// True when `bytes` begin with the gzip magic bytes 1f 8b.
inline bool begins_gzip_stream(std::string_view bytes) {
  return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
}

/// The most bytes `unread_compression` looks at: the xz magic bytes.
inline constexpr std::size_t unread_compression_magic_size = 6;

/// The compression other than gzip that `bytes` (a file's first bytes) begin with, by its magic
/// bytes: "xz", "bzip2", "zstd" or "zlib"; empty for anything else. These are not read.
/// Notes: zlib is recognised by a header of the usual 32 KiB window whose second byte is not
/// printable text (78 01, 78 9c, 78 da), so that no text line beginning with "x" is taken for it.
inline std::string_view unread_compression(std::string_view bytes) {
  const auto begins = [bytes](const char* magic, std::size_t n) {
    return bytes.substr(0, n) == std::string_view(magic, n);
  };
  if (begins("\xfd\x37zXZ\0", 6)) return "xz";
  if (begins("BZh", 3) && bytes.size() >= 4 && bytes[3] >= '1' && bytes[3] <= '9') return "bzip2";
  if (begins("\x28\xb5\x2f\xfd", 4)) return "zstd";
  if (begins("\x78\x01", 2) || begins("\x78\x9c", 2) || begins("\x78\xda", 2)) return "zlib";
  return {};
}

/// What ended a compressed stream other than its clean end.
enum class CompressedFault {
  none,
  read_error,        ///< the descriptor could not be read (see `system_error`)
  no_resources,      ///< the worker could not be started (see `system_error`)
  corrupt,           ///< a header or a block of compressed data is invalid
  truncated,         ///< the stream ends inside a member
  crc_mismatch,      ///< a member's unpacked bytes fail the CRC-32 of its trailer
  length_mismatch,   ///< a member's unpacked length differs from its trailer's
  trailing_garbage,  ///< bytes after the last member that do not begin another one
};

/// A gzip stream read from a descriptor and unpacked on a worker thread.
///
/// The worker reads the descriptor (a regular file, a pipe, a terminal,
/// standard input: anything read() serves), unpacks it, checks each
/// member's trailer, and stops at the first fault. The reader's side
/// (`read`, `fault`, `system_error`) belongs to one thread, the one that
/// made the object. The worker runs with every signal blocked, so that
/// signal handlers run on the reader's threads only.
class CompressedInput {
 public:
  /// Starts unpacking.
  ///
  /// Given: fd, a descriptor open for reading, positioned just after
  /// `first`; first, the bytes already read from fd, the start of the
  /// stream (`begins_gzip_stream(first)` is expected; other bytes are a
  /// corrupt stream).
  /// Notes: the descriptor stays owned by the caller and must stay open
  /// until the object is destroyed. A worker that cannot be started (no
  /// memory, no thread) is reported by the first `read` as
  /// CompressedFault::no_resources.
  CompressedInput(int fd, std::string_view first);

  /// Stops the worker, waking it from a wait for input or for room, and
  /// joins it. Safe at any point of the stream.
  ~CompressedInput();

  CompressedInput(const CompressedInput&) = delete;
  CompressedInput& operator=(const CompressedInput&) = delete;

  /// Asked now and then while `read` waits: true ends the wait.
  using GiveUp = bool (*)();

  /// Copies the next unpacked bytes to `dest`, waiting for the worker when
  /// none are ready.
  ///
  /// Given: dest, room for `room` bytes; room > 0; give_up, null or asked
  /// every 20 ms while the wait goes on.
  /// Returned: the count copied (1..room); 0 at the clean end of the
  /// stream, or when give_up ended the wait; -1 once a fault has ended it
  /// (`fault` tells which). Every byte unpacked before a fault is delivered
  /// before the -1; every later call returns the same again.
  long read(char* dest, std::size_t room, GiveUp give_up = nullptr);

  /// The fault that ended the stream; CompressedFault::none before one.
  CompressedFault fault() const;

  /// The system error number of a read_error or no_resources fault; 0 otherwise.
  int system_error() const;

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
  CompressedFault start_fault_ = CompressedFault::none;
  int start_error_ = 0;
};

}  // namespace orbsieve

#endif
