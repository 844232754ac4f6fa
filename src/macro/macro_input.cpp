// The input stack of the macro preprocessor: files read in 4096-byte chunks through three
// rotating file slots, macro bodies, pushed-back texts and argument texts.
#include <cctype>
#include <cstring>

#include "macro/macro_processor.h"

namespace asm180::macro {

namespace {

bool isDeviceChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A separator of directories as this host reads names: "/", and "\\" where it is the host's.
bool isSeparator(char c) {
  return c == '/' || (c == '\\' && host::nameSyntax().separator == '\\');
}

// A name that begins with a drive ("c:") on a host with drive letters.
bool hasDrive(const std::string& name) {
  return host::nameSyntax().driveLetters && name.size() > 1 && name[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(name[0]));
}

void closeQuietly(std::unique_ptr<host::File>& file) {
  if (file == nullptr) return;
  try {
    file->close();
  } catch (const host::FatalError&) {
    // Errors on closing an input file do not matter: everything needed was read.
  }
  file.reset();
}

}  // namespace

std::string MacroProcessor::hostFileName(const std::string& typed) {
  // A device text "X:" in front names the directory X, except that on a host with drive
  // letters one letter is that drive; "\" separates directories like "/".
  const host::NameSyntax syntax = host::nameSyntax();
  std::string name = typed;
  size_t d = 0;
  while (d < name.size() && isDeviceChar(name[d])) ++d;
  bool drive = syntax.driveLetters && d == 1 && std::isalpha(static_cast<unsigned char>(name[0]));
  if (d > 0 && d < name.size() && name[d] == ':' && !drive) name[d] = syntax.separator;
  if (syntax.separator == '/')
    for (char& c : name)
      if (c == '\\') c = '/';
  return existingSpelling(name);
}

std::string MacroProcessor::existingSpelling(const std::string& name) {
  if (name.empty() || host.fs.exists(name)) return name;
  // Sources written on systems that ignore case name their files in any case: take the one
  // file of the directory whose name matches without regard to case.
  size_t slash = name.find_last_of("/\\");
  if (slash == std::string::npos && hasDrive(name)) slash = 1;
  std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string found;
  int matches = 0;
  for (const std::string& entry : host.fs.listDirectory(directory.empty() ? "" : directory)) {
    if (equalIgnoringCase(entry, base)) {
      found = entry;
      ++matches;
    }
  }
  return matches == 1 ? directory + found : name;
}

std::string MacroProcessor::includeFileName(const std::string& typed) {
  const std::string asWritten = hostFileName(typed);
  const std::vector<std::string>& dirs = reporter.settings().includeDirs;
  const bool absolute = !asWritten.empty() && (isSeparator(asWritten[0]) || hasDrive(asWritten));
  if (dirs.empty() || asWritten.empty() || absolute || host.fs.exists(asWritten)) return asWritten;
  auto found = [&](const std::string& dir, std::string& name) {
    if (dir.empty()) return false;
    const bool ended = isSeparator(dir.back()) || (hasDrive(dir) && dir.size() == 2);
    name =
        existingSpelling(ended ? dir + asWritten : dir + host::nameSyntax().separator + asWritten);
    return host.fs.exists(name);
  };
  std::string name;
  // The directory of the file whose text holds the call comes first, as for a C header.
  const std::string& including = fileStack.empty() ? std::string() : fileStack.back()->fileName;
  if (size_t slash = including.find_last_of("/\\"); slash != std::string::npos)
    if (found(including.substr(0, slash + 1), name)) return name;
  for (const std::string& dir : dirs)
    if (found(dir, name)) return name;
  return asWritten;
}

TextBuffer* MacroProcessor::takeTextBuffer() {
  if (freeBuffers_ != nullptr) {
    TextBuffer* b = freeBuffers_;
    freeBuffers_ = b->link;
    b->link = nullptr;
    return b;
  }
  return &bufferArena_.emplace_back();
}

InputSource* MacroProcessor::newSource(SourceKind kind) {
  if (openSources >= limits.maxOpenSources)
    throw host::FatalError("macro expansion nested more than " +
                           std::to_string(limits.maxOpenSources) +
                           " texts deep; a macro probably calls itself before the end of its body");
  InputSource* s;
  if (!freeSources_.empty()) {
    s = freeSources_.back();
    freeSources_.pop_back();
    if (s == output.pieceSource()) output.forgetPieceSource();  // its text is another now
    // Every push sets the fields its kind uses; the rest only need to be cleared.
    s->open = false;
    s->slot = 0;
    s->definition = nullptr;
    s->mustExist = false;
    s->filePosition = 0;
    s->buffer = nullptr;
    s->arguments = nullptr;
    s->generation = 0;
  } else {
    s = &sourceArena_.emplace_back();
  }
  s->kind = kind;
  ++openSources;
  return s;
}

void MacroProcessor::saveResume() {
  // The lookahead has been taken from the text already; stepping back makes the source read it
  // again when it resumes.
  if (current == nullptr) return;
  current->resumePosition = readPosition - 1;
  current->resumeExhausted = exhausted;
}

void MacroProcessor::linkSource(InputSource* source) {
  source->link = current;
  current = source;
  updateActivePrefix();
}

void MacroProcessor::pushFile(const std::string& name, bool mustExist, uint32_t includingDepth,
                              const linemap::Origin& from) {
  // The chain counts every file that included the next, also one that has ended already: a
  // file whose last text includes itself would otherwise never get deeper.
  if (includingDepth >= limits.maxOpenFiles)
    throw host::FatalError(name + ": include files nested more than " +
                           std::to_string(limits.maxOpenFiles) + " deep");
  InputSource* s = newSource(SourceKind::FileSource);
  s->fileDepth = includingDepth + 1;
  s->mustExist = mustExist;
  s->fileName = name;
  s->buffer = takeTextBuffer();
  s->generation = ++fileGeneration;
  s->inclusion = map.addInclusion(s->fileName, from.place);
  s->origin = from;
  s->chunkOffset = 0;
  s->chunkEnd = nullptr;
  s->chunks = 0;
  s->resumePosition = s->buffer->text.data();
  fileStack.push_back(s);
  saveResume();
  linkSource(s);
  readPosition = s->buffer->text.data();
  s->buffer->text[0] = kEndMarker;
  exhausted = false;
  nextChar();
}

void MacroProcessor::pushBody(MacroDefinition* definition, ArgumentBlock* arguments,
                              const linemap::Origin& call) {
  InputSource* s = newSource(SourceKind::BodySource);
  s->fileDepth = callFileDepth;
  s->definition = definition;
  s->arguments = arguments;
  s->origin = linemap::Origin{call.place, map.extendChain(call.chain, definition->definition)};
  notePushed(definition->bodyLength);
  saveResume();
  linkSource(s);
  readPosition = definition->body;
  exhausted = true;
  nextChar();
}

void MacroProcessor::pushText(ArgumentBlock* block, int n) {
  pushTextRaw(block, n, builtinOrigin);
  current->fileDepth = callFileDepth;
  nextChar();
}

void MacroProcessor::pushTextRaw(ArgumentBlock* block, int n, const linemap::Origin& origin) {
  InputSource* s = newSource(SourceKind::PushbackSource);
  s->fileDepth = current != nullptr ? current->fileDepth : 0;
  s->arguments = block;
  s->origin = origin;
  notePushed(block->size(n));
  saveResume();
  linkSource(s);
  readPosition = block->chars(n);
  exhausted = true;
}

void MacroProcessor::pushArgumentRaw(int n) {
  InputSource* body = current;
  InputSource* s = newSource(SourceKind::ArgumentSource);
  s->origin = body->origin;
  s->fileDepth = body->fileDepth;
  saveResume();
  linkSource(s);
  readPosition = n == 0 ? body->definition->name.data() : body->arguments->chars(n);
  exhausted = true;
}

void MacroProcessor::openInSlot(InputSource* source) {
  source->open = true;
  slotRotation = slotRotation >= 3 ? 1 : static_cast<uint16_t>(slotRotation + 1);
  source->slot = slotRotation;
  FileSlot& slot = slots[slotRotation - 1];
  // The file that held the slot loses its handle and is reopened when it next needs data.
  if (slot.holder != nullptr && slot.holder != source) slot.holder->open = false;
  closeQuietly(slot.file);
  slot.holder = source;
  slot.file = host.fs.openRead(source->fileName);
  if (slot.file != nullptr && source->filePosition != 0) slot.file->seek(source->filePosition);
  source->buffer->text[0] = kEndMarker;
  if (slot.file == nullptr) {
    if (source->mustExist) {
      // The gnu form names the file, as a compiler names a header it cannot find.
      const std::string failed = host.fs.exists(source->fileName) ? "cannot open " : "cannot find ";
      const std::string kind = source->fileDepth > 1 ? "include file '" : "source file '";
      reportAt(MsgSourceNotFound, source->origin, failed + kind + source->fileName + "'");
    }
    exhausted = true;
  } else {
    map.fileOpened(source->inclusion);
    exhausted = false;
  }
}

void MacroProcessor::refill() {
  InputSource* s = current;
  leaveChunk(s);
  uint8_t* start = s->buffer->text.data();
  readPosition = start;
  if (!s->open) openInSlot(s);
  size_t count = 0;
  if (!exhausted) {
    host::File* file = slots[s->slot - 1].file.get();
    if (file != nullptr) count = file->read(start, kChunkSize);
  }
  start[count] = kEndMarker;
  s->chunkOffset = s->filePosition;
  s->chunkEnd = start + count;
  ++s->chunks;
  s->filePosition += count;
  if (count != kChunkSize) exhausted = true;
}

bool MacroProcessor::popSource() {
  InputSource* s = current;
  if (s == nullptr) return false;
  switch (s->kind) {
    case SourceKind::FileSource: {
      slotRotation = slotRotation <= 1 ? 3 : static_cast<uint16_t>(slotRotation - 1);
      // The file stays open in its slot until the slot is taken again or the run ends.
      for (FileSlot& slot : slots)
        if (slot.holder == s) slot.holder = nullptr;
      s->buffer->link = freeBuffers_;
      freeBuffers_ = s->buffer;
      fileStack.pop_back();
      break;
    }
    case SourceKind::BodySource:
    case SourceKind::PushbackSource: giveBack(s->arguments); break;
    case SourceKind::ArgumentSource: break;
  }
  current = s->link;
  --openSources;
  freeSources_.push_back(s);
  if (current == nullptr) {
    exhausted = true;
    readPosition = kNoInputText + 1;
    lookahead = kEndMarker;
    updateActivePrefix();
    return false;
  }
  if (s->kind == SourceKind::FileSource && current->kind == SourceKind::FileSource &&
      !reporter.settings().quiet)
    host.console.line("Active source file -> " + current->fileName);
  readPosition = current->resumePosition;
  exhausted = current->resumeExhausted;
  updateActivePrefix();
  return true;
}

void MacroProcessor::slowNextChar() {
  for (;;) {
    uint8_t c = *readPosition;
    if (c != kEndMarker) {
      lookahead = c;
      ++readPosition;
      if (c == activePrefix && expandParameter()) continue;
      return;
    }
    lookahead = kEndMarker;
    if (current == nullptr) return;
    if (exhausted) {
      if (!popSource()) return;
      continue;
    }
    refill();
  }
}

// Runs with the macro prefix just read from a body; returns true when the reference was
// replaced (or produced nothing), so that the next character is to be read.
bool MacroProcessor::expandParameter() {
  uint8_t c = *readPosition;
  ArgumentBlock* args = current->arguments;
  if (c >= '0' && c <= '9') {
    ++readPosition;
    int n = c - '0';
    if (n == 0 || args->present(n)) {
      // The body resumes just after the digit.
      ++readPosition;
      pushArgumentRaw(n);
    }
    return true;
  }
  if (c == '#') {
    ++readPosition;
    int count = 0;
    while (count < 9 && args->present(count + 1)) ++count;
    ArgumentBlock* block = takeBlock();
    reserve(block, 2);
    block->text[0] = static_cast<uint8_t>('0' + count);
    block->text[1] = kEndMarker;
    block->descriptors[1] = ArgumentDescriptor{0, 2};
    ++readPosition;
    pushTextRaw(block, 1, current->origin);
    return true;
  }
  if (c == '*' || c == '@') {
    ++readPosition;
    bool quoted = c == '@';
    size_t size = 0;
    for (int i = 1; i <= 9; ++i)
      if (args->present(i)) size += args->size(i) + (quoted ? 3 : 1);
    if (size == 0) return true;  // nothing to list; the character after the reference stays
    ArgumentBlock* block = takeBlock();
    reserve(block, size);
    uint8_t* out = block->text.get();
    size_t w = 0;
    for (int i = 1; i <= 9; ++i) {
      if (!args->present(i)) continue;
      if (quoted) out[w++] = leftQuote;
      std::memcpy(out + w, args->chars(i), args->size(i));
      w += args->size(i);
      if (quoted) out[w++] = rightQuote;
      out[w++] = ',';
    }
    out[w - 1] = kEndMarker;
    block->descriptors[1] = ArgumentDescriptor{0, static_cast<uint16_t>(w)};
    ++readPosition;
    pushTextRaw(block, 1, current->origin);
    return true;
  }
  return false;
}

void MacroProcessor::closeSlots() {
  for (FileSlot& slot : slots) {
    closeQuietly(slot.file);
    slot.holder = nullptr;
  }
}

}  // namespace asm180::macro
