// The end of each statement in pass 1, and the pass-2 handlers of every record type.
#pragma once

#include <cstdint>

namespace asm180 {

struct AssemblerState;

// Pass 1, after each statement: surplus tokens, diagnostics, the line-end record.
void finishLine(AssemblerState& st);
// Pass 2: handles the record whose type byte is in st.recordType.
void handleRecord(AssemblerState& st);
// Pass 2: one code byte to the listing's code field and the object file.
void emitCodeByte(AssemblerState& st, uint8_t byte);

}  // namespace asm180
