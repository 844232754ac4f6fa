// The source-level debugging file (--sld) and the cross-reference (--xref): written from what
// pass 1 noted, once pass 2 has given every symbol its final value, with every place mapped
// through the line map to the line of the user's own file.
#pragma once

#include <memory>
#include <string>

#include "asm/output_sink.h"
#include "host/host.h"
#include "settings/settings.h"

namespace asm180 {

// What both files keep: the file started with the run, written at its end and put in place
// at the commit.
class TraceFile : public OutputSink {
 public:
  void commit() override {
    if (file_) file_->commit();
    file_.reset();
  }

 protected:
  explicit TraceFile(const Settings& settings) : settings_(settings) {}
  OutputTakes startFile(OutputContext& context, const std::string& name) {
    context_ = &context;
    file_ = context.host.fs.startOutput(name);
    return {};
  }

  const Settings& settings_;
  OutputContext* context_ = nullptr;
  std::unique_ptr<host::OutputFile> file_;
};

class SldFile : public TraceFile {
 public:
  explicit SldFile(const Settings& settings) : TraceFile(settings) {}
  TraceNeeds needs() const override {
    return {.statements = true, .uses = false, .comments = true};
  }
  OutputTakes start(OutputContext& context) override;
  void complete() override;
};

class CrossReference : public TraceFile {
 public:
  explicit CrossReference(const Settings& settings) : TraceFile(settings) {}
  TraceNeeds needs() const override {
    return {.statements = true, .uses = true, .comments = false};
  }
  OutputTakes start(OutputContext& context) override;
  void complete() override;
};

}  // namespace asm180
