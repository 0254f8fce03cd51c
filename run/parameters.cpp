#include "run/parameters.h"

#include <array>
#include <cstring>

#include "textio/free_format.h"
#include "textio/units.h"

namespace orbsieve {
namespace {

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

ValueSlot text_slot(const char* meaning, char* text, std::size_t length) {
  return {meaning, ValueKind::text, text, length};
}
ValueSlot real_slot(const char* meaning, double& value) {
  return {meaning, ValueKind::real, nullptr, 0, &value};
}
ValueSlot integer_slot(const char* meaning, std::int32_t& value) {
  return {meaning, ValueKind::integer, nullptr, 0, nullptr, &value};
}

}  // namespace

std::optional<std::string> read_parameter_file(SearchLimits& s, std::string_view file_name) {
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

  s.catalogue_name.fill(' ');
  s.base_name.fill(' ');
  open_unit(parameter_unit, file_name);
  int first_null = 0;
  std::array<char, 80> label{};
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const ValueSlot& slot = slots[k];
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
    if (!stored && first_null == 0) first_null = static_cast<int>(k) + 1;
  }
  close_unit(parameter_unit);

  // Report names: the base name as exactly 8 characters, then the suffix.
  std::memcpy(s.selection_name.data(), s.base_name.data(), 8);
  std::memcpy(s.selection_name.data() + 8, ".mpc", 4);
  std::memcpy(s.extended_name.data(), s.base_name.data(), 8);
  std::memcpy(s.extended_name.data() + 8, ".dat", 4);

  std::string file(file_name);
  if (first_null != 0) {
    const ValueSlot& slot = slots[static_cast<std::size_t>(first_null - 1)];
    return file + ": value " + std::to_string(first_null) + " (" + slot.meaning +
           ") is a null value; give " +
           (slot.kind == ValueKind::text ? "a name" : "a number") + " on that line";
  }
  if (s.planet > 8) {
    return file + ": value 27 (planet number) is " + std::to_string(s.planet) +
           "; give 1 to 8, or 0 or less for none";
  }
  return std::nullopt;
}

}  // namespace orbsieve
