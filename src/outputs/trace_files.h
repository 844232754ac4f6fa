// The source-level debugging file (--sld) and the cross-reference (--xref): written from what
// pass 1 noted, once pass 2 has given every symbol its final value, with every place mapped
// through the line map to the line of the user's own file.
#pragma once

#include <memory>

#include "asm/output_sink.h"
#include "host/host.h"
#include "settings/settings.h"

namespace asm180 {

class SldFile : public OutputSink {
 public:
  explicit SldFile(const Settings& settings) : settings_(settings) {}
  TraceNeeds needs() const override {
    return {.statements = true, .uses = false, .comments = true};
  }
  OutputTakes start(OutputContext& context) override;
  void complete() override;
  void commit() override;

 private:
  const Settings& settings_;
  OutputContext* context_ = nullptr;
  std::unique_ptr<host::OutputFile> file_;
};

class CrossReference : public OutputSink {
 public:
  explicit CrossReference(const Settings& settings) : settings_(settings) {}
  TraceNeeds needs() const override {
    return {.statements = true, .uses = true, .comments = false};
  }
  OutputTakes start(OutputContext& context) override;
  void complete() override;
  void commit() override;

 private:
  const Settings& settings_;
  OutputContext* context_ = nullptr;
  std::unique_ptr<host::OutputFile> file_;
};

}  // namespace asm180
