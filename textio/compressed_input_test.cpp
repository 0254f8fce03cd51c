#include "textio/compressed_input.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "testing/gzip_writer.h"

namespace orbsieve {
namespace {

namespace fs = std::filesystem;
using gzip_testing::gzip;
using gzip_testing::gzip_members;

const std::string& catalogue_text() {
  static const std::string text = [] {
    std::ifstream in(fs::path(ORBSIEVE_SOURCE_DIR) / "tests/data/real/Distant.txt",
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t k = write(fd, bytes.data(), bytes.size());
    if (k <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(k));
  }
}

struct Unpacked {
  std::string data;
  CompressedFault fault = CompressedFault::none;
};

// Everything a CompressedInput gives for `stream`, fed through a pipe in
// writes of `piece` bytes and read `room` bytes at a time. The first two
// bytes are read before it starts, as a unit's stage reads them.
Unpacked unpack_through_pipe(const std::string& stream, std::size_t piece, std::size_t room) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  std::thread feeder([&] {
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      write_all(fds[1], std::string_view(stream).substr(at, piece));
    }
    close(fds[1]);
  });
  std::string first;
  char byte;
  while (first.size() < 2 && read(fds[0], &byte, 1) == 1) first.push_back(byte);
  Unpacked out;
  {
    CompressedInput input(fds[0], first);
    std::string block(room, '\0');
    long k;
    while ((k = input.read(block.data(), room)) > 0) {
      out.data.append(block, 0, static_cast<std::size_t>(k));
    }
    out.fault = input.fault();
    EXPECT_EQ(k == 0, out.fault == CompressedFault::none);
    EXPECT_EQ(input.read(block.data(), room), k);  // the end stays where it is
  }
  feeder.join();
  close(fds[0]);
  return out;
}

std::string with_byte_flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

TEST(CompressedInput, DeliversEveryByteBeforeItsEndOrFault) {
  const std::string text = catalogue_text().substr(0, 40000);
  const std::string a = text.substr(0, 25000);
  const std::string b = text.substr(25000);
  const std::string one = gzip(text);
  const std::size_t trailer = one.size() - gzip_testing::trailer_size;
  // A header with a file name and a comment, as the gzip tool may write it.
  std::string named = one;
  named[3] = '\x18';
  named.insert(gzip_testing::header_size, std::string("MPCORB.DAT\0comment\0", 19));
  // A first block of the reserved type 3.
  std::string bad_block = gzip(b);
  bad_block[gzip_testing::header_size] |= 0x06;
  struct Case {
    const char* name;
    std::string stream;
    std::string expected;
    bool prefix_only;  // a cut in the data: some leading part of it
    CompressedFault fault;
  };
  const Case cases[] = {
      {"one member", one, text, false, CompressedFault::none},
      {"members cut mid-line", gzip_members(text, 4321), text, false, CompressedFault::none},
      {"an empty member between two", gzip(a) + gzip("") + gzip(b), text, false,
       CompressedFault::none},
      {"name and comment in the header", named, text, false, CompressedFault::none},
      {"reserved block type in the second member", gzip(a) + bad_block, a, false,
       CompressedFault::corrupt},
      {"cut inside the header", one.substr(0, 5), "", false, CompressedFault::truncated},
      {"cut inside the data", one.substr(0, one.size() / 2), text, true,
       CompressedFault::truncated},
      {"cut inside the trailer", one.substr(0, one.size() - 3), text, false,
       CompressedFault::truncated},
      {"second member cut after its magic", gzip(a) + gzip(b).substr(0, 2), a, false,
       CompressedFault::truncated},
      {"a lone magic byte after the last member", one + "\x1f", text, false,
       CompressedFault::truncated},
      {"wrong CRC", with_byte_flipped(one, trailer + 1), text, false,
       CompressedFault::crc_mismatch},
      {"wrong length", with_byte_flipped(one, trailer + 4), text, false,
       CompressedFault::length_mismatch},
      {"wrong length of the first of two members",
       with_byte_flipped(gzip(a), gzip(a).size() - 1) + gzip(b), a, false,
       CompressedFault::length_mismatch},
      {"text after the last member", one + "junk\n", text, false,
       CompressedFault::trailing_garbage},
      {"zeros after the last member", one + std::string(512, '\0'), text, false,
       CompressedFault::trailing_garbage},
  };
  struct Feed {
    std::size_t piece, room;
  };
  for (const Case& c : cases) {
    for (const Feed& f : {Feed{3, 97}, Feed{4096, 1 << 17}, Feed{1 << 20, 1 << 17}}) {
      SCOPED_TRACE(std::string(c.name) + ", writes of " + std::to_string(f.piece) + ", reads of " +
                   std::to_string(f.room));
      const Unpacked u = unpack_through_pipe(c.stream, f.piece, f.room);
      EXPECT_EQ(u.fault, c.fault);
      if (c.prefix_only) {
        EXPECT_EQ(u.data, c.expected.substr(0, u.data.size()));
        EXPECT_LT(u.data.size(), c.expected.size());
      } else {
        EXPECT_EQ(u.data, c.expected);
      }
    }
  }
}

TEST(CompressedInput, StreamLargerThanTheQueueReadsWhole) {
  std::string text;
  for (int k = 0; k < 3; ++k) text += catalogue_text();
  const Unpacked u = unpack_through_pipe(gzip(text), 1 << 20, 1 << 17);
  EXPECT_EQ(u.fault, CompressedFault::none);
  EXPECT_TRUE(u.data == text);
}

// The reader gets what has arrived without waiting for more input, and
// destroying the reader stops a worker that waits for input or for room.
TEST(CompressedInput, HandsOverWhatHasArrivedAndStopsWhileWaiting) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  gzip_testing::MemberWriter writer;
  const std::string stream = writer.add("first line\n", true);
  write_all(fds[1], stream);
  char block[64];
  {
    CompressedInput input(fds[0], "");
    const long k = input.read(block, sizeof block);
    ASSERT_EQ(k, 11);
    EXPECT_EQ(std::string(block, 11), "first line\n");
  }  // the worker waits on the silent pipe here
  close(fds[1]);
  close(fds[0]);

  // Far more unpacked bytes than the queue holds, of which one block is read.
  const int fd = memfd_create("big", 0);
  ASSERT_GE(fd, 0);
  write_all(fd, gzip(std::string(16 << 20, 'x')));
  lseek(fd, 0, SEEK_SET);
  {
    CompressedInput input(fd, "");
    ASSERT_EQ(input.read(block, sizeof block), static_cast<long>(sizeof block));
    EXPECT_EQ(std::string(block, sizeof block), std::string(sizeof block, 'x'));
  }  // the worker waits for room here
  close(fd);
}

std::set<std::string> thread_ids() {
  std::set<std::string> ids;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    ids.insert(task.path().filename().string());
  }
  return ids;
}

// Signal handlers must run on the reader's thread only: the worker blocks
// the interrupt and termination signals (and every other).
TEST(CompressedInput, WorkerBlocksTheSignals) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::set<std::string> before = thread_ids();
  {
    CompressedInput input(fds[0], "");
    int workers = 0;
    for (const std::string& id : thread_ids()) {
      if (before.count(id) != 0) continue;
      std::ifstream status("/proc/self/task/" + id + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
        EXPECT_TRUE(blocked & (1ull << (SIGINT - 1))) << line;
        EXPECT_TRUE(blocked & (1ull << (SIGTERM - 1))) << line;
        ++workers;
      }
    }
    EXPECT_EQ(workers, 1);
  }
  EXPECT_EQ(thread_ids(), before);  // joined
  close(fds[1]);
  close(fds[0]);
}

// The compressions that are not read, told by their first bytes; text that merely begins
// like one of them, and gzip, are not taken for them.
TEST(UnreadCompression, MagicBytesNameTheFormat) {
  struct Case {
    std::string bytes;
    std::string_view kind;
  };
  const Case cases[] = {
      {std::string("\xfd\x37zXZ\0\0\4", 8), "xz"},
      {"\xfd\x37zXZ", ""},  // cut before the last magic byte
      {"BZh91AY&SY", "bzip2"},
      {"BZh1", "bzip2"},
      {"BZh0", ""},
      {"BZh", ""},
      {"\x28\xb5\x2f\xfd\x04", "zstd"},
      {"\x28\xb5\x2f", ""},
      {"\x78\x9c\xcb", "zlib"},
      {"\x78\xda", "zlib"},
      {std::string("\x78\x01", 2), "zlib"},
      {"x^ a heading line", ""},  // a valid zlib header, but text
      {"xyz", ""},
      {"\x1f\x8b\x08", ""},  // gzip is read
      {"", ""},
      {"00433   11.16  0.46 K1972", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unread_compression(c.bytes), c.kind) << c.bytes;
  }
}

}  // namespace
}  // namespace orbsieve
