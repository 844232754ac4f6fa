// A file system that records what the macro phase opens, seeks and writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace asm180::test {

// Every handle it hands out keeps a reference to this object and writes into its lists, so the
// file system must outlive its handles. The faults of the base class still apply, since each
// override calls it first.
class LoggingFileSystem : public FaultyFileSystem {
 public:
  // A name is entered even when the open fails and null is returned.
  std::vector<std::string> opened;  // names opened for reading, in order
  std::vector<std::string> seeks;   // "NAME@position"
  // The size asked for, noted before the write is passed on, so a short write still counts in
  // full.
  std::vector<size_t> writes;       // sizes of the block writes to created files
  int openReadFiles = 0;            // read handles open right now
  // The highest value openReadFiles has reached; closing a file does not lower it.
  int mostOpenReadFiles = 0;

  std::unique_ptr<host::File> openRead(const std::string& name) override {
    auto file = FaultyFileSystem::openRead(name);
    opened.push_back(name);
    if (file == nullptr) return file;
    if (++openReadFiles > mostOpenReadFiles) mostOpenReadFiles = openReadFiles;
    return std::make_unique<Logged<host::File>>(std::move(file), *this, true);
  }
  std::unique_ptr<host::File> create(const std::string& name) override {
    auto file = FaultyFileSystem::create(name);
    if (file == nullptr) return file;
    return std::make_unique<Logged<host::File>>(std::move(file), *this, false);
  }
  std::unique_ptr<host::OutputFile> createOutput(const std::string& name) override {
    auto file = FaultyFileSystem::createOutput(name);
    if (file == nullptr) return file;
    return std::make_unique<LoggedOutput>(std::move(file), *this);
  }

 private:
  template <class Base>
  class Logged : public Base {
   public:
    Logged(std::unique_ptr<Base> inner, LoggingFileSystem& log, bool reading)
        : inner_(std::move(inner)), log_(log), reading_(reading) {}
    // A handle dropped without close() must still lower the count of open files.
    ~Logged() override { close(); }
    size_t read(void* buffer, size_t count) override { return inner_->read(buffer, count); }
    size_t write(const void* buffer, size_t count) override {
      log_.writes.push_back(count);
      return inner_->write(buffer, count);
    }
    void seek(uint64_t position) override {
      log_.seeks.push_back(inner_->name() + "@" + std::to_string(position));
      inner_->seek(position);
    }
    // Runs twice when a caller closes the file and then destroys it; closed_ makes the count go
    // down once only.
    void close() override {
      if (reading_ && !closed_) --log_.openReadFiles;
      closed_ = true;
      inner_->close();
    }
    host::DateTime modificationTime() override { return inner_->modificationTime(); }
    std::optional<int64_t> modificationSeconds() override { return inner_->modificationSeconds(); }
    const std::string& name() const override { return inner_->name(); }

   protected:
    std::unique_ptr<Base> inner_;
    LoggingFileSystem& log_;
    bool reading_;
    bool closed_ = false;
  };
  // Passes false for reading, so writes are logged but openReadFiles is left alone.
  class LoggedOutput : public Logged<host::OutputFile> {
   public:
    LoggedOutput(std::unique_ptr<host::OutputFile> inner, LoggingFileSystem& log)
        : Logged(std::move(inner), log, false) {}
    bool commit() override { return inner_->commit(); }
  };
};

// host is built from the three members above it, so they must be declared first.
struct LoggingHost {
  CaptureConsole console;
  LoggingFileSystem fs;
  FixedClock clock;
  host::Host host{console, fs, clock};
};

}  // namespace asm180::test
