#include "textio/compressed_input.h"

#include <isa-l/igzip_lib.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace orbsieve {
namespace {

constexpr std::size_t input_block = 256 * 1024;  // bytes asked of the descriptor at a time
constexpr std::size_t trailer_size = 8;          // a member's trailer: CRC-32, then length
// The queue: 8 MiB of unpacked bytes let each thread run through a time slice
// of a busy machine without waiting for the other.
constexpr std::size_t slot_size = 1024 * 1024;  // unpacked bytes per block of the queue
constexpr int slot_count = 8;                   // blocks of the queue
// A thread that had to wait for the other is woken only when half the queue
// is ready for it: fewer wake-ups, and fewer chances for a busy machine's
// scheduler to run both threads on one core by turns.
constexpr int wake_batch = slot_count / 2;
// How often a reader that may give up asks whether it does, while it waits.
constexpr std::chrono::milliseconds give_up_interval(20);

std::uint32_t little_endian_32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool is_regular_file(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Blocks every signal in the calling thread for its lifetime: a thread
// started meanwhile inherits the full mask.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

class CompressedInput::Worker {
 public:
  Worker(int fd, std::string_view first);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void start();
  long read(char* dest, std::size_t room, GiveUp give_up);
  CompressedFault fault() const;
  int system_error() const;

 private:
  struct Slot {
    std::unique_ptr<char[]> data;  // slot_size bytes, allocated when the worker first fills it
    std::size_t size = 0;
  };
  enum class Fill { going, waits_for_input, ended, faulted, stopped };
  enum class Input { got, end, error, stopped };

  // Worker side.
  void run();
  Slot* wait_for_room();
  bool has_memory(Slot& slot);
  void publish(const Slot& slot, Fill how);
  Fill fill(Slot& slot);
  Fill inflate_into(Slot& slot);
  Fill fail(CompressedFault fault);
  void start_member();
  bool input_ready() const;
  Input read_input();
  CompressedFault checksum_fault() const;

  // The worker's own state.
  const int fd_;
  const bool regular_;  // a regular file: a read never waits, so no poll is needed
  const int wake_fd_;   // written once to wake the worker when it must stop
  const std::size_t in_capacity_;
  std::unique_ptr<std::uint8_t[]> in_;  // trailer_size bytes already taken, then the input
  inflate_state state_{};
  bool between_members_ = true;  // the next bytes must begin a member (or end the stream)
  bool need_input_ = false;      // the inflater has taken all it was given and wants more
  long members_ = 0;
  CompressedFault pending_fault_ = CompressedFault::none;
  int pending_error_ = 0;

  // Shared with the reader, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable filled_cv_;  // a block was filled, or the stream finished
  std::condition_variable freed_cv_;   // a block was freed, or the worker must stop
  Slot slots_[slot_count];
  int head_ = 0;    // the oldest filled block
  int filled_ = 0;  // filled blocks, the one being read included
  bool finished_ = false;
  bool waits_for_input_ = false;   // the last block was handed over before a wait for input
  std::atomic<bool> stop_{false};  // set under mutex_; also read without it between reads
  CompressedFault fault_ = CompressedFault::none;
  int error_ = 0;

  // The reader's own state.
  const Slot* current_ = nullptr;  // the block being read
  std::size_t taken_ = 0;          // bytes of it already copied out

  std::thread thread_;
};

CompressedInput::Worker::Worker(int fd, std::string_view first)
    : fd_(fd),
      regular_(is_regular_file(fd)),
      wake_fd_(eventfd(0, EFD_CLOEXEC)),
      in_capacity_(std::max(input_block, first.size())),
      in_(new std::uint8_t[trailer_size + in_capacity_]) {
  if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category());
  std::memset(in_.get(), 0, trailer_size);
  std::memcpy(in_.get() + trailer_size, first.data(), first.size());
  isal_inflate_init(&state_);
  state_.next_in = in_.get() + trailer_size;
  state_.avail_in = static_cast<std::uint32_t>(first.size());
}

CompressedInput::Worker::~Worker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  freed_cv_.notify_all();
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    ssize_t k = ::write(wake_fd_, &one, sizeof one);
    (void)k;  // an eventfd write of 1 cannot fail short of overflow
  }
  if (thread_.joinable()) thread_.join();
  if (wake_fd_ >= 0) close(wake_fd_);
}

void CompressedInput::Worker::start() {
  AllSignalsBlocked blocked;
  thread_ = std::thread([this] { run(); });
}

// --- Reader side -----------------------------------------------------------

long CompressedInput::Worker::read(char* dest, std::size_t room, GiveUp give_up) {
  if (current_ == nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (filled_ == 0) {
      const auto ready = [this] {
        return finished_ || filled_ >= wake_batch || (filled_ > 0 && waits_for_input_);
      };
      if (give_up == nullptr) {
        filled_cv_.wait(lock, ready);
      } else {
        while (!filled_cv_.wait_for(lock, give_up_interval, ready)) {
          if (give_up()) return 0;
        }
      }
    }
    if (filled_ == 0) return fault_ == CompressedFault::none ? 0 : -1;
    current_ = &slots_[head_];
    taken_ = 0;
  }
  const std::size_t n = std::min(room, current_->size - taken_);
  std::memcpy(dest, current_->data.get() + taken_, n);
  taken_ += n;
  if (taken_ == current_->size) {
    current_ = nullptr;
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      head_ = (head_ + 1) % slot_count;
      --filled_;
      wake = filled_ == slot_count - wake_batch;
    }
    if (wake) freed_cv_.notify_one();
  }
  return static_cast<long>(n);
}

CompressedFault CompressedInput::Worker::fault() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fault_;
}

int CompressedInput::Worker::system_error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

// --- Worker side -----------------------------------------------------------

void CompressedInput::Worker::run() {
  for (;;) {
    Slot* slot = wait_for_room();
    if (slot == nullptr) return;
    const Fill how = has_memory(*slot) ? fill(*slot) : fail(CompressedFault::no_resources);
    if (how == Fill::stopped) return;
    publish(*slot, how);
    if (how != Fill::going && how != Fill::waits_for_input) return;
  }
}

// A short stream needs one block: the others are allocated as the queue
// first reaches them.
bool CompressedInput::Worker::has_memory(Slot& slot) {
  if (slot.data) return true;
  try {
    slot.data.reset(new char[slot_size]);
    return true;
  } catch (const std::bad_alloc&) {
    pending_error_ = ENOMEM;
    return false;
  }
}

CompressedInput::Worker::Slot* CompressedInput::Worker::wait_for_room() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (filled_ == slot_count) {
    freed_cv_.wait(lock, [this] { return stop_ || filled_ <= slot_count - wake_batch; });
  }
  if (stop_) return nullptr;
  return &slots_[(head_ + filled_) % slot_count];
}

void CompressedInput::Worker::publish(const Slot& slot, Fill how) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slot.size > 0) ++filled_;
    waits_for_input_ = how == Fill::waits_for_input;
    if (how != Fill::going && how != Fill::waits_for_input) {
      finished_ = true;
      fault_ = pending_fault_;
      error_ = pending_error_;
    }
    wake = filled_ == wake_batch || how != Fill::going;
  }
  if (wake) filled_cv_.notify_one();
}

// Unpacks into `slot` until it is full, until the input would keep the
// worker waiting while the slot holds something (the reader gets what
// there is first), or until the stream ends.
CompressedInput::Worker::Fill CompressedInput::Worker::fill(Slot& slot) {
  slot.size = 0;
  while (slot.size < slot_size) {
    if (between_members_ && state_.avail_in >= 2) {
      const std::string_view next(reinterpret_cast<const char*>(state_.next_in), 2);
      if (!begins_gzip_stream(next)) {
        return fail(members_ == 0 ? CompressedFault::corrupt : CompressedFault::trailing_garbage);
      }
      start_member();
      continue;
    }
    if (between_members_ && state_.avail_in == 1 && state_.next_in[0] != 0x1f) {
      return fail(members_ == 0 ? CompressedFault::corrupt : CompressedFault::trailing_garbage);
    }
    if (between_members_ || (state_.avail_in == 0 && need_input_)) {
      if (slot.size > 0 && !input_ready()) return Fill::waits_for_input;
      switch (read_input()) {
        case Input::got:
          continue;
        case Input::stopped:
          return Fill::stopped;
        case Input::error:
          return fail(CompressedFault::read_error);
        case Input::end:
          // The end of the input ends the stream cleanly only between members.
          if (between_members_ && state_.avail_in == 0 && members_ > 0) return Fill::ended;
          return fail(CompressedFault::truncated);
      }
    }
    const Fill how = inflate_into(slot);
    if (how != Fill::going) return how;
  }
  return Fill::going;
}

CompressedInput::Worker::Fill CompressedInput::Worker::inflate_into(Slot& slot) {
  const std::uint32_t in_before = state_.avail_in;
  const std::size_t out_before = slot.size;
  state_.next_out = reinterpret_cast<std::uint8_t*>(slot.data.get() + slot.size);
  state_.avail_out = static_cast<std::uint32_t>(slot_size - slot.size);
  const int rc = isal_inflate(&state_);
  slot.size = slot_size - state_.avail_out;
  // Room left over means the inflater has taken every byte it was given.
  need_input_ = state_.avail_out > 0;
  if (rc == ISAL_INCORRECT_CHECKSUM) return fail(checksum_fault());
  if (rc != ISAL_DECOMP_OK) return fail(CompressedFault::corrupt);
  if (state_.block_state == ISAL_BLOCK_FINISH) {
    between_members_ = true;
    ++members_;
  } else if (in_before > 0 && state_.avail_in == in_before && slot.size == out_before &&
             need_input_) {
    return fail(CompressedFault::corrupt);  // no progress: never loop on bytes it cannot take
  }
  return Fill::going;
}

CompressedInput::Worker::Fill CompressedInput::Worker::fail(CompressedFault fault) {
  pending_fault_ = fault;
  return Fill::faulted;
}

void CompressedInput::Worker::start_member() {
  std::uint8_t* next_in = state_.next_in;
  const std::uint32_t avail_in = state_.avail_in;
  isal_inflate_reset(&state_);
  state_.crc_flag = ISAL_GZIP;  // header parsed, CRC-32 and length checked at the trailer
  state_.next_in = next_in;
  state_.avail_in = avail_in;
  between_members_ = false;
  need_input_ = false;
}

// The trailer check failed: which half. The inflater has just taken the
// trailer, so it is the last trailer_size bytes before next_in (read_input
// keeps them when it moves the input).
CompressedFault CompressedInput::Worker::checksum_fault() const {
  if (state_.block_state != ISAL_BLOCK_FINISH) return CompressedFault::corrupt;  // header CRC
  const std::uint8_t* trailer = state_.next_in - trailer_size;
  if (little_endian_32(trailer) == state_.crc &&
      little_endian_32(trailer + 4) != state_.total_out) {
    return CompressedFault::length_mismatch;
  }
  return CompressedFault::crc_mismatch;
}

bool CompressedInput::Worker::input_ready() const {
  if (regular_) return true;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) != 0;  // an error counts as ready: the read reports it
}

// Reads more input after the bytes not yet taken, keeping the last
// trailer_size bytes taken just before them. Waits for the descriptor or
// for the wake-up that stops the worker.
CompressedInput::Worker::Input CompressedInput::Worker::read_input() {
  std::uint8_t* base = in_.get();
  std::memmove(base, state_.next_in - trailer_size, trailer_size + state_.avail_in);
  state_.next_in = base + trailer_size;
  std::uint8_t* at = state_.next_in + state_.avail_in;
  const std::size_t room = in_capacity_ - state_.avail_in;
  for (;;) {
    if (stop_.load(std::memory_order_relaxed)) return Input::stopped;
    pollfd waits[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (!regular_ && poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      pending_error_ = errno;
      return Input::error;
    }
    if (waits[1].revents != 0) return Input::stopped;
    const ssize_t k = ::read(fd_, at, room);
    if (k > 0) {
      state_.avail_in += static_cast<std::uint32_t>(k);
      return Input::got;
    }
    if (k == 0) return Input::end;
    if (errno == EINTR || errno == EAGAIN) continue;
    pending_error_ = errno;
    return Input::error;
  }
}

// --- CompressedInput -------------------------------------------------------

CompressedInput::CompressedInput(int fd, std::string_view first) {
  try {
    auto worker = std::make_unique<Worker>(fd, first);
    worker->start();
    worker_ = std::move(worker);
  } catch (const std::bad_alloc&) {
    start_fault_ = CompressedFault::no_resources;
    start_error_ = ENOMEM;
  } catch (const std::system_error& e) {
    start_fault_ = CompressedFault::no_resources;
    start_error_ = e.code().value();
  }
}

CompressedInput::~CompressedInput() = default;

long CompressedInput::read(char* dest, std::size_t room, GiveUp give_up) {
  return worker_ ? worker_->read(dest, room, give_up) : -1;
}

CompressedFault CompressedInput::fault() const { return worker_ ? worker_->fault() : start_fault_; }

int CompressedInput::system_error() const {
  return worker_ ? worker_->system_error() : start_error_;
}

}  // namespace orbsieve
