#ifndef ORBSIEVE_RUN_FILE_CLASH_H
#define ORBSIEVE_RUN_FILE_CLASH_H

// Whether a run would write over one of its own inputs, or write two of its outputs into one
// file: the reports, the table and a written parameter file against the catalogue and the
// parameter file read, compared by the files themselves, not by their names.

#include <string>
#include <vector>

namespace orbsieve {

/// A file of the run: its path and what it is to the run ("catalogue", "selection file", ...).
struct RunFile {
  std::string path;   ///< as it will be opened (/dev/stdin: standard input); empty: none
  std::string what;   ///< how a refusal names it
  std::string shown;  ///< the name a refusal gives it; empty: `path`
};

/// The first clash among the run's files, before any of them is opened.
///
/// Given: inputs, the files the run reads; outputs, the files it writes.
/// Returned: empty, or one line (without line end) naming both files of the first clash: an
/// output that is an input, or two outputs that are one file.
/// Notes: a file that exists is known by its device and inode, so a symbolic or hard link and
/// another spelling of the path ("./x", "dir/../x") are the file itself; a missing one by its
/// directory's device and inode and its last name. Inputs are not compared with each other.
std::string first_file_clash(const std::vector<RunFile>& inputs,
                             const std::vector<RunFile>& outputs);

}  // namespace orbsieve

#endif
