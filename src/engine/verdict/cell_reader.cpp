#include "engine/verdict/cell_reader.h"

namespace velmora {

RecoveredCells ReadRecoveredCells(const std::wstring&, uint64_t, const CellWindow&) {
  return {};
}

RecoveredCells ReadRecoveredCellBytes(const std::string&, uint64_t, const CellWindow&, size_t) {
  return {};
}

}  // namespace velmora
