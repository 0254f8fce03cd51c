/*
 * Tells whether any of a run's output paths names one of its inputs or another of its outputs.
 * Paths are compared by the device and inode that stat reports, and a missing file is compared
 * through its parent directory and last name. first_file_clash returns the first such pair as a
 * readable line.
 */
#include "run/file_clash.h"

#include <sys/stat.h>

#include <optional>
#include <tuple>

namespace orbsieve {
namespace {

// Where a path leads: the file, or (for a missing one) its directory and last name.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty: the file exists and device and inode are its own
  bool operator==(const Identity& other) const {
    return std::tie(device, inode, name) == std::tie(other.device, other.inode, other.name);
  }
};

// Examples of the split for a missing file: "x" looks in ".", "/x" looks in "/", and "a/b" looks
// in "a". A path ending in '/', or one whose directory is also missing, gives no identity.
std::optional<Identity> identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return Identity{st.st_dev, st.st_ino, {}};
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || ::stat(dir.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino, name};
}

std::string named(const RunFile& file) {
  return "the " + file.what + " " + (file.shown.empty() ? file.path : file.shown);
}

std::string clash(const RunFile& output, const RunFile& other) {
  return named(output) + " and " + named(other) + " are the same file";
}

}  // namespace

std::string first_file_clash(const std::vector<RunFile>& inputs,
                             const std::vector<RunFile>& outputs) {
  std::vector<std::optional<Identity>> output_ids;
  for (const RunFile& output : outputs) {
    // Outputs are stat'ed once, up front, while inputs are looked up again for each output.
    output_ids.push_back(output.path.empty() ? std::nullopt : identity(output.path));
  }
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    // An output with no identity can clash with nothing, so it is skipped.
    if (!output_ids[k]) continue;
    for (const RunFile& input : inputs) {
      if (input.path.empty()) continue;
      if (const std::optional<Identity> id = identity(input.path); id && *id == *output_ids[k]) {
        return clash(outputs[k], input);
      }
    }
    // Comparing only with earlier outputs tests each pair once and names the later output first.
    for (std::size_t j = 0; j < k; ++j) {
      if (output_ids[j] && *output_ids[j] == *output_ids[k]) return clash(outputs[k], outputs[j]);
    }
  }
  return {};
}

}  // namespace orbsieve
