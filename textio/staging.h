#ifndef ORBSIEVE_TEXTIO_STAGING_H
#define ORBSIEVE_TEXTIO_STAGING_H

// Input and output stages: the bytes a unit has read ahead of its readers and
// the complete lines written to it that its file has not yet been handed.
// Every reader and writer of the program goes through them; the platform's
// stream of a unit (units.h) is used only to open, position and close its
// file.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "textio/compressed_input.h"

namespace orbsieve {

struct IoUnit;

/// Complete lines written to a unit and not yet handed to its stream.
///
/// Lines are staged here whole and handed to the stream in blocks of whole
/// lines, with the signal endings held off while a block is on its way, so
/// that an interrupt can always finish the file after its last complete
/// line without touching the platform's stream (see `install_run_environment`).
struct OutputStage {
  std::unique_ptr<char[]> data;         ///< capacity bytes, allocated at the first write
  std::size_t capacity = 0;
  std::atomic<std::size_t> staged{0};   ///< bytes of complete lines in `data`
  int fd = -1;                          ///< descriptor of the stream, -1 when none
  long long base = 0;                   ///< file offset of data[0] (seekable files)
  bool regular = false;                 ///< a regular file: offsets and cuts apply
  /// A pipe, FIFO, socket or terminal: a write may wait for its reader. The staged lines then
  /// go over in pieces of whole lines of at most PIPE_BUF bytes, each written once the
  /// descriptor has room, the endings free while it has none (see `flush_stage`).
  bool may_wait = false;
  /// Bytes at the front of `data` that a flush in progress has handed over already (on a
  /// descriptor that may wait); the signal endings hand over only what follows them.
  std::atomic<std::size_t> sent{0};
  bool flush_each_line = false;         ///< hand every line over at once (terminal, console)
};

/// Bytes read from a unit's file and not yet taken by a reader. Every reader
/// of the program (fixed-width lines, free-form values, the answer) takes its
/// bytes from here. A file that holds compressed data fills the stage with
/// its unpacked bytes (see `accept_compressed_input`).
struct InputStage {
  static constexpr std::size_t no_mark = static_cast<std::size_t>(-1);
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  std::size_t pos = 0;  ///< next byte to take
  std::size_t len = 0;  ///< bytes held
  std::size_t mark = no_mark;  ///< a byte to come back to: kept, with all after it, by refills
  int error = 0;        ///< code of a failed read (system error or compressed data), 0 if none
  /// The number of the line that the latest fixed-width read took (1: the first line of the
  /// file since it was connected; 0: none yet), and the first columns of that line as read: a
  /// view into `data`, valid while the read is under way (for the fatal report).
  long long line_number = 0;
  std::string_view line_head;
  long long mark_line_number = 0;  ///< line_number when the mark was set
  bool look_for_compressed = false;           ///< the next bytes read may begin compressed data
  std::unique_ptr<CompressedInput> unpacked;  ///< set while the file is read unpacked
};

/// Points unit `u`'s stages at its current stream: nothing read ahead,
/// nothing staged, and `base` the file offset where the next written byte
/// goes.
void attach_stage(IoUnit& u, long long base);

/// Allocates the output stage of `u` if it has none yet.
void ensure_stage_memory(IoUnit& u);

/// Writes `n` bytes at the stage's position: at its offset on a regular
/// file, in sequence on anything else. Returns the count written; errno is
/// set when it is short. Async-signal-safe (the signal endings use it).
std::size_t put_bytes(const OutputStage& out, const char* data, std::size_t n);

/// Hands the staged lines of `u` to its file. Returns 0, or the system error
/// number of a failed write (EPIPE for a pipe or FIFO whose reader has gone); after a failure
/// the file's position is the end of the last complete line that reached it, and the rest of
/// the stage is dropped.
///
/// Notes: a regular file is written with the signal endings held off. A descriptor that may
/// wait for its reader (`OutputStage::may_wait`) is never written while it has no room: the
/// lines go over in pieces of whole lines of at most PIPE_BUF bytes, which a pipe takes whole
/// or not at all, and the wait for room lets an interrupt, termination or hangup end the run
/// (whatever SignalHold is in force); a request that waits for the run to finish
/// (`set_finish_before_ending`) ends it there at once, since finishing would wait too.
int flush_stage(IoUnit& u);

/// The signal endings' hand-over of the staged lines of `out` that a flush has not sent yet:
/// a regular file gets them all, a descriptor that may wait only the pieces of whole lines it
/// has room for now, so that an ending never waits for a reader. Async-signal-safe.
void put_staged_without_waiting(const OutputStage& out);

/// Cuts a written file at the end of the lines written to it, when the file
/// is longer. Standard streams, terminals and files that are not regular are
/// left as they are. Returns false when the cut fails.
bool cut_file(IoUnit& u);

/// Reads more of unit `u`'s file into its input stage, after moving the
/// untaken bytes to its front (the stage grows when it is full). Returns
/// false when the file has no more bytes: its end, or a read error (then
/// `in.error` holds the system error number, or a code_compressed_* code of
/// run_endings.h when the unpacked stream failed). Never faults by itself.
bool refill_input(IoUnit& u);

/// The next bytes of unit `n`, without taking them: reads its file into the input stage until
/// the stage holds at least `count` bytes not yet taken, or the file has no more.
///
/// Given: n, a connected unit whose stream can be read; count, the bytes wanted.
/// Returned: the untaken bytes held, in the stage: `count` or more, fewer only when the file
/// ended first (its end, a read error left in `in.error` as by `refill_input`, or an interrupt
/// that asks the run to finish). The view is valid until the unit's next read or closing.
/// Notes: the bytes stay for the unit's readers, and count as its next bytes for
/// `accept_compressed_input`; after that call they are the unpacked bytes. For input that
/// gives its bytes once (a pipe, a FIFO), whose first bytes can be looked at no other way.
std::string_view peek_input(int n, std::size_t count);

/// Marks the next byte of unit `n` as one to come back to: from there on its
/// bytes stay in the input stage (which grows as needed) until
/// `return_to_input_mark` or a new mark. For a stream that cannot be read
/// twice, such as standard input.
void mark_input(int n);

/// Makes the marked byte of unit `n` its next byte again and drops the mark; its line number
/// is again the one it had at the mark. The end-of-file flag is left as it is.
void return_to_input_mark(int n);

/// Lets unit `n` read compressed data: when its next bytes begin a gzip
/// stream (the magic bytes 1f 8b; the file's name plays no part), the unit
/// reads the stream's unpacked bytes from there on, members written one
/// after another as one stream; other bytes are read as they are.
///
/// Given: n, a connected unit whose stream can be read (a file opened by
/// name or a standard stream such as standard input, positioned anywhere).
/// Notes: bytes already read ahead count as its next bytes. The unpacking
/// runs on a worker thread that reads the unit's descriptor from then on
/// and stops when the unit is closed or reopened; a fault of the compressed
/// data is met by a read as the end of the file, with `in.error` set.
void accept_compressed_input(int n);

/// Ends the reading of unpacked bytes, if any: stops and joins the worker.
/// Called before the unit's stream is closed or reopened.
void stop_unpacking(InputStage& in);

/// Writes one complete line (without its line end) to unit `n`, which a
/// `start_write` has prepared; the line end is added. A failed write to a
/// file ends the run with "write" and the system's text; a failed write to
/// standard output goes unnoticed.
void write_unit_line(int n, std::string_view line);

/// The fatal report's code for the fault of unpacked (compressed) input: 0 for none, the
/// system's error for a failed read, one of the compressed-data codes otherwise.
int compressed_fault_code(const CompressedInput& unpacked);

}  // namespace orbsieve

#endif
