#include "outputs/binary_image.h"

#include <cstdio>

#include "outputs/object_file.h"
#include "settings/command.h"

namespace asm180 {

namespace {

// An address as the options take it.
std::string hexAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
  return text;
}

std::string andMore(uint32_t count) {
  return count > 1 ? " (and " + std::to_string(count - 1) + " more)" : "";
}

}  // namespace

BinaryImage::BinaryImage(std::unique_ptr<host::OutputFile> file, const Settings& settings)
    : file_(std::move(file)),
      bytes_(0x10000),
      fill_(settings.fill.value_or(0xFF)),
      ranged_(settings.binRange.has_value()),
      range_(settings.binRange.value_or(Settings::AddressRange{})) {}

void BinaryImage::add(uint16_t address, const uint8_t* bytes, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const auto at = static_cast<uint16_t>(address + k);
    if (ranged_ && (at < range_.start || at >= range_.end)) {
      if (outside_++ == 0) firstOutside_ = at;
      continue;
    }
    if (written_[at] && bytes_[at] != bytes[k] && overwrites_++ == 0) firstOverwrite_ = at;
    bytes_[at] = bytes[k];
    written_[at] = true;
    if (at < low_) low_ = at;
    if (at > high_) high_ = at;
  }
}

void BinaryImage::complete(std::vector<std::string>& errors) {
  uint32_t start = ranged_ ? range_.start : low_;
  uint32_t end = ranged_ ? range_.end : high_ + 1;
  if (start > end) start = end;  // nothing written
  for (uint32_t at = start; at < end; ++at)
    if (!written_[at]) bytes_[at] = fill_;
  const size_t size = end - start;
  if (file_->write(bytes_.data() + start, size) < size)
    host::throwIoError(file_->name(), file_->lastWriteError());
  file_->close();
  if (outside_ > 0)
    errors.push_back(file_->name() + ": a byte written at " + hexAddress(firstOutside_) +
                     " lies outside --bin-range=" + hexAddress(range_.start) + "," +
                     hexAddress(range_.end) + andMore(outside_) +
                     "; the image holds the bytes inside");
  if (overwrites_ > 0)
    errors.push_back(file_->name() + ": two different bytes written at " +
                     hexAddress(firstOverwrite_) + andMore(overwrites_) +
                     "; the later byte stands");
}

void ImageFiles::select(const std::string& objectFile) {
  auto it = images_.find(objectFile);
  if (it == images_.end()) {
    auto image = std::make_unique<BinaryImage>(
        context_->host.fs.startOutput(settings::imageName(settings_, objectFile)), settings_);
    order_.push_back(image.get());
    it = images_.emplace(objectFile, std::move(image)).first;
  }
  image_ = it->second.get();
}

OutputTakes ImageFiles::start(OutputContext& context) {
  context_ = &context;
  perSegment_ = perSegmentFiles(context);
  if (perSegment_ && !settings_.binFile.empty())
    throw host::FatalError(
        ".COMMAND -O asks for one file per segment, but --bin names one image, " +
        settings_.binFile);
  const Segments& segments = context.program.segments;
  if (!perSegment_) {
    select(context.names.objectName);
  } else {
    for (SymbolRecord* segment : segments.SegmentTable)
      if (segment != nullptr) select(segmentFileName(*segment));
    if (segments.SegmentTable[0] != nullptr) select(segmentFileName(*segments.SegmentTable[0]));
  }
  return OutputTakes{.code = true, .lines = false};
}

void ImageFiles::segmentSwitched(uint8_t number) {
  if (!perSegment_) return;
  if (const SymbolRecord* record = context_->program.segments.SegmentTable[number])
    select(segmentFileName(*record));
}

void ImageFiles::complete() {
  for (BinaryImage* image : order_) image->complete(context_->errors);
}

void ImageFiles::commit() {
  for (auto& [name, image] : images_) image->file().commit();
  images_.clear();
  order_.clear();
  image_ = nullptr;
}

}  // namespace asm180
