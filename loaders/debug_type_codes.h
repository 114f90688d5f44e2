#pragma once

#include <cstdint>

namespace vx::loaders {

// The type codes of the debug database's type records: the readers store them and the database
// reads the extended fields each keeps.
enum DebugTypeCode : std::int32_t {
  code_pointer_other = 32,
  code_enumeration = 'N',
  code_small_pointer = 'O',
  code_large_pointer = 'P',
  code_structure = 'S',
  code_type_name = 'T',
  code_union = 'U',
  code_function = 'X',
  code_array = 'Z',
  code_qualifier = 'n',
  code_boolean = 150,
  code_failed = 199,
};

}  // namespace vx::loaders
