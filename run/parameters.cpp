/*
 * Reads and writes the 31-value parameter file that sets a run's search windows.
 * read_parameter_file builds one slot per value, in file order, each pointing at the SearchLimits
 * field it fills. It then reads a label line and a value line per slot through the free-format
 * reader on unit 1. After closing the unit it builds the two report names and refuses the first
 * null value or a planet number above 8. parameter_file_text goes the other way: it checks that
 * the two names fit their fields, then writes each value as text under its label, in the same
 * order, so the labels, the written values and the slots table must keep one order for a written
 * file to read back into the same fields.
 */
#include "run/parameters.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "textio/free_format.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

// The unit that open_unit, the read_free_* calls and close_unit share; the header promises unit 1,
// and the tests look for the file on io_unit(1).
constexpr int parameter_unit = 1;

enum class ValueKind { text, real, integer };

// One value of the file, in the order of the pairs.
struct ValueSlot {
  const char* meaning;
  ValueKind kind;
  char* text = nullptr;
  std::size_t length = 0;
  double* real = nullptr;
  std::int32_t* integer = nullptr;
};

// Aggregate initialisation in member order; the targets not named stay nullptr.
ValueSlot text_slot(const char* meaning, char* text, std::size_t length) {
  return {meaning, ValueKind::text, text, length};
}
ValueSlot real_slot(const char* meaning, double& value) {
  return {meaning, ValueKind::real, nullptr, 0, &value};
}
ValueSlot integer_slot(const char* meaning, std::int32_t& value) {
  return {meaning, ValueKind::integer, nullptr, 0, nullptr, &value};
}

// The label lines of a written parameter file, one before each value.
constexpr std::array<const char*, 31> labels = {
    "# 1. Catalogue file name (MPC orbit format; at most 12 characters; quote a name that holds blanks, commas or slashes)",
    "# 2. Base name of the two reports (at most 8 characters): sel.mpc holds the selected records, sel.dat the extended data",
    "# 3. Semimajor axis a, smallest (AU); 0 or less is raised to 0.0001",
    "# 4. Semimajor axis a, largest (AU)",
    "# 5. Eccentricity e, smallest",
    "# 6. Eccentricity e, largest",
    "# 7. Inclination i, smallest (degrees)",
    "# 8. Inclination i, largest (degrees)",
    "# 9. Perihelion distance q = a(1-e), smallest (AU)",
    "# 10. Perihelion distance q, largest (AU); 1.3 selects the near-Earth objects",
    "# 11. Aphelion distance Q = a(1+e), smallest (AU)",
    "# 12. Aphelion distance Q, largest (AU)",
    "# 13. Absolute magnitude H, smallest",
    "# 14. Absolute magnitude H, largest; 22 selects the potentially hazardous asteroids",
    "# 15. Argument of perihelion, smallest (degrees)",
    "# 16. Argument of perihelion, largest (degrees)",
    "# 17. Longitude of the ascending node, smallest (degrees)",
    "# 18. Longitude of the ascending node, largest (degrees)",
    "# 19. Mean anomaly M, smallest (degrees)",
    "# 20. Mean anomaly M, largest (degrees)",
    "# 21. Longitude of perihelion (node + argument of perihelion, less 360 above 360), smallest (degrees)",
    "# 22. Longitude of perihelion, largest (degrees)",
    "# 23. Mean longitude (M + longitude of perihelion, less 360 above 360), smallest (degrees)",
    "# 24. Mean longitude, largest (degrees)",
    "# 25. Number of oppositions, smallest (a whole number)",
    "# 26. Number of oppositions, largest (a whole number)",
    "# 27. Planet: 1 Mercury, 2 Venus, 3 Earth, 4 Mars, 5 Jupiter, 6 Saturn, 7 Uranus, 8 Neptune; 0 for none (windows 28 to 31 then unused)",
    "# 28. Tisserand parameter with the planet, smallest",
    "# 29. Tisserand parameter with the planet, largest",
    "# 30. MOID with the planet, smallest (AU)",
    "# 31. MOID with the planet, largest (AU); it also bounds the search: keep it small, 0.05 for the Earth, 0.5 for Jupiter",
};

// A name as a quoted text value: a quote inside it is doubled, as the reader takes it.
std::string quoted_name(std::string_view name) {
  // Each quote is written twice and the whole is wrapped in quotes, so O'Brien becomes 'O''Brien'
  // and a b becomes 'a b'.
  std::string text = "'";
  for (char c : name) {
    text.push_back(c);
    if (c == '\'') text.push_back(c);
  }
  return text + "'";
}

// Why `name` cannot be the text value of a field of `length` characters; empty when it can.
std::string name_misfit(std::string_view name, std::size_t length, const char* what) {
  // Quoted only for the message, without doubling inner quotes.
  const std::string quoted = "'" + std::string(name) + "'";
  if (name.empty()) return std::string("the ") + what + " is empty";
  if (name.size() > length) {
    return std::string("the ") + what + " " + quoted + " is longer than the " +
           std::to_string(length) + " characters the parameter file holds";
  }
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return std::string("the ") + what + " " + quoted + " holds a control character";
    }
  }
  return {};
}

// std::to_chars with no format or precision writes the shortest text that reads back to the same
// double, so 1.3 is written as "1.3" and not as a long expansion; 32 bytes hold any such text.
std::string number_text(double x) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace

// When either name is refused, `error` is set and `text` stays empty, so the caller checks `error`
// first. The catalogue name is checked before the base name, so only the first misfit is reported.
ParameterFileText parameter_file_text(const SearchLimits& s, std::string_view catalogue,
                                      std::string_view base) {
  ParameterFileText out;
  out.error = name_misfit(catalogue, s.catalogue_name.size(), "catalogue name");
  if (out.error.empty()) out.error = name_misfit(base, s.base_name.size(), "report base name");
  if (!out.error.empty()) return out;
  const double reals[] = {s.a_min,      s.a_max,      s.e_min,      s.e_max,     s.i_min,
                          s.i_max,      s.peri_min,   s.peri_max,   s.aphel_min, s.aphel_max,
                          s.h_min,      s.h_max,      s.argper_min, s.argper_max, s.node_min,
                          s.node_max,   s.m_min,      s.m_max,      s.lonper_min, s.lonper_max,
                          s.lonmed_min, s.lonmed_max};
  // Values are collected in label order: 2 names, 22 reals, 3 integers, then 4 reals, 31 in all,
  // matching labels.size(); the loop below indexes `values` by the label index, so the counts must
  // stay equal.
  std::vector<std::string> values = {quoted_name(catalogue), quoted_name(base)};
  for (double x : reals) values.push_back(number_text(x));
  values.push_back(std::to_string(s.opps_min));
  values.push_back(std::to_string(s.opps_max));
  values.push_back(std::to_string(s.planet));
  // The four Tisserand and MOID windows come after the planet number, as values 28 to 31.
  for (double x : {s.tiss_min, s.tiss_max, s.moid_min, s.moid_max}) values.push_back(number_text(x));
  for (std::size_t k = 0; k < labels.size(); ++k) out.text += std::string(labels[k]) + "\n" + values[k] + "\n";
  return out;
}

std::optional<std::string> read_parameter_file(SearchLimits& s, std::string_view file_name) {
  // Slot k is value k+1 of the file, and that number and the slot's `meaning` are what a refusal
  // message reports.
  const std::array<ValueSlot, 31> slots = {
      text_slot("catalogue file name", s.catalogue_name.data(), s.catalogue_name.size()),
      text_slot("report base name", s.base_name.data(), s.base_name.size()),
      real_slot("smallest semimajor axis", s.a_min),
      real_slot("largest semimajor axis", s.a_max),
      real_slot("smallest eccentricity", s.e_min),
      real_slot("largest eccentricity", s.e_max),
      real_slot("smallest inclination", s.i_min),
      real_slot("largest inclination", s.i_max),
      real_slot("smallest perihelion distance", s.peri_min),
      real_slot("largest perihelion distance", s.peri_max),
      real_slot("smallest aphelion distance", s.aphel_min),
      real_slot("largest aphelion distance", s.aphel_max),
      real_slot("smallest absolute magnitude", s.h_min),
      real_slot("largest absolute magnitude", s.h_max),
      real_slot("smallest argument of perihelion", s.argper_min),
      real_slot("largest argument of perihelion", s.argper_max),
      real_slot("smallest longitude of the node", s.node_min),
      real_slot("largest longitude of the node", s.node_max),
      real_slot("smallest mean anomaly", s.m_min),
      real_slot("largest mean anomaly", s.m_max),
      real_slot("smallest longitude of perihelion", s.lonper_min),
      real_slot("largest longitude of perihelion", s.lonper_max),
      real_slot("smallest mean longitude", s.lonmed_min),
      real_slot("largest mean longitude", s.lonmed_max),
      integer_slot("smallest number of oppositions", s.opps_min),
      integer_slot("largest number of oppositions", s.opps_max),
      integer_slot("planet number", s.planet),
      real_slot("smallest Tisserand parameter", s.tiss_min),
      real_slot("largest Tisserand parameter", s.tiss_max),
      real_slot("smallest MOID", s.moid_min),
      real_slot("largest MOID", s.moid_max),
  };

  // Blanking both names first pads a shorter name to its field, as in "nea2019.dat " in 12
  // characters, and leaves blanks where a name read as null.
  s.catalogue_name.fill(' ');
  s.base_name.fill(' ');
  open_unit(parameter_unit, file_name);
  // Zero while every value is stored; otherwise the 1-based number of the first null value. Later
  // nulls do not overwrite it, and reading goes on so that all 31 pairs are consumed before the
  // unit is closed.
  int first_null = 0;
  std::array<char, 80> label{};
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const ValueSlot& slot = slots[k];
    // The label line is read as text into a scratch buffer only to move past it; its content is
    // never looked at.
    read_free_text(parameter_unit, label.data(), label.size());
    bool stored = false;
    switch (slot.kind) {
      case ValueKind::text:
        stored = read_free_text(parameter_unit, slot.text, slot.length);
        break;
      case ValueKind::real:
        stored = read_free_real(parameter_unit, *slot.real);
        break;
      case ValueKind::integer:
        stored = read_free_integer(parameter_unit, *slot.integer);
        break;
    }
    // A false return means a null value (a line starting with a comma or a slash); a reading fault
    // does not come back here but ends the run through the fatal I/O report.
    if (!stored && first_null == 0) first_null = static_cast<int>(k) + 1;
  }
  close_unit(parameter_unit);

  // Report names: the base name as exactly 8 characters, then the suffix.
  std::memcpy(s.selection_name.data(), s.base_name.data(), 8);
  std::memcpy(s.selection_name.data() + 8, ".mpc", 4);
  std::memcpy(s.extended_name.data(), s.base_name.data(), 8);
  std::memcpy(s.extended_name.data() + 8, ".dat", 4);

  std::string file(file_name);
  // The report names are built and every value stored before this refusal, so `s` is already
  // filled even when the file is refused.
  if (first_null != 0) {
    const ValueSlot& slot = slots[static_cast<std::size_t>(first_null - 1)];
    return file + ": value " + std::to_string(first_null) + " (" + slot.meaning +
           ") is a null value; give " +
           (slot.kind == ValueKind::text ? "a name" : "a number") + " on that line";
  }
  // Planet numbers of 0 or less pass and mean no planet, as the message says; only numbers above 8
  // are refused.
  if (s.planet > 8) {
    return file + ": value 27 (planet number) is " + std::to_string(s.planet) +
           "; give 1 to 8, or 0 or less for none";
  }
  return std::nullopt;
}

}  // namespace orbsieve
