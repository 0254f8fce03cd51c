#ifndef ORBSIEVE_FUZZ_DEFINED_REPORTS_H
#define ORBSIEVE_FUZZ_DEFINED_REPORTS_H

// The first lines of the fatal reports a catalogue's reading may end with, the faults of
// compressed data among them (bytes that begin with the gzip magic are read as compressed
// data, whatever follows): every other outcome of a fuzz target's reading is a fault.

namespace orbsieve_fuzz {

inline const char* const defined_reports[] = {
    "fmt: end of file\n",
    "read start: end of file\n",
    "fmt: read unexpected character\n",
    "read: compressed data corrupt\n",
    "read: compressed data truncated\n",
    "read: compressed data fail their CRC check\n",
    "read: compressed data fail their length check\n",
    "read: trailing garbage after compressed data\n",
};

}  // namespace orbsieve_fuzz

#endif
