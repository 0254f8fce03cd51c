/*
 * Builds gzip streams in memory with ISA-L deflate at level 1. MemberWriter keeps one deflate
 * stream in State. add and finish set its flush mode or end flag, then State::run drains the
 * output in 64 KiB blocks.
 */
#include "testing/gzip_writer.h"

#include <isa-l/igzip_lib.h>

#include <stdexcept>
#include <vector>

namespace orbsieve::gzip_testing {

struct MemberWriter::State {
  isal_zstream stream{};
  // Level 1 needs this working buffer, sized to the library's default for that level.
  std::vector<std::uint8_t> level_buf = std::vector<std::uint8_t>(ISAL_DEF_LVL1_DEFAULT);

  // Runs the deflater over `data` until it has given all its output.
  std::string run(std::string_view data) {
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<std::uint32_t>(data.size());
    std::string out;
    std::uint8_t block[64 * 1024];
    do {
      const std::uint32_t in_before = stream.avail_in;
      stream.next_out = block;
      stream.avail_out = sizeof block;
      if (isal_deflate(&stream) != COMP_OK) throw std::runtime_error("isal_deflate failed");
      // A pass that takes no input and gives no output while input remains would loop forever, so
      // it throws instead.
      if (stream.avail_out == sizeof block && stream.avail_in == in_before && in_before > 0) {
        throw std::runtime_error("isal_deflate takes no more input (member finished?)");
      }
      out.append(reinterpret_cast<const char*>(block), sizeof block - stream.avail_out);
    } while (stream.avail_out == 0 || stream.avail_in > 0);
    return out;
  }
};

MemberWriter::MemberWriter() : state_(std::make_unique<State>()) {
  isal_deflate_init(&state_->stream);
  state_->stream.gzip_flag = IGZIP_GZIP;
  state_->stream.level = 1;
  state_->stream.level_buf = state_->level_buf.data();
  state_->stream.level_buf_size = static_cast<std::uint32_t>(state_->level_buf.size());
}

MemberWriter::~MemberWriter() = default;

std::string MemberWriter::add(std::string_view data, bool flush) {
  state_->stream.flush = flush ? SYNC_FLUSH : NO_FLUSH;
  return state_->run(data);
}

std::string MemberWriter::finish() {
  state_->stream.flush = NO_FLUSH;
  // With empty input and end_of_stream set, the last compressed bytes and the trailer come out.
  state_->stream.end_of_stream = 1;
  return state_->run({});
}

std::string gzip(std::string_view data) {
  MemberWriter writer;
  std::string out = writer.add(data);
  return out + writer.finish();
}

std::string gzip_members(std::string_view data, std::size_t member_bytes) {
  std::string out;
  // Because this is a do-while, empty data still gives one empty member. With 10 bytes and
  // member_bytes 4, the members hold 4, 4 and 2 bytes.
  do {
    const std::string_view piece = data.substr(0, member_bytes);
    out += gzip(piece);
    data.remove_prefix(piece.size());
  } while (!data.empty());
  return out;
}

}  // namespace orbsieve::gzip_testing
