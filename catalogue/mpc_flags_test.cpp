/*
 * Checks read_mpc_flags against a table of written fields, both valid and not, then mpc_flags
 * against a record whose tail carries the field at its columns.
 */
#include "catalogue/mpc_flags.h"

#include <gtest/gtest.h>

#include <string>

namespace orbsieve {
namespace {

TEST(MpcFlags, FieldsRead) {
  struct Case {
    const char* field;  // columns 162-165
    bool valid;
    std::uint16_t orbit_type;
    bool neo, km_neo, critical, pha;
  };
  // "F803" sets bits 15 to 11, so every documented flag is on, and its low six bits give orbit
  // type 3. Invalid fields must read as type 0 with no flag set.
  const Case cases[] = {
      {"0803", true, 3, true, false, false, false},  // an Apollo NEO
      {"1804", true, 4, true, true, false, false},   // an Amor of 1 km or larger
      {"8803", true, 3, true, false, false, true},   // a PHA
      {"F803", true, 3, true, true, true, true},     // every documented bit
      {"4000", true, 0, false, false, true, false},  // a critical-list main-belt object
      {"a803", true, 3, true, false, false, true},   // lower case
      {"000A", true, 10, false, false, false, false},
      {"003F", true, 63, false, false, false, false},
      {"    ", false, 0, false, false, false, false},
      {"08 3", false, 0, false, false, false, false},
      {"08G3", false, 0, false, false, false, false},
      {"803", false, 0, false, false, false, false},
      {"", false, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.field + "\"");
    const MpcFlags f = read_mpc_flags(c.field);
    EXPECT_EQ(f.valid, c.valid);
    EXPECT_EQ(f.orbit_type(), c.orbit_type);
    EXPECT_EQ(f.has(mpc_neo), c.neo);
    EXPECT_EQ(f.has(mpc_km_neo), c.km_neo);
    EXPECT_EQ(f.has(mpc_critical), c.critical);
    EXPECT_EQ(f.has(mpc_pha), c.pha);
    // The text is compared only for valid fields, because read_mpc_flags copies it only after
    // every digit has been read.
    if (c.valid) {
      EXPECT_EQ(std::string(f.text.data(), 4), c.field);
    }
  }
}

TEST(MpcFlags, RecordTailHoldsColumns162To165) {
  OrbitRecord r;
  r.tail.fill(' ');
  // Counting from column 127, the digits 8804 start at index 35 (column 162), so 0x8804 carries
  // the PHA and NEO bits and orbit type 4.
  const std::string tail = " 1893-2019 0.69 M-v 38h MPCLINUX   8804    (433) Eros";
  tail.copy(r.tail.data(), tail.size());  // column 127 onwards, as in MPCORB
  const MpcFlags f = mpc_flags(r);
  EXPECT_TRUE(f.valid);
  EXPECT_EQ(f.value, 0x8804);
  EXPECT_TRUE(f.has(mpc_pha | mpc_neo));
}

}  // namespace
}  // namespace orbsieve
