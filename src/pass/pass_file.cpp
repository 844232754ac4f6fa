#include "pass/pass_file.h"

namespace asm180 {

void PassFile::writeBuffer() {
  if (file_->write(buffer.data(), buffer.size()) < buffer.size())
    host::throwIoError(file_->name(), file_->lastWriteError());
}

void PassFile::reset() {
  file_.reset();
  position = 0;
  created = false;
  filled = kPassBlockSize;
}

void PassFile::flushBlock() {
  if (!created) {
    file_ = fs_.createTemporary("z0z0z0z0");
    created = true;
  }
  writeBuffer();
  position = 0;
}

void PassFile::finishPass1() {
  emitByte(RecEnd);
  if (created) {
    // The block holding the end record goes out whole, like every other block.
    writeBuffer();
    file_->seek(0);
    filled = file_->read(buffer.data(), buffer.size());
  } else {
    filled = position;
  }
  position = 0;
}

uint8_t PassFile::readBlock() {
  // A file that ends before its end record (cut short under the run) gets one, so that pass 2
  // cannot run on over stale bytes.
  if (!created || filled < buffer.size()) return RecEnd;
  filled = file_->read(buffer.data(), buffer.size());
  position = 0;
  if (filled == 0) return RecEnd;
  return buffer[position++];
}

void PassFile::removeFile() {
  if (!file_) return;
  file_->close();
  file_.reset();  // a temporary file is removed with its object
}

}  // namespace asm180
