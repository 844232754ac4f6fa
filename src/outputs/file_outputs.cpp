#include "outputs/file_outputs.h"

#include "outputs/binary_image.h"
#include "outputs/listing.h"
#include "outputs/object_file.h"
#include "outputs/trace_files.h"

namespace asm180 {

OutputList fileOutputs(host::FileSystem& fs, const Settings& settings, const linemap::LineMap& map,
                       const std::string& sourceName) {
  OutputList outputs;
  outputs.add(std::make_unique<SymbolFile>());
  outputs.add(std::make_unique<ListingFile>());
  if (settings.sld) outputs.add(std::make_unique<SldFile>(settings));
  if (settings.xref) outputs.add(std::make_unique<CrossReference>(settings));
  outputs.add(std::make_unique<ObjectFile>());
  if (settings.binImage) outputs.add(std::make_unique<ImageFiles>(settings));
  if (!settings.depFile.empty())
    outputs.add(std::make_unique<DependencyFile>(fs, settings, map, sourceName));
  return outputs;
}

}  // namespace asm180
