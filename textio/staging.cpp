#include "textio/staging.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "textio/run_endings.h"
#include "textio/signal_hold.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

constexpr std::size_t stage_capacity = 64 * 1024;
constexpr std::size_t input_capacity = 128 * 1024;

bool is_regular(int fd) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// A pipe, FIFO, socket or terminal: a write may wait for a reader.
bool may_wait_for_reader(int fd) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 &&
         (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode));
}

// The end of the next piece of data[from, n) for a descriptor that may wait: the whole lines
// that fit in PIPE_BUF bytes (a pipe takes such a write whole or not at all), or PIPE_BUF bytes
// of a longer line. Async-signal-safe.
std::size_t piece_end(const char* data, std::size_t from, std::size_t n) {
  const std::size_t limit = n - from <= PIPE_BUF ? n : from + PIPE_BUF;
  if (limit == n) return n;
  for (std::size_t k = limit; k > from; --k) {
    if (data[k - 1] == '\n') return k;
  }
  return limit;
}

// Writes data[progress, n) to a descriptor that may wait, piece by piece, each once the
// descriptor has room; the caller holds the endings off, and they are let through only while
// the descriptor has none. `progress` counts the bytes handed over. Returns 0 or the system
// error number of the failed write.
int send_waiting(const OutputStage& out, const char* data, std::size_t n,
                 std::atomic<std::size_t>& progress) {
  sigset_t free_mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &free_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&free_mask, sig);
  pollfd ready{out.fd, POLLOUT, 0};
  while (progress.load() < n) {
    const int now = poll(&ready, 1, 0);
    if (now < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (now == 0) {
      // No room: the wait lets the endings through. A request that waits for the run to finish
      // ends it here, since finishing would wait as well.
      if (finish_requested()) end_at_request_now();
      if (ppoll(&ready, 1, nullptr, &free_mask) < 0 && errno != EINTR) return errno;
      continue;
    }
    // Room, or a fault (a reader gone, POLLERR) that the write reports.
    const std::size_t from = progress.load();
    const std::size_t end = piece_end(data, from, n);
    const ssize_t k = write(out.fd, data + from, end - from);
    if (k < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    if (k == 0) return EIO;
    progress.store(from + static_cast<std::size_t>(k));
  }
  return 0;
}

// Prepares the input stage for a read: memory at the first read, the
// untaken bytes moved to the front, and room doubled when none is left.
void make_input_room(InputStage& in) {
  if (!in.data) {
    in.data.reset(new char[input_capacity]);
    in.capacity = input_capacity;
  }
  // The untaken bytes move to the front, and with them the marked byte and all after it.
  const std::size_t keep = std::min(in.pos, in.mark);
  if (keep == in.len) {
    in.pos = in.len = 0;
    if (in.mark != InputStage::no_mark) in.mark = 0;
  } else if (keep > 0) {
    std::memmove(in.data.get(), in.data.get() + keep, in.len - keep);
    in.len -= keep;
    in.pos -= keep;
    if (in.mark != InputStage::no_mark) in.mark -= keep;
  }
  if (in.len == in.capacity) {
    std::unique_ptr<char[]> wider(new char[2 * in.capacity]);
    std::memcpy(wider.get(), in.data.get(), in.len);
    in.data = std::move(wider);
    in.capacity *= 2;
  }
}

// A line longer than the whole stage goes to the file on its own.
void write_long_line(int n, OutputStage& out, std::string_view line) {
  SignalHold hold;
  std::string whole(line);
  whole.push_back('\n');
  std::size_t done = 0;
  if (out.may_wait) {
    std::atomic<std::size_t> progress{0};
    errno = send_waiting(out, whole.data(), whole.size(), progress);
    done = progress.load();
  } else {
    done = put_bytes(out, whole.data(), whole.size());
  }
  if (done == whole.size()) {
    out.base += static_cast<long long>(done);
  } else if (n != stdout_unit) {
    report_fatal_io(errno != 0 ? errno : EIO, "write");
  }
}


// Fills the stage from the unpacked stream.
bool refill_unpacked(InputStage& in) {
  // A wait for more data ends when an interrupt asks the run to finish.
  const CompressedInput::GiveUp give_up =
      finish_before_ending_active() ? &finish_requested : nullptr;
  long k = in.unpacked->read(in.data.get() + in.len, in.capacity - in.len, give_up);
  if (k > 0) {
    in.len += static_cast<std::size_t>(k);
    return true;
  }
  if (k < 0) in.error = compressed_fault_code(*in.unpacked);
  return false;
}

// With the stage's untaken bytes at its front: when they begin a gzip
// stream, they go to an unpacker, which reads the rest of the file, and the
// stage starts empty. Two bytes tell; a pipe may deliver them apart.
void switch_if_compressed(IoUnit& u) {
  InputStage& in = u.in;
  in.look_for_compressed = false;
  const int fd = u.stream != nullptr ? fileno(u.stream) : -1;
  while (in.len == 1 && in.data[0] == '\x1f') {
    ssize_t k = read(fd, in.data.get() + 1, in.capacity - 1);
    if (k > 0) {
      in.len += static_cast<std::size_t>(k);
    } else if (k == 0 || errno != EINTR) {
      break;  // one byte, then the end or a fault: not compressed data
    }
  }
  const std::string_view held(in.data.get(), in.len);
  if (!begins_gzip_stream(held)) return;
  in.unpacked = std::make_unique<CompressedInput>(fd, held);
  in.len = 0;
}

// Waits until `fd` has bytes to read (or its end), unless an interrupt asks the run to finish
// first; then returns false. Only while requests wait for the run to finish: a signal must not
// slip in between the check and a read that would wait for a writer who never comes. The
// endings are held off but for the wait itself, where a request breaks it.
bool wait_unless_finish_requested(int fd) {
  if (!finish_before_ending_active() || fd < 0) return true;
  sigset_t free_mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &free_mask);
  SignalHold hold;
  pollfd ready{fd, POLLIN, 0};
  for (;;) {
    if (finish_requested()) return false;
    if (ppoll(&ready, 1, nullptr, &free_mask) >= 0 || errno != EINTR) return true;
  }
}

}  // namespace

int compressed_fault_code(const CompressedInput& unpacked) {
  switch (unpacked.fault()) {
    case CompressedFault::none:
      return 0;
    case CompressedFault::read_error:
    case CompressedFault::no_resources:
      return unpacked.system_error() != 0 ? unpacked.system_error() : EIO;
    case CompressedFault::corrupt:
      return code_compressed_corrupt;
    case CompressedFault::truncated:
      return code_compressed_truncated;
    case CompressedFault::crc_mismatch:
      return code_compressed_crc;
    case CompressedFault::length_mismatch:
      return code_compressed_length;
    case CompressedFault::trailing_garbage:
      return code_compressed_trailing_garbage;
  }
  return code_compressed_corrupt;
}

void attach_stage(IoUnit& u, long long base) {
  stop_unpacking(u.in);
  u.in.pos = u.in.len = 0;
  u.in.mark = InputStage::no_mark;
  u.in.error = 0;
  u.in.line_number = 0;
  u.in.line_head = {};
  u.out.fd = u.stream ? fileno(u.stream) : -1;
  u.out.regular = u.named && is_regular(u.out.fd);
  u.out.may_wait = !u.out.regular && may_wait_for_reader(u.out.fd);
  u.out.base = base;
  u.out.staged.store(0);
  u.out.sent.store(0);
}

void ensure_stage_memory(IoUnit& u) {
  if (u.out.data) return;
  u.out.data.reset(new char[stage_capacity]);
  u.out.capacity = stage_capacity;
}

std::size_t put_bytes(const OutputStage& out, const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t k = out.regular
                    ? pwrite(out.fd, data + done, n - done, static_cast<off_t>(out.base) +
                                                                static_cast<off_t>(done))
                    : write(out.fd, data + done, n - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (k == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(k);
  }
  return done;
}

int flush_stage(IoUnit& u) {
  OutputStage& out = u.out;
  std::size_t n = out.staged.load();
  if (n == 0 || out.fd < 0) {
    out.staged.store(0);
    return 0;
  }
  SignalHold hold;
  std::size_t done = 0;
  int err = 0;
  if (out.may_wait) {
    out.sent.store(0);
    err = send_waiting(out, out.data.get(), n, out.sent);
    done = out.sent.load();
    out.sent.store(0);
  } else {
    done = put_bytes(out, out.data.get(), n);
    err = done == n ? 0 : (errno != 0 ? errno : EIO);
  }
  if (err == 0) {
    out.base += static_cast<long long>(n);
    out.staged.store(0);
    return 0;
  }
  std::size_t good = done;
  while (good > 0 && out.data[good - 1] != '\n') --good;
  out.base += static_cast<long long>(good);
  out.staged.store(0);
  return err;
}

void put_staged_without_waiting(const OutputStage& out) {
  const std::size_t staged = out.staged.load();
  if (staged == 0 || !out.data) return;
  if (!out.may_wait) {
    put_bytes(out, out.data.get(), staged);
    return;
  }
  std::size_t from = out.sent.load();
  pollfd ready{out.fd, POLLOUT, 0};
  while (from < staged) {
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLOUT) == 0) return;
    const std::size_t end = piece_end(out.data.get(), from, staged);
    const ssize_t k = write(out.fd, out.data.get() + from, end - from);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;
    from += static_cast<std::size_t>(k);
  }
}

bool cut_file(IoUnit& u) {
  if (!u.named || !u.seekable || !u.out.regular) return true;
  struct stat st;
  if (fstat(u.out.fd, &st) != 0) return false;
  if (u.out.base >= static_cast<long long>(st.st_size)) return true;
  return ftruncate(u.out.fd, static_cast<off_t>(u.out.base)) == 0;
}

bool refill_input(IoUnit& u) {
  InputStage& in = u.in;
  if (finish_requested()) return false;
  make_input_room(in);
  if (in.unpacked) return refill_unpacked(in);
  int fd = u.stream != nullptr ? fileno(u.stream) : -1;
  for (;;) {
    if (!wait_unless_finish_requested(fd)) return false;
    ssize_t k = read(fd, in.data.get() + in.len, in.capacity - in.len);
    if (k > 0) {
      in.len += static_cast<std::size_t>(k);
      if (in.look_for_compressed) {
        switch_if_compressed(u);
        if (in.unpacked) return refill_unpacked(in);
      }
      return true;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) in.error = errno;
    return false;
  }
}

void accept_compressed_input(int n) {
  IoUnit& u = io_unit(n);
  InputStage& in = u.in;
  in.look_for_compressed = true;
  if (in.pos == in.len) return;  // the next refill looks
  make_input_room(in);
  switch_if_compressed(u);
}

std::string_view peek_input(int n, std::size_t count) {
  IoUnit& u = io_unit(n);
  InputStage& in = u.in;
  // A pipe may deliver the bytes wanted in more than one piece.
  while (in.len - in.pos < count && refill_input(u)) {
  }
  if (in.pos == in.len) return {};
  return std::string_view(in.data.get() + in.pos, in.len - in.pos);
}

void mark_input(int n) {
  InputStage& in = io_unit(n).in;
  in.mark = in.pos;
  in.mark_line_number = in.line_number;
}

void return_to_input_mark(int n) {
  InputStage& in = io_unit(n).in;
  if (in.mark == InputStage::no_mark) return;
  in.pos = in.mark;
  in.mark = InputStage::no_mark;
  in.line_number = in.mark_line_number;
  in.line_head = {};
}

void stop_unpacking(InputStage& in) {
  in.look_for_compressed = false;
  in.unpacked.reset();
}

void write_unit_line(int n, std::string_view line) {
  IoUnit& u = io_unit(n);
  OutputStage& out = u.out;
  ensure_stage_memory(u);
  std::size_t staged = out.staged.load();
  if (staged + line.size() + 1 > out.capacity) {
    int err = flush_stage(u);
    if (err != 0 && n != stdout_unit) report_fatal_io(err, "write");
    staged = 0;
  }
  if (line.size() + 1 > out.capacity) {
    write_long_line(n, out, line);
    return;
  }
  std::memcpy(out.data.get() + staged, line.data(), line.size());
  out.data[staged + line.size()] = '\n';
  out.staged.store(staged + line.size() + 1);
  if (out.flush_each_line) {
    int err = flush_stage(u);
    if (err != 0 && n != stdout_unit) report_fatal_io(err, "write");
  }
}

}  // namespace orbsieve
