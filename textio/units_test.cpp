/*
 * Tests the unit table: opening and creating files, trimming names, cutting written files at
 * close, reading compressed or plain input, switching a unit between reading and writing, and the
 * text of fatal reports. Each test runs in the UnitsInTempDir fixture, and names are relative
 * paths. Calls that would end the run go through fatal_report_of, which gives the report text so
 * it can be compared whole. Permission tests fork and drop privileges, because root ignores
 * permission bits. Standard-input tests put a pipe on descriptor 0 and restore the saved
 * descriptor afterwards.
 */
#include "textio/units.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/fatal_io_testing.h"
#include "testing/units_fixture.h"
#include "testing/gzip_writer.h"
#include "textio/run_endings.h"
#include "textio/units_testing.h"

namespace orbsieve {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, because
// no characters are inserted.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates, so a longer earlier content never lingers. Binary mode keeps bytes such as a lone
// '\x1f' or embedded NULs exact.
void put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class UnitsTest : public UnitsInTempDir {
 protected:
  // Writes `lines` as records of unit n, as a report write does.
  static void write_lines(int n, std::initializer_list<std::string_view> lines) {
    // Each line is a statement of its own: start, one record, then end. So n lines leave n
    // records, each ended by a line end.
    for (std::string_view line : lines) {
      start_write(n, "(A5)");
      write_unit_line(n, line);
      end_fixed_statement();
    }
  }

};

// Runs `body` in a child process as an unprivileged user (the permission
// bits are not enforced for root, so a read-only file is only real there);
// returns the child's exit status, or -1 when it did not exit normally.
int run_unprivileged(const std::function<int()>& body) {
  // The child drops the group before the user, because once the user is no longer root setgid
  // would be refused. Exit 90 marks a failed drop. _exit keeps the child from running the parent's
  // exit handlers.
  pid_t pid = fork();
  if (pid == 0) {
    if (getuid() == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Trailing blanks of the name are dropped, so "keep.dat    " opens keep.dat. An existing file is
// opened for both directions and is not truncated by the open itself.
TEST_F(UnitsTest, OpeningKeepsAnExistingFileAndCreatesAMissingOneEmpty) {
  put("keep.dat", "line one\nline two\n");
  open_unit(1, "keep.dat    ");
  const IoUnit& kept = io_unit(1);
  EXPECT_TRUE(kept.can_read);
  EXPECT_TRUE(kept.can_write);
  EXPECT_FALSE(kept.last_was_write);
  EXPECT_EQ(kept.file_name, "keep.dat");
  close_unit(1);
  EXPECT_EQ(slurp("keep.dat"), "line one\nline two\n");

  // A missing file is created empty and is write-only until a read switches it (see
  // ReadingAfterWritingSwitchesDirection).
  open_unit(1, "new.dat");
  const IoUnit& made = io_unit(1);
  EXPECT_FALSE(made.can_read);
  EXPECT_TRUE(made.last_was_write);
  close_unit(1);
  ASSERT_TRUE(fs::exists("new.dat"));
  EXPECT_EQ(fs::file_size("new.dat"), 0u);
}

// Only trailing blanks are trimmed: the five inner blanks stay part of the name on disk.
TEST_F(UnitsTest, InnerBlanksOfANameAreKept) {
  open_unit(2, "res     .mpc", OpenStatus::unknown);
  close_unit(2);
  EXPECT_TRUE(fs::exists("res     .mpc"));
}

TEST_F(UnitsTest, BlankNameEndsTheRunWithNullFileName) {
  EXPECT_EQ(fatal_report_of([] { open_unit(1, "            "); }),
            "open: null file name\napparent state: unit 1 named \nlately writing direct "
            "unformatted external IO\n");
}

// The file is read-only for everyone. Run as an unprivileged user, opening with unknown status
// falls back to reading instead of failing. Return codes 10 and 11 tell which check failed in the
// child.
TEST_F(UnitsTest, ReadOnlyFileFallsBackToReadingAndRefusesAWrite) {
  put("locked.mpc", "old heading\n");
  fs::permissions("locked.mpc", fs::perms::owner_read | fs::perms::group_read |
                                    fs::perms::others_read);
  int status = run_unprivileged([] {
    open_unit(2, "locked.mpc", OpenStatus::unknown);
    if (io_unit(2).can_write || !io_unit(2).can_read) return 10;
    return fatal_report_of([] { start_write(2, "(2A50,A58)"); }) ==
                   "write start: can't write file\napparent state: unit 2 named locked.mpc\n"
                   "last format: (2A50,A58)\nlately writing sequential formatted external IO\n"
               ? 0
               : 11;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slurp("locked.mpc"), "old heading\n");
}

// With only the owner's write bit set, the open must fail on reading. The failure must come before
// any truncation, so the content survives.
TEST_F(UnitsTest, InputFileThatCannotBeReadIsNeverEmptied) {
  put("secret.ent", "label\nvalue\n");
  fs::permissions("secret.ent", fs::perms::owner_write);
  int status = run_unprivileged([] {
    // rfind with position 0 is a starts-with test: only the first report line is fixed, and the
    // rest depends on the unit state.
    return fatal_report_of([] { open_unit(1, "secret.ent"); }).rfind("open: Permission denied\n",
                                                                     0) == 0
               ? 0
               : 11;
  });
  EXPECT_EQ(status, 0);
  // Read permission is restored so the parent can read the file back.
  fs::permissions("secret.ent", fs::perms::owner_all);
  EXPECT_EQ(slurp("secret.ent"), "label\nvalue\n");
}

// The cut at the close: a report file ends after the last line this run wrote.
TEST_F(UnitsTest, CloseCutsAWrittenFileAfterItsLastLine) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // In each case "one\ntwo\n" is written. An older content that is longer (24 bytes), shorter,
  // equally long or absent must all end as exactly those 8 bytes.
  const Case cases[] = {
      {"longer", "AAAAA\nBBBBB\nCCCCC\nDDDDD\n", "one\ntwo\n"},
      {"shorter", "X\n", "one\ntwo\n"},
      {"equal", "abc\ndef\n", "one\ntwo\n"},
      {"missing", "", "one\ntwo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.before.empty()) put(c.name, c.before);
    open_unit(2, c.name, OpenStatus::unknown);
    write_lines(2, {"one", "two"});
    close_unit(2);
    EXPECT_EQ(slurp(c.name), c.after);
  }
}

// The 501-byte file must be cut to the 6 bytes written: "first\n".
TEST_F(UnitsTest, EndOfRunClosingCutsEveryWrittenFileOnce) {
  put("a.dat", std::string(500, 'x') + "\n");
  open_unit(3, "a.dat", OpenStatus::unknown);
  write_lines(3, {"first"});
  close_all_units();
  EXPECT_EQ(slurp("a.dat"), "first\n");
  EXPECT_TRUE(io_state().units_closed);
  // The units_closed flag makes the second call do nothing. The stream stays released rather than
  // being closed twice.
  close_all_units();  // runs at most once
  EXPECT_EQ(io_unit(3).stream, nullptr);
}

// Every byte a unit gives from here to its end.
std::string rest_of_unit(int n) {
  // Stops at the first negative value from unit_get, which marks the end.
  std::string bytes;
  for (int c; (c = unit_get(io_unit(n))) >= 0;) bytes.push_back(static_cast<char>(c));
  return bytes;
}

// Compressed data are known by their first two bytes, whatever the name.
TEST_F(UnitsTest, UnitReadsGzipStreamUnpackedAndOtherBytesAsTheyAre) {
  const std::string text = "line one\nline two\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // Detection goes by content, not by name. A gzip file named .dat is unpacked, and two
  // concatenated members are read as one text. Plain text named .gz is read as it is. A single
  // first byte, or a first byte followed by a different second one, is not taken as compressed.
  const Case cases[] = {
      {"catalogue.dat", gzip_testing::gzip(text), text},
      {"two_members", gzip_testing::gzip_members(text, 7), text},
      {"plain.gz", text, text},
      {"one_byte", "\x1f", "\x1f"},
      {"magic_half", "\x1f\x8c rest", "\x1f\x8c rest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, c.bytes);
    open_unit(1, c.name);
    accept_compressed_input(1);
    EXPECT_EQ(rest_of_unit(1), c.expected);
    EXPECT_EQ(io_unit(1).in.error, 0);
    close_unit(1);
    // Reading through the unpacker never rewrites the file on disk.
    EXPECT_EQ(slurp(c.name), c.bytes);
  }
}

// On standard input, after a line read as it is: the bytes already read
// ahead begin the compressed stream.
TEST_F(UnitsTest, StandardInputSwitchesToUnpackingAfterBytesReadAhead) {
  // The whole stream is written and the write end closed before reading, so the reader sees the
  // end after the compressed data.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string stream = "y\n" + gzip_testing::gzip("catalogue line\n");
  ASSERT_EQ(write(fds[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  close(fds[1]);
  const int saved = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  // Rebinds the standard units to the new descriptor 0.
  connect_standard_units();
  IoUnit& in = io_unit(stdin_unit);
  EXPECT_EQ(unit_get(in), 'y');
  EXPECT_EQ(unit_get(in), '\n');
  // Called after "y\n" has been read. Bytes already buffered past the line end must start the
  // compressed stream, or its header would be lost.
  accept_compressed_input(stdin_unit);
  EXPECT_EQ(rest_of_unit(stdin_unit), "catalogue line\n");
  dup2(saved, 0);
  close(saved);
  // Rebinding to the restored descriptor also drops the unpacker attached to the pipe.
  connect_standard_units();  // stops the unpacking of the pipe
}

// Looking at a pipe's first bytes takes none of them: they wait for the unit's readers, and
// still begin a gzip stream for accept_compressed_input. The pipe gives its bytes in pieces.
TEST_F(UnitsTest, PeekedBytesOfAPipeStayForItsReaders) {
  const std::string text = "catalogue line\n";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::size_t count;
    std::string peeked;  // what the peek returns
    std::string rest;    // what the unit then gives
  };
  // A peek may return more bytes than asked for, when they came in one piece, or fewer at the end.
  // Whatever it returns is still given to the readers. In the gzip case the peek shows the packed
  // bytes, while the reader gets the text.
  const Case cases[] = {
      {"magic in two pieces", {"\xfd", "7zXZ", std::string("\0\0", 2)}, 6,
       std::string("\xfd" "7zXZ\0\0", 7), std::string("\xfd" "7zXZ\0\0", 7)},
      {"more than asked for", {"BZh91AY&SY"}, 6, "BZh91AY&SY", "BZh91AY&SY"},
      {"the end before the count", {"BZ"}, 6, "BZ", "BZ"},
      {"nothing at all", {}, 6, "", ""},
      {"a gzip stream", {gzip_testing::gzip(text)}, 2, gzip_testing::gzip(text), text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The 20 ms pause before each piece makes the reader meet the data in separate reads. Closing
    // the write end gives the reader its end. The thread holds c by reference and is joined within
    // the same iteration.
    std::thread writer([&c, fd = fds[1]] {
      for (const std::string& piece : c.pieces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      }
      close(fd);
    });
    const int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    connect_standard_input(1);
    EXPECT_EQ(peek_input(1, c.count), c.peeked);
    accept_compressed_input(1);
    EXPECT_EQ(rest_of_unit(1), c.rest);
    writer.join();
    close_unit(1);
    dup2(saved, 0);
    close(saved);
  }
}

// A write-only unit is switched by a read start. It was just created empty, so the first get is
// already the end (-1).
TEST_F(UnitsTest, ReadingAfterWritingSwitchesDirection) {
  open_unit(1, "fresh.dat");  // created: write only
  ASSERT_FALSE(io_unit(1).can_read);
  EXPECT_EQ(start_read(1, "(A10)", true), ReadStart::ok);
  EXPECT_TRUE(io_unit(1).can_read);
  EXPECT_FALSE(io_unit(1).last_was_write);
  EXPECT_EQ(unit_get(io_unit(1)), -1);
}

// With the third argument true, a unit already at its end gives end_of_file back. Without it, the
// run ends with a report. An empty format shows as "list io".
TEST_F(UnitsTest, ReadStartAtEndHonoursTheEndBranch) {
  put("cat.dat", "x\n");
  open_unit(1, "cat.dat");
  io_unit(1).at_end = true;
  EXPECT_EQ(start_read(1, "(A1)", true), ReadStart::end_of_file);
  EXPECT_EQ(fatal_report_of([] { start_read(1, {}); }),
            "read start: end of file\napparent state: unit 1 named cat.dat\n"
            "last format: list io\nlately reading sequential formatted external IO\n");
}

TEST_F(UnitsTest, FailedReportWriteEndsTheRunWithTheSystemText) {
  // Writes to /dev/full fail with ENOSPC. The failure surfaces at the close, where the buffered
  // line is written out.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  open_unit(2, "/dev/full", OpenStatus::unknown);
  write_lines(2, {"heading"});
  EXPECT_EQ(fatal_report_of([] { close_unit(2); }),
            std::string("write: ") + std::strerror(ENOSPC) +
                "\napparent state: unit 2 (unnamed)\n"
                "lately writing sequential formatted external IO\n");
}

// Each line form of the report, from the state it prints.
TEST_F(UnitsTest, ReportLinesFollowTheState) {
  struct Case {
    int code;
    const char* operation;
    int unit;
    const char* name;  // nullptr: a standard stream
    const char* format;
    bool reading;
    const char* expected;
  };
  // Code -1 prints "end of file", and 112, 115 and 127 print fixed texts. Code 2 prints the
  // system's text for that error number, and 140 is out of range. An empty format leaves out the
  // "last format" line, and a null name prints "(unnamed)".
  const Case cases[] = {
      {-1, "fmt", 5, nullptr, "(a1)", true,
       "fmt: end of file\napparent state: unit 5 (unnamed)\nlast format: (a1)\n"
       "lately reading sequential formatted external IO\n"},
      {112, "invalid number", 1, "orbsieve.ent", "list io", true,
       "invalid number: incomprehensible list input\napparent state: unit 1 named orbsieve.ent\n"
       "last format: list io\nlately reading sequential formatted external IO\n"},
      {115, "fmt", 1, "mpcorb.dat", "(A7,2F6.2)", true,
       "fmt: read unexpected character\napparent state: unit 1 named mpcorb.dat\n"
       "last format: (A7,2F6.2)\nlately reading sequential formatted external IO\n"},
      {2, "open", 2, "res.mpc", "", true,
       "open: No such file or directory\napparent state: unit 2 named res.mpc\n"
       "lately reading sequential formatted external IO\n"},
      {127, "write start", 3, "res.dat", "(2A50,A58)", false,
       "write start: can't write file\napparent state: unit 3 named res.dat\n"
       "last format: (2A50,A58)\nlately writing sequential formatted external IO\n"},
      {140, "fmt", 1, nullptr, "", false,
       "fmt: illegal error number 140\napparent state: unit 1 (unnamed)\n"
       "lately writing sequential formatted external IO\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    IoState& s = io_state();
    s.current_unit = c.unit;
    s.last_format = c.format;
    s.reading = c.reading;
    s.sequential = s.formatted = s.external = true;
    IoUnit& u = io_unit(c.unit);
    u.named = c.name != nullptr;
    u.file_name = c.name != nullptr ? c.name : "";
    EXPECT_EQ(fatal_io_report_text(c.code, c.operation), c.expected);
    // Resets the name, since unit 1 recurs in later cases and must start unnamed.
    u.named = false;
    u.file_name.clear();
  }
}

}  // namespace
}  // namespace orbsieve
