/*
 * Checks names in three layers: parse_object_name splits written text into its parts,
 * asteroid_identity and comet_identity build the same parts from a record's packed designation and
 * readable name, and object_name_matches compares the two. The matching test runs each name
 * against every record of a small in-memory catalogue and expects the exact list of record
 * indices. A name that matches too much therefore fails as surely as one that matches too little.
 * A last test replays the MPC's own comet and asteroid files and requires each line's packed
 * fields and printed name to agree.
 */
#include "catalogue/object_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orbsieve {
namespace {

// Each case states all five parts, with 0 or "" for a part that must come out absent, so a parse
// that invents a part fails too.
TEST(ObjectNames, NamesParseIntoTheirParts) {
  struct Case {
    const char* text;
    std::int32_t number;
    char orbit_type;
    char fragment;
    const char* provisional;
    const char* proper;
  };
  // Worked example: "A0345" is a packed number whose leading letter stands for 10 in the
  // ten-thousands place, 10 * 10000 + 345 = 100345. The lower-case "2019 ab" and the unclosed
  // "(3200" show that near-designations fall back to a number plus a proper name, or to a proper
  // name alone.
  const Case cases[] = {
      {"3200", 3200, 0, 0, "", ""},
      {"03200", 3200, 0, 0, "", ""},
      {"(3200)", 3200, 0, 0, "", ""},
      {"  (3200)   Phaethon ", 3200, 0, 0, "", "Phaethon"},
      {"3200 Phaethon", 3200, 0, 0, "", "Phaethon"},
      {"A0345", 100345, 0, 0, "", ""},
      {"~0000", 620000, 0, 0, "", ""},
      {"(799966) 2024 DK18", 799966, 0, 0, "2024 DK18", ""},
      {"2019 AB", 0, 0, 0, "2019 AB", ""},
      {"K19A00B", 0, 0, 0, "2019 AB", ""},
      {"1998 SQ108", 0, 0, 0, "1998 SQ108", ""},
      {"2040 P-L", 0, 0, 0, "2040 P-L", ""},
      {"PLS2040", 0, 0, 0, "2040 P-L", ""},
      {"1995 O1", 0, 0, 0, "1995 O1", ""},
      {"109P", 109, 'P', 0, "", ""},
      {"0109P", 109, 'P', 0, "", ""},
      {"109p", 109, 'P', 0, "", ""},
      {"109P/Swift-Tuttle", 109, 'P', 0, "", "Swift-Tuttle"},
      {"73P-B", 73, 'P', 'B', "", ""},
      {"73p-b/Schwassmann-Wachmann", 73, 'P', 'B', "", "Schwassmann-Wachmann"},
      {"3D", 3, 'D', 0, "", ""},
      {"1I/`Oumuamua", 1, 'I', 0, "", "`Oumuamua"},
      {"P/1995 O1", 0, 'P', 0, "1995 O1", ""},
      {"C/1995 O1 (Hale-Bopp)", 0, 'C', 0, "1995 O1", "Hale-Bopp"},
      {"PJ95O010", 0, 'P', 0, "1995 O1", ""},
      {"P/2015 E61-B", 0, 'P', 'B', "2015 E61", ""},
      {"PK15E61b", 0, 'P', 'B', "2015 E61", ""},
      {"C/2014 OE4", 0, 'C', 0, "2014 OE4", ""},
      {"D/1993 F2-A (Shoemaker-Levy  9)", 0, 'D', 'A', "1993 F2", "Shoemaker-Levy 9"},
      // Proper names, whatever they resemble.
      {"Phaethon", 0, 0, 0, "", "Phaethon"},
      {"Apophis", 0, 0, 0, "", "Apophis"},  // seven characters, not a packed designation
      {"Vesta", 0, 0, 0, "", "Vesta"},      // five, not a packed number
      // A provisional designation is upper case, and has a second letter or a count: these
      // are a number and a proper name.
      {"2019 ab", 2019, 0, 0, "", "ab"},
      {"2019 A", 2019, 0, 0, "", "A"},
      {"(3200", 0, 0, 0, "", "(3200"},
      {"Q/1995 O1", 0, 0, 0, "", "Q/1995 O1"},    // no such orbit type
      {"1234567890", 0, 0, 0, "", "1234567890"},  // beyond any number
      {"", 0, 0, 0, "", ""},
      {"   ", 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    // A failing expectation inside the loop would otherwise report only its source line; the trace
    // adds the text of the case.
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const ObjectName name = parse_object_name(c.text);
    EXPECT_EQ(name.parts.number, c.number);
    EXPECT_EQ(name.parts.orbit_type, c.orbit_type);
    EXPECT_EQ(name.parts.fragment, c.fragment);
    EXPECT_EQ(name.parts.provisional, c.provisional);
    EXPECT_EQ(name.parts.proper, c.proper);
  }
  // Only the outer blanks are trimmed from text; the run of blanks inside stays. The proper part
  // collapses such runs, as the "Shoemaker-Levy  9" case shows.
  EXPECT_EQ(parse_object_name("  (3200)   Phaethon ").text, "(3200)   Phaethon");
  // A tab counts as a blank, so a text of blanks and tabs is empty.
  EXPECT_TRUE(parse_object_name(" \t").empty());
}

TEST(ObjectNames, RecordFieldsGiveTheirIdentity) {
  struct Case {
    bool comet;
    const char* designation;
    const char* readable;
    std::int32_t number;
    char orbit_type;
    char fragment;
    const char* provisional;
    const char* proper;
  };
  // Asteroid designations are 7 columns and comet designations 12. The five-character "0073P" is
  // read as if padded, so it has no fragment even though its readable name is 73P's. "00433"
  // against "(434) Eros" keeps 433 from the packed field.
  const Case cases[] = {
      {false, "03200  ", "   (3200) Phaethon         ", 3200, 0, 0, "", "Phaethon"},
      {false, "03200  ", "Phaethon", 3200, 0, 0, "", "Phaethon"},
      {false, "03200  ", "", 3200, 0, 0, "", ""},
      {false, "~0kog  ", "(799966) 2024 DK18", 799966, 0, 0, "2024 DK18", ""},
      {false, "K10MB2Y", "         2010 MY112", 0, 0, 0, "2010 MY112", ""},
      {false, "K10MB2Y", "", 0, 0, 0, "2010 MY112", ""},
      {false, "PLS2040", "2040 P-L", 0, 0, 0, "2040 P-L", ""},
      // The packed field wins over a readable name that disagrees; a blank one is completed.
      {false, "00433  ", "(434) Eros", 433, 0, 0, "", "Eros"},
      {false, "       ", "(433) Eros", 433, 0, 0, "", "Eros"},
      {true, "0109P       ", "109P/Swift-Tuttle", 109, 'P', 0, "", "Swift-Tuttle"},
      {true, "0073P      t", "73P-T/Schwassmann-Wachmann", 73, 'P', 'T', "",
       "Schwassmann-Wachmann"},
      {true, "0073P      t", "", 73, 'P', 'T', "", ""},
      {true, "0073P", "73P/Schwassmann-Wachmann", 73, 'P', 0, "", "Schwassmann-Wachmann"},
      {true, "    CJ95O010", "C/1995 O1 (Hale-Bopp)", 0, 'C', 0, "1995 O1", "Hale-Bopp"},
      {true, "    PK15E61b", "", 0, 'P', 'B', "2015 E61", ""},
      {true, "    CK14O04E", "C/2014 OE4 (PANSTARRS)", 0, 'C', 0, "2014 OE4", "PANSTARRS"},
      {true, "0001I       ", "1I/`Oumuamua", 1, 'I', 0, "", "`Oumuamua"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.designation) + "|" + c.readable);
    const ObjectIdentity id = c.comet ? comet_identity(c.designation, c.readable)
                                      : asteroid_identity(c.designation, c.readable);
    EXPECT_EQ(id.number, c.number);
    EXPECT_EQ(id.orbit_type, c.orbit_type);
    EXPECT_EQ(id.fragment, c.fragment);
    EXPECT_EQ(id.provisional, c.provisional);
    EXPECT_EQ(id.proper, c.proper);
  }
}

// A small catalogue of asteroids and comets, as their records' fields hold them.
struct Record {
  bool comet;
  const char* designation;  // asteroid columns 1-7, comet columns 1-12
  const char* readable;     // asteroid columns 167-194, comet columns 103-158
};
// The index comments are the numbers NamesFindTheirObjects expects. The catalogue holds deliberate
// near neighbours: 73P and its fragments b and c, 29P with the same proper name, two PANSTARRS
// comets, and an asteroid and a comet both named Lagerkvist.
constexpr Record records[] = {
    /* 0 */ {false, "00433  ", "(433) Eros"},
    /* 1 */ {false, "03200  ", "Phaethon"},
    /* 2 */ {false, "~0kog  ", "(799966) 2024 DK18"},
    /* 3 */ {false, "K19A00B", "2019 AB"},
    /* 4 */ {false, "PLS2040", "2040 P-L"},
    /* 5 */ {false, "A0345  ", ""},
    /* 6 */ {false, "02875  ", "(2875) Lagerkvist"},
    /* 7 */ {true, "0109P       ", "109P/Swift-Tuttle"},
    /* 8 */ {true, "    CJ95O010", "C/1995 O1 (Hale-Bopp)"},
    /* 9 */ {true, "0073P       ", "73P/Schwassmann-Wachmann"},
    /* 10 */ {true, "0073P      b", "73P-B/Schwassmann-Wachmann"},
    /* 11 */ {true, "0073P      c", "73P-C/Schwassmann-Wachmann"},
    /* 12 */ {true, "0029P       ", "29P/Schwassmann-Wachmann"},
    /* 13 */ {true, "    PK15E61b", "P/2015 E61-B (PANSTARRS)"},
    /* 14 */ {true, "    CK14O04E", "C/2014 OE4 (PANSTARRS)"},
    /* 15 */ {true, "0003D       ", "3D/Biela"},
    /* 16 */ {true, "    PJ96R020", "P/1996 R2 (Lagerkvist)"},
    /* 17 */ {true, "0001I       ", "1I/`Oumuamua"},
};

// Builds each record's identity afresh on every call and returns the indices of the matching
// records in catalogue order. Every expected list must therefore be written in ascending order.
std::vector<int> matches_of(const char* text) {
  const ObjectName name = parse_object_name(text);
  std::vector<int> found;
  for (int k = 0; k < static_cast<int>(std::size(records)); ++k) {
    const Record& r = records[k];
    const ObjectIdentity id = r.comet ? comet_identity(r.designation, r.readable)
                                      : asteroid_identity(r.designation, r.readable);
    if (object_name_matches(name, id)) found.push_back(k);
  }
  return found;
}

TEST(ObjectNames, NamesFindTheirObjects) {
  struct Case {
    const char* text;
    std::vector<int> found;
  };
  // Under "Nothing": "109" misses 109P because a bare number names an asteroid, and record 7 has
  // orbit type P. "P/2015 E61" misses record 13 because that record carries fragment B and the
  // name carries none. "P/1995 O1" misses C/1995 O1 because the name's orbit type differs.
  const Case cases[] = {
      // Asteroids by number, packed or written, with or without their name.
      {"433", {0}},
      {"00433", {0}},
      {"(433)", {0}},
      {"(433) Eros", {0}},
      {"433 Eros", {0}},
      {"eros", {0}},
      {"3200", {1}},
      {"03200", {1}},
      {"(3200) Phaethon", {1}},
      {"Phaethon", {1}},
      {"PHAETHON", {1}},
      {"100345", {5}},
      {"A0345", {5}},
      {"799966", {2}},
      {"~0kog", {2}},
      {"(799966) 2024 DK18", {2}},
      // Provisional designations, of unnumbered and of numbered asteroids.
      {"2024 DK18", {2}},
      {"2019 AB", {3}},
      {"K19A00B", {3}},
      {"2040 P-L", {4}},
      {"PLS2040", {4}},
      // Comets by number, with type, fragment and name.
      {"109P", {7}},
      {"0109P", {7}},
      {"109P/Swift-Tuttle", {7}},
      {"Swift-Tuttle", {7}},
      {"73P", {9}},  // the comet itself, not its fragments
      {"73P-B", {10}},
      {"73p-b", {10}},
      {"73P-C/Schwassmann-Wachmann", {11}},
      {"3D", {15}},
      {"Biela", {15}},
      {"1I", {17}},
      {"`Oumuamua", {17}},
      // Comets by provisional designation, packed or written, with or without the type.
      {"C/1995 O1", {8}},
      {"CJ95O010", {8}},
      {"1995 O1", {8}},
      {"C/1995 O1 (Hale-Bopp)", {8}},
      {"Hale-Bopp", {8}},
      {"P/2015 E61-B", {13}},
      {"PK15E61b", {13}},
      {"C/2014 OE4", {14}},
      {"2014 OE4", {14}},
      {"P/1996 R2", {16}},
      // Several objects.
      {"Schwassmann-Wachmann", {9, 10, 11, 12}},
      {"PANSTARRS", {13, 14}},
      {"Lagerkvist", {6, 16}},
      // Nothing.
      {"109", {}},          // a bare number names an asteroid
      {"109C", {}},         // another orbit type
      {"3P", {}},           // 3D is no longer P
      {"73P-Z", {}},        // no such fragment
      {"P/2015 E61", {}},   // only its fragment B is listed
      {"P/1995 O1", {}},    // C/1995 O1 is another type
      {"(433) Ceres", {}},  // number and name disagree
      {"(799966) 2024 DK19", {}},
      {"2019 AC", {}},
      {"Nonexistent", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(matches_of(c.text), c.found);
  }
}

// Paths are relative to ORBSIEVE_SOURCE_DIR. A file that cannot be opened yields an empty vector
// rather than an error, so the callers' counts must catch it. In binary mode a carriage return
// before each newline stays in the line.
std::vector<std::string> lines_of(const char* relative) {
  std::ifstream in(std::filesystem::path(ORBSIEVE_SOURCE_DIR) / relative, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// In the MPC's own files the designation fields and the printed name say the same: each found
// alone gives the same number, orbit type, fragment and provisional designation, and every
// record is found by its printed name.
TEST(ObjectNames, RealFieldsAndPrintedNamesAgree) {
  const std::vector<std::string> comets = lines_of("tests/data/comets/CometEls.txt");
  // Besides pinning the data, this count fails at once when the file was not found, before the
  // loop would pass vacuously.
  ASSERT_EQ(comets.size(), 923u);
  for (const std::string& line : comets) {
    // substr(0, 12) is columns 1-12 and substr(102, 56) is columns 103-158, the designation and
    // readable-name fields of the comet layout.
    SCOPED_TRACE(line.substr(0, 12) + "|" + line.substr(102, 56));
    // The record's parts are read with an empty readable name, so they come from the packed
    // columns alone. The printed parts come from the printed name alone. Each source is checked
    // independently of the other.
    const ObjectIdentity fields = comet_identity(line.substr(0, 12), "");
    const ObjectIdentity printed = parse_object_name(line.substr(102, 56)).parts;
    EXPECT_TRUE(fields.number != 0 || !fields.provisional.empty());
    EXPECT_EQ(fields.number, printed.number);
    EXPECT_EQ(fields.orbit_type, printed.orbit_type);
    EXPECT_EQ(fields.fragment, printed.fragment);
    EXPECT_EQ(fields.provisional, printed.provisional);
    // The full identity, packed and readable together, must match the parsed printed name.
    EXPECT_TRUE(object_name_matches(parse_object_name(line.substr(102, 56)),
                                    comet_identity(line.substr(0, 12), line.substr(102, 56))));
  }
  int with_names = 0;
  for (const char* file : {"tests/data/real/nea2016.txt", "tests/data/real/numbered2025.dat"}) {
    for (const std::string& line : lines_of(file)) {
      // A data line's H is F6.2 in columns 8-13, with its decimal point in column 11 (index 10).
      // Lines without that point, or too short to hold the name columns 167-194, are skipped. The
      // skipped lines include any record whose H is blank.
      if (line.size() < 167 || line[10] != '.') continue;  // headings
      SCOPED_TRACE(line.substr(0, 7) + "|" + line.substr(166, 28));
      const ObjectIdentity fields = asteroid_identity(line.substr(0, 7), "");
      const ObjectName printed = parse_object_name(line.substr(166, 28));
      EXPECT_TRUE(fields.number != 0 || !fields.provisional.empty());
      // A printed name may carry no number, for instance "2019 AB", so the number is compared only
      // when one was printed.
      if (printed.parts.number != 0) {
        EXPECT_EQ(fields.number, printed.parts.number);
      }
      // Packed fields give a provisional designation only when the object is unnumbered, so the
      // comparison is limited to those records.
      if (fields.number == 0) {
        EXPECT_EQ(fields.provisional, printed.parts.provisional);
      }
      if (!printed.parts.proper.empty()) ++with_names;
      EXPECT_TRUE(
          object_name_matches(printed, asteroid_identity(line.substr(0, 7), line.substr(166, 28))));
    }
  }
  // Guards that proper names are really extracted from the files, not silently left empty on every
  // line.
  EXPECT_GT(with_names, 20000);
}

}  // namespace
}  // namespace orbsieve
