// The source-level debugging file (--sld) and the cross-reference (--xref): written from what
// pass 1 noted, once pass 2 has given every symbol its final value, with every place mapped
// through the line map to the line of the user's own file.
#pragma once

#include <memory>

#include "host/host.h"

namespace asm180 {

struct Pass2;

struct TraceFiles {
  std::unique_ptr<host::OutputFile> sld;
  std::unique_ptr<host::OutputFile> xref;
};

// Starts the files the options ask for, at pass-2 set-up with the other outputs.
void openTraceFiles(Pass2& st);
// Writes and closes them; commitTraceFiles, once every output is complete, gives them their
// names.
void completeTraceFiles(Pass2& st);
void commitTraceFiles(Pass2& st);

}  // namespace asm180
